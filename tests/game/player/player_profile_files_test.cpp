/*
 * Exercises a player profile's whole life on disk: its text form, loading with defaults and remote
 * copies, refusal or clamping of bad content, and saves that overlap, get killed or run beside a
 * changing profile. The tests plant files below a PlayerDataFolder, load a slot through
 * LoadedSlot, then compare fields, raw files and captured log text. Stored files are unscrambled
 * with the key derived from the slot's name and compared with the text the profile in memory would
 * write. Saves run in the background, so a test must wait for them before it reads the files. The
 * game's data is found through the working directory, which has to be set before a slot is loaded.
 */
#include "game/player/player_profile.h"

#include "engine/core/file_replace.h"
#include "engine/core/keyed_xml.h"
#include "engine/platform/store_client.h"
#include "game/player/player_options.h"
#include "tests/game/player/player_data_folder.h"
#include "tests/game/player/written_text.h"
#include "tests/support/hostile_paths.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tq::test::PlayerDataFolder;

// A slot's name serves as its user name, its folder below "Users", the stem of its remote copy and
// the source of its key.
constexpr const char* kSlots[] = {"Water", "Fire", "Earth", "Air"};

// Every stored field with a value of its own.
constexpr const char* kEveryField =
    "<playerprofile>\n"
    "    <skills>\n"
    "        <skill id=\"101\" new=\"1\" useSkin=\"1\"/>\n"
    "        <skill id=\"-203\" new=\"0\" useSkin=\"0\"/>\n"
    "    </skills>\n"
    "    <experience pvp=\"1\" pve=\"2\" pvpCombat=\"21\" pvpKing=\"22\" pvpCapture=\"23\"/>\n"
    "    <reagents value=\"3\"/>\n"
    "    <clues value=\"4\" freeclue=\"6\"/>\n"
    "    <noGEChance value=\"0.500000\"/>\n"
    "    <attempts>\n"
    "        <attempt a=\"-15\" b=\"16\" skills=\"17\"/>\n"
    "    </attempts>\n"
    "    <achievements>\n"
    "        <achievement value=\"24\"/>\n"
    "        <achievement value=\"38\"/>\n"
    "    </achievements>\n"
    "    <state lastOrdering=\"1\" lastOrderingDraft=\"0\" lastTip=\"13\" lastAchievementSeen=\"214\" "
    "elementalsCreated=\"26\" elementalsKilled=\"27\" onlineVictories=\"28\" failedAttempts=\"5\" "
    "lastClueSkill=\"-7\" lastClueLevel=\"8\" lastPlayedBrall=\"4294967287\" lastPlayedOnlineBrall=\"4294967295\" "
    "endGameUnlocked=\"1\" arcadeUnlocked=\"0\" onlineUnlocked=\"1\" spellbookComplete=\"0\" lastGEs=\"3,0,17,\">\n"
    "        <star game=\"10\" max=\"3\"/>\n"
    "        <star game=\"30\" max=\"1\"/>\n"
    "        <star game=\"4000000000\" max=\"-2\"/>\n"
    "        <match matchID=\"4000000001\" modeID=\"1\" difficulty=\"2\" matchResultCode=\"1\" blueScore=\"33\" "
    "redScore=\"-34\" matchTime=\"61.500000\"/>\n"
    "    </state>\n"
    "    <tutorial playMenuPhase=\"-31\" draftMenuPhase=\"32\" spellbookPhase=\"33\" spellbookCluesPhase=\"34\" "
    "firstEnchant=\"35\" firstSpell=\"36\" firstBuff=\"37\" firstPassive=\"38\" firstSkin=\"39\" firstTarget=\"40\" "
    "firstDraft=\"41\" firstDraftCapture=\"42\" firstDraftKing=\"43\" firstDraftAttack=\"44\" "
    "firstDraftEndless=\"45\" firstPvPAccess=\"46\"/>\n"
    "</playerprofile>\n";

// Sets the values that kEveryField spells out, so the two must change together. Most numbers
// differ from one another so that two fields swapped in reading or writing show up in the text.
void setEveryField(PlayerProfile& profile) {
    profile.setKnownSkill(101, SkillNews::New, SkillLook::Skin);
    profile.setKnownSkill(-203, SkillNews::Seen, SkillLook::Plain);
    profile.pvp = 1;
    profile.pve = 2;
    profile.pvpCombat = 21;
    profile.pvpKing = 22;
    profile.pvpCapture = 23;
    profile.reagents = 3;
    profile.clues = 4;
    profile.freeclue = 6;
    profile.noGEChance = 0.5f;
    profile.attempts = {{.a = -15, .b = 16, .skills = 17}};
    profile.achievements = {24, 38};
    profile.lastOrdering = 1;
    profile.lastOrderingDraft = 0;
    profile.lastTip = 13;
    profile.lastAchievementSeen = 214;
    profile.elementalsCreated = 26;
    profile.elementalsKilled = 27;
    profile.onlineVictories = 28;
    profile.failedAttempts = 5;
    profile.lastClueSkill = -7;
    profile.lastClueLevel = 8;
    // Stored as an unsigned number: -9 is written as 4294967287, which is 2^32 - 9, and must come
    // back as -9.
    profile.lastPlayedBrall = -9;
    profile.lastPlayedOnlineBrall = -1;
    profile.endGameUnlocked = true;
    profile.arcadeUnlocked = false;
    profile.onlineUnlocked = true;
    profile.spellbookComplete = false;
    profile.lastGEs = {3, 0, 17};
    // Given out of order on purpose: the text must list 10, 30, 4000000000. The last id exceeds
    // the signed 32-bit range, so it would turn negative if handled as signed.
    profile.stars = {{30, 1}, {4000000000u, -2}, {10, 3}};
    profile.matches = {{.matchID = 4000000001u, .modeID = 1, .difficulty = 2, .matchResultCode = 1, .blueScore = 33,
                        .redScore = -34, .matchTime = 61.5}};
    // Numbers the sixteen tutorial fields 31 to 46 in the order their attributes are written, so
    // the list's order has to match kEveryField. The first is then replaced by -31 to cover a
    // negative phase.
    int32_t value = 31;
    for (int32_t* phase : {&profile.playMenuPhase, &profile.draftMenuPhase, &profile.spellbookPhase,
                           &profile.spellbookCluesPhase, &profile.firstEnchant, &profile.firstSpell, &profile.firstBuff,
                           &profile.firstPassive, &profile.firstSkin, &profile.firstTarget, &profile.firstDraft,
                           &profile.firstDraftCapture, &profile.firstDraftKing, &profile.firstDraftAttack,
                           &profile.firstDraftEndless, &profile.firstPvPAccess})
        *phase = value++;
    profile.playMenuPhase = -31;
}

std::string printed(const tinyxml2::XMLDocument& doc) {
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    return printer.CStr();
}

std::string written(const PlayerProfile& profile) { return tq::test::writtenText(profile); }

// The slot's file or copy as a document scrambled with the slot's key, printed; empty when it is
// not one.
std::string scrambledText(const std::string& bytes, std::string_view name) {
    const PlayerProfile::Key key = PlayerProfile::keyOf(name);
    tinyxml2::XMLDocument doc;
    // A plain document does not start with four zero bytes, so a result with text shows that the
    // file was stored scrambled. Bytes shorter than four fail the comparison as well and give the
    // empty result.
    if (bytes.substr(0, 4) != std::string(4, '\0') ||
        tq::ParseBytes(doc, bytes, key.data(), key.size()) != tinyxml2::XML_SUCCESS)
        return {};
    return printed(doc);
}

// A genuine slot key, used to scramble files that are then offered to a different slot.
PlayerProfile::Key fireKey() { return PlayerProfile::keyOf("Fire"); }

// A slot's profile as a fresh start reads it.
struct LoadedSlot {
    // Loading may itself ask for a save, as it does for a new slot. Waiting here means the files
    // have settled by the time a test looks at them.
    explicit LoadedSlot(const char* name) {
        profile.loadForUser(name);
        profile.waitForSave();
    }
    PlayerProfile profile;
};

class PlayerProfileFilesTest : public testing::Test {
protected:
    std::string file(std::string_view name) const { return folder.dir.read(PlayerDataFolder::profile(name)); }
    std::string remote(std::string_view name) const { return folder.dir.read(PlayerDataFolder::remoteCopy(name)); }

    // The shipped default profile is found by a relative path, so the source folder has to be the
    // working directory during each load.
    tq::test::WorkingDirectory cwd{tq::test::sourceDir()};
    PlayerDataFolder folder;
};

// The file's order and forms: unsigned fields of -1 as 4294967295, floats with six decimals, the
// offer with a comma after each id, stars by ascending match id; reading it back gives the same.
TEST_F(PlayerProfileFilesTest, EveryFieldRoundTrips) {
    PlayerProfile profile;
    setEveryField(profile);
    EXPECT_EQ(written(profile), kEveryField);
    tinyxml2::XMLDocument doc;
    profile.write(doc);
    // A second profile does the reading, so a field that read() skips keeps its constructor value
    // and shows up when the text is written again.
    PlayerProfile read;
    ASSERT_TRUE(read.read(doc));
    EXPECT_EQ(written(read), kEveryField);
    EXPECT_EQ(read.lastPlayedBrall, -9);
    EXPECT_EQ(read.achievements, (std::vector<int32_t>{24, 38}));
    EXPECT_EQ(read.matches.at(0).matchTime, 61.5);
    // The index is not part of the text; reading has to rebuild it from the two skills.
    EXPECT_EQ(read.skillIndex.size(), 2u);
    // No offer: no attribute.
    read.lastGEs.clear();
    EXPECT_EQ(written(read).find("lastGEs"), std::string::npos);
}

// The shipped default profile and the two prepared ones; a new slot is written at once, scrambled
// with its key, with a remote copy of the same bytes.
TEST_F(PlayerProfileFilesTest, NewSlotsAndPreparedProfilesFromTheGameData) {
    const LoadedSlot water("Water");
    const PlayerProfile& fresh = water.profile;
    EXPECT_EQ(fresh.skills.size(), 4u);
    for (int32_t key : {101, 102, 103, 104})
        EXPECT_EQ(fresh.skillIndex.count(key), 1u) << key;
    EXPECT_EQ(fresh.reagents, 10u);
    EXPECT_EQ(fresh.clues, 1u);
    EXPECT_EQ(fresh.freeclue, 10u);
    EXPECT_EQ(fresh.noGEChance, 0.5f);
    EXPECT_TRUE(fresh.attempts.empty());
    EXPECT_TRUE(fresh.achievements.empty());
    EXPECT_EQ(fresh.draftMenuPhase, 0) << "a new player meets the draft's hints";
    EXPECT_EQ(fresh.firstPvPAccess, 0);
    // The load found neither a local file nor a copy, so it asked for one save, and LoadedSlot has
    // already waited for it.
    EXPECT_EQ(fresh.saveRequests(), 1u);
    EXPECT_EQ(scrambledText(file("Water"), "Water"), written(fresh));
    EXPECT_EQ(remote("Water"), file("Water"));

    // Each slot first takes the default profile, which the prepared one then replaces: four skills
    // become five, and key 201 appears.
    for (const auto& [slot, path] : {std::pair{"Air", "data/player/cheat1.xml"}, {"Earth", "data/player/cheat2.xml"}}) {
        LoadedSlot loaded(slot);
        PlayerProfile& cheat = loaded.profile;
        ASSERT_TRUE(cheat.loadCheatProfile(path)) << path;
        cheat.waitForSave();
        EXPECT_EQ(cheat.skills.size(), 5u) << path;
        EXPECT_EQ(cheat.skillIndex.count(201), 1u) << path;
        EXPECT_EQ(cheat.pve, 2000u) << path;
        // The prepared profile must not change the slot's name, because the name decides which
        // file the save goes to and which key scrambles it.
        EXPECT_EQ(cheat.userName, slot);
        EXPECT_EQ(scrambledText(file(slot), slot), written(cheat)) << path;
    }
    {
        // a prepared profile scrambled with another key than the slot's is refused, whole
        LoadedSlot air("Air");
        folder.dir.write("cheat.xml", tq::test::scrambledBytes(kEveryField, fireKey()));
        tq::test::LogCapture capture;
        EXPECT_FALSE(air.profile.loadCheatProfile(folder.dir.file("cheat.xml").c_str()));
        // This slot was loaded from what the loop above saved, so it holds 2000. kEveryField has
        // pve 2, which would show here if even part of the refused file had been taken.
        EXPECT_EQ(air.profile.pve, 2000u);
        EXPECT_EQ(tq::test::linesNaming(capture.text(), "cheat.xml"), 1) << capture.text();
    }
}

// Without a readable default the slot starts from the constructor's values, and says so.
TEST(PlayerProfileDefaultTest, BrokenDefaultGivesConstructorValues) {
    // The empty string stands for a default file that does not exist; the other text parses but
    // lacks most of what a profile must have.
    for (const char* defaultFile : {"", "<playerprofile><skills/></playerprofile>"}) {
        const tq::test::TempDir game;
        if (*defaultFile)
            game.write(PlayerProfile::kDefaultPath, defaultFile);
        const tq::test::WorkingDirectory inGame(game.path());
        const PlayerDataFolder folder;
        PlayerProfile profile;
        // A value the load has to reset: were the old fields merely left alone, 99 would survive.
        profile.pve = 99;
        tq::test::LogCapture capture;
        profile.loadForUser("Fire");
        profile.waitForSave();
        EXPECT_EQ(profile.pve, 0u);
        EXPECT_EQ(profile.freeclue, 10u);
        EXPECT_EQ(profile.lastGEs, (std::vector<int32_t>{-1, -1, -1}));
        EXPECT_EQ(profile.userName, "Fire");
        // rfind from position 0 tests for a prefix. Log lines begin with their line break, so
        // finding no further one after the first character means that a single line was logged.
        EXPECT_EQ(capture.text().rfind("\nDefault profile \"data/player/profile.xml\" ", 0), 0u) << capture.text();
        EXPECT_EQ(capture.text().find('\n', 1), std::string::npos) << capture.text();
        // The constructor's values are saved as well, so the slot has a proper file from now on.
        EXPECT_EQ(scrambledText(folder.dir.read(PlayerDataFolder::profile("Fire")), "Fire"), written(profile));
    }
}

// A profile that only a few elements and attributes make.
const std::string kSmall = "<playerprofile><skills><skill id=\"7\"/></skills><experience pvp=\"3\" pve=\"50\"/>"
                           "<reagents value=\"2\"/><clues value=\"1\" freeclue=\"4\"/><attempts/><achievements/>"
                           "<state lastGEs=\"5,6,7,\"/></playerprofile>";

// Replaces the first occurrence only. If the searched text is absent, find gives npos and replace
// throws std::out_of_range, so a case that no longer fits kSmall fails instead of testing the
// unchanged text.
std::string with(std::string text, std::string_view from, std::string_view to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

std::string smallWith(std::string_view from, std::string_view to) { return with(kSmall, from, to); }

// The cases of a local file met at a slot's load. A file that reads as a whole profile is read
// as it stands and left alone until the next save, which scrambles it; any other is kept as
// "profile.bad" (one log line) and the slot takes the default profile, saved at once.
TEST(PlayerProfileFileCasesTest, LocalFileCases) {
    // The yardstick for fields a file leaves out. The cases' lambdas refer to it, so it must
    // outlive them.
    const PlayerProfile constructed;
    // The check runs for readable files only; the others leave it empty, and calling an empty
    // std::function would throw.
    const struct {
        const char* what;
        std::string file;
        bool readable;
        std::function<void(const PlayerProfile&)> check;
    } cases[] = {
        {"plain, without tutorial: the sixteen values kept", kSmall, true,
         [&](const PlayerProfile& p) {
             EXPECT_EQ(p.pve, 50u);
             EXPECT_EQ(p.pvp, 3u);
             EXPECT_EQ(p.skills.size(), 1u);
             EXPECT_EQ(p.freeclue, 4u);
             EXPECT_EQ(p.lastGEs, (std::vector<int32_t>{5, 6, 7}));
             // Without a tutorial element the phases keep their constructor values. A tutorial
             // element that is present but lacks an attribute reads that one as 0, as the case
             // with playMenuPhase="3" shows.
             EXPECT_EQ(p.playMenuPhase, constructed.playMenuPhase);
             EXPECT_EQ(p.firstPvPAccess, constructed.firstPvPAccess);
             EXPECT_EQ(p.noGEChance, constructed.noGEChance);
             EXPECT_EQ(p.lastPlayedOnlineBrall, -1);
         }},
        {"scrambled with the system configuration key", tq::test::scrambledBytes(kSmall, tq::test::systemKey()), true,
         [](const PlayerProfile& p) { EXPECT_EQ(p.pve, 50u); }},
        {"a tutorial attribute left out reads 0",
         smallWith("</playerprofile>", "<tutorial playMenuPhase=\"3\"/></playerprofile>"), true,
         [](const PlayerProfile& p) {
             EXPECT_EQ(p.playMenuPhase, 3);
             EXPECT_EQ(p.draftMenuPhase, 0);
             EXPECT_EQ(p.firstPvPAccess, 0);
         }},
        {"an offer with a negative id is none", smallWith("5,6,7,", "5,-1,"), true,
         [](const PlayerProfile& p) { EXPECT_TRUE(p.lastGEs.empty()); }},
        {"an online match left unfinished costs a point",
         smallWith("<state ", "<state lastPlayedOnlineBrall=\"4\" "), true,
         [](const PlayerProfile& p) {
             // The load takes the point, 3 to 2, and clears the unfinished match so that it is not
             // charged twice. Both changes stay in memory until the next save: the loop below
             // expects no save request and an untouched file.
             EXPECT_EQ(p.pvp, 2u);
             EXPECT_EQ(p.lastPlayedOnlineBrall, -1);
             EXPECT_NE(written(p).find("lastPlayedOnlineBrall=\"4294967295\""), std::string::npos);
         }},
        {"... none below 0",
         with(smallWith("<state ", "<state lastPlayedOnlineBrall=\"4\" "), "pvp=\"3\"", "pvp=\"0\""), true,
         [](const PlayerProfile& p) { EXPECT_EQ(p.pvp, 0u); }},
        {"a later star of a match wins",
         smallWith("5,6,7,\"/>", "5,6,7,\"><star game=\"9\" max=\"2\"/><star game=\"9\" max=\"1\"/></state>"),
         true, [](const PlayerProfile& p) { EXPECT_EQ(p.stars.at(9), 1); }},
        {"a free clue every 0 attempts is every attempt", smallWith("freeclue=\"4\"", "freeclue=\"0\""), true,
         [](const PlayerProfile& p) { EXPECT_EQ(p.freeclue, 1u); }},
        {"noGEChance without its value reads 0", smallWith("<attempts/>", "<noGEChance/><attempts/>"), true,
         [](const PlayerProfile& p) { EXPECT_EQ(p.noGEChance, 0.0f); }},
        {"no state", smallWith("<state lastGEs=\"5,6,7,\"/>", ""), false, {}},
        {"no skills", smallWith("<skills><skill id=\"7\"/></skills>", ""), false, {}},
        {"another slot's key", tq::test::scrambledBytes(kSmall, fireKey()), false, {}},
        {"torn", kSmall.substr(0, 60), false, {}},
        {"empty", "", false, {}},
    };
    const tq::test::WorkingDirectory cwd(tq::test::sourceDir());
    for (const auto& c : cases) {
        // A new folder for each case, so no ".bad" file or remote copy of an earlier case can
        // affect the next.
        const PlayerDataFolder folder;
        folder.dir.write(PlayerDataFolder::profile("Water"), c.file);
        tq::test::LogCapture capture;
        LoadedSlot water("Water");
        PlayerProfile& p = water.profile;
        const std::string bad = PlayerDataFolder::badProfile("Water");
        if (c.readable) {
            c.check(p);
            EXPECT_EQ(capture.text(), "") << c.what;
            // A save at load would replace the plain or differently scrambled file that the next
            // line expects byte for byte.
            EXPECT_EQ(p.saveRequests(), 0u) << c.what;
            EXPECT_EQ(folder.dir.read(PlayerDataFolder::profile("Water")), c.file) << c.what;
            EXPECT_FALSE(folder.dir.exists(bad)) << c.what;
        } else {
            // Four skills and ten reagents are the default profile's; kSmall has one skill and two
            // reagents, so the two sources cannot be confused.
            EXPECT_EQ(p.skills.size(), 4u) << c.what;
            EXPECT_EQ(p.reagents, 10u) << c.what;
            // The refused bytes are kept unchanged, even for the empty file.
            EXPECT_EQ(folder.dir.read(bad), c.file) << c.what;
            EXPECT_EQ(tq::test::linesNaming(capture.text(), "profile.bad"), 1) << c.what << capture.text();
            EXPECT_EQ(capture.text().find('\n', 1), std::string::npos) << c.what << capture.text();
        }
        // Whatever form the file had, one save must turn it into the slot's scrambled form with
        // the values held in memory.
        p.save();
        p.waitForSave();
        EXPECT_EQ(scrambledText(folder.dir.read(PlayerDataFolder::profile("Water")), "Water"), written(p)) << c.what;
    }
}

// Values that a field cannot hold are clamped or not kept, with one log line for the file, and
// the next save writes what was kept, never the file's value.
TEST(PlayerProfileFileCasesTest, ValuesOutOfRangeAreClampedWithOneLine) {
    const PlayerProfile constructed;
    // Cycles through the ids 0 to 28. Each is acceptable by itself, as 29 is the first one
    // refused, so the offer can only be rejected for its length. The text comes to roughly half a
    // megabyte, far below the size at which a file is refused unread.
    std::string manyIds;
    for (int i = 0; i < 200000; ++i)
        manyIds += std::to_string(i % 29) + ",";
    const struct {
        const char* what;
        std::string file;
        const char* written;  // the file's value, which no save may write again
        std::function<void(const PlayerProfile&)> check;
    } cases[] = {
        {"a negative counter", smallWith("pve=\"50\"", "pve=\"-5\""), "-5",
         [](const PlayerProfile& p) { EXPECT_EQ(p.pve, 0u); }},
        {"a counter beyond 32 bits", smallWith("pvp=\"3\"", "pvp=\"99999999999\""), "99999999999",
         [](const PlayerProfile& p) { EXPECT_EQ(p.pvp, 4294967295u); }},
        {"a counter that is no number", smallWith("<reagents value=\"2\"/>", "<reagents value=\"lots\"/>"), "lots",
         [](const PlayerProfile& p) { EXPECT_EQ(p.reagents, 0u); }},
        {"a signed value beyond 32 bits", smallWith("<state ", "<state lastClueSkill=\"-99999999999\" "),
         "-99999999999", [](const PlayerProfile& p) { EXPECT_EQ(p.lastClueSkill, INT32_MIN); }},
        {"a chance that is no number", smallWith("<attempts/>", "<noGEChance value=\"nan\"/><attempts/>"), "nan",
         [&](const PlayerProfile& p) { EXPECT_EQ(p.noGEChance, constructed.noGEChance); }},
        {"an offer of four", smallWith("5,6,7,", "5,6,7,8,"), "5,6,7,8,",
         [](const PlayerProfile& p) { EXPECT_TRUE(p.lastGEs.empty()); }},
        {"an offer beyond the effects", smallWith("5,6,7,", "5,6,29,"), "5,6,29,",
         [](const PlayerProfile& p) { EXPECT_TRUE(p.lastGEs.empty()); }},
        {"an offer of 200,000 ids", smallWith("5,6,7,", manyIds), "0,1,2,3,",
         [](const PlayerProfile& p) { EXPECT_TRUE(p.lastGEs.empty()); }},
        {"achievements beyond the table",
         smallWith("<achievements/>", "<achievements><achievement value=\"38\"/><achievement value=\"39\"/>"
                                      "<achievement value=\"4294967295\"/></achievements>"),
         "value=\"39\"", [](const PlayerProfile& p) { EXPECT_EQ(p.achievements, std::vector<int32_t>{38}); }},
        {"sort orders beyond category", smallWith("<state ", "<state lastOrdering=\"7\" lastOrderingDraft=\"-1\" "),
         "lastOrdering=\"7\"",
         [](const PlayerProfile& p) {
             // The two orders fall back to different values: 7 is read as 0, while -1 for the
             // draft is read as 2.
             EXPECT_EQ(p.lastOrdering, 0);
             EXPECT_EQ(p.lastOrderingDraft, 2);
         }},
        {"match times negative and no number",
         smallWith("5,6,7,\"/>", "5,6,7,\"><match matchID=\"1\" matchTime=\"-3\"/><match matchID=\"2\" "
                                  "matchTime=\"nan\"/></state>"),
         "matchTime=\"-3", [](const PlayerProfile& p) {
             // A bad time does not cost the match itself: both stay in the list with time 0. The
             // size is asserted first because the next lines index into it.
             ASSERT_EQ(p.matches.size(), 2u);
             EXPECT_EQ(p.matches[0].matchTime, 0.0);
             EXPECT_EQ(p.matches[1].matchTime, 0.0);
         }},
    };
    const tq::test::WorkingDirectory cwd(tq::test::sourceDir());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PlayerDataFolder folder;
        folder.dir.write(PlayerDataFolder::profile("Water"), c.file);
        tq::test::LogCapture capture;
        LoadedSlot water("Water");
        PlayerProfile& p = water.profile;
        c.check(p);
        // The rest of the file is read as usual.
        EXPECT_EQ(p.skills.size(), 1u);
        EXPECT_EQ(capture.text().rfind("\nProfile of Water: ", 0), 0u) << capture.text();
        EXPECT_EQ(capture.text().find('\n', 1), std::string::npos) << capture.text();
        // A value out of range does not make the file bad. Only the value is replaced, and the
        // file stays where it was.
        EXPECT_FALSE(folder.dir.exists(PlayerDataFolder::badProfile("Water")));
        p.save();
        p.waitForSave();
        // Looks for the offending text in what was saved, to show that the clamped value and not
        // the one read went to disk.
        EXPECT_EQ(scrambledText(folder.dir.read(PlayerDataFolder::profile("Water")), "Water").find(c.written),
                  std::string::npos);
    }
    {
        // many at once: still one line, which counts them
        const PlayerDataFolder folder;
        // Both counters of the one experience element are made negative. The message has to count
        // two and name pvp, which stands before pve in the file.
        folder.dir.write(PlayerDataFolder::profile("Water"),
                         with(smallWith("pve=\"50\"", "pve=\"-5\""), "pvp=\"3\"", "pvp=\"-3\""));
        tq::test::LogCapture capture;
        LoadedSlot water("Water");
        EXPECT_EQ(capture.text(), "\nProfile of Water: 2 values clamped or refused; the first: "
                                  "\"experience\" \"pvp\" -3 read as 0");
    }
}

// A profile file or remote copy larger than a profile can be is refused before it is read: the
// file is kept as "profile.bad" and the slot takes the default; the copy is left unread and the
// local file kept. A copy read and refused is kept beside it as "<name>.steam.bad".
TEST_F(PlayerProfileFilesTest, OversizedFilesAreNotRead) {
    // Writes a short stub and lets resize_file extend it with zero bytes to one byte beyond the
    // limit, so no huge text has to be built in memory.
    const auto makeHuge = [this](const std::string& name) {
        fs::resize_file(folder.dir.write(name, "<playerprofile>"), PlayerProfile::kMaxFileBytes + 1);
    };
    {
        makeHuge(PlayerDataFolder::profile("Water"));
        tq::test::LogCapture capture;
        LoadedSlot water("Water");
        EXPECT_EQ(water.profile.reagents, 10u);
        // The size has not changed, so the file was set aside as it was and not cut or rewritten.
        EXPECT_EQ(fs::file_size(folder.dir.file(PlayerDataFolder::badProfile("Water"))), PlayerProfile::kMaxFileBytes + 1);
        EXPECT_EQ(tq::test::linesNaming(capture.text(), "profile.bad"), 1) << capture.text();
        EXPECT_NE(capture.text().find("larger than 16777216 bytes"), std::string::npos) << capture.text();
        EXPECT_EQ(scrambledText(file("Water"), "Water"), written(water.profile));
    }
    {
        // The local file has pve 1 where kSmall has 50, so the field tells which source was used.
        const std::string local = smallWith("pve=\"50\"", "pve=\"1\"");
        folder.dir.write(PlayerDataFolder::profile("Fire"), local);
        makeHuge(PlayerDataFolder::remoteCopy("Fire"));
        tq::test::LogCapture capture;
        LoadedSlot fire("Fire");
        EXPECT_EQ(fire.profile.pve, 1u);
        EXPECT_EQ(file("Fire"), local);
        // Compares the whole log, so a further message about the local file would fail too.
        EXPECT_EQ(capture.text(), "\nRemote copy \"Fire.steam\" is larger than 16777216 bytes; not read, \"" +
                                      folder.dir.file(PlayerDataFolder::profile("Fire")) + "\" is kept");
    }
    {
        // Cut to 80 bytes, the four leading zero bytes and 76 of the text, so the copy has the
        // right key but ends inside the document. This slot has no local file.
        const std::string torn = tq::test::scrambledBytes(kSmall, PlayerProfile::keyOf("Earth")).substr(0, 80);
        folder.dir.write(PlayerDataFolder::remoteCopy("Earth"), torn);
        tq::test::LogCapture capture;
        LoadedSlot earth("Earth");
        EXPECT_EQ(folder.dir.read(PlayerDataFolder::remoteCopy("Earth") + ".bad"), torn);
        EXPECT_EQ(tq::test::linesNaming(capture.text(), "Earth.steam.bad"), 1) << capture.text();
    }
}

// The remote copy replaces the local file when it reads whole as the slot's profile, newer or
// not; a copy that does not is left aside with a log line, and the next save writes it again.
TEST_F(PlayerProfileFilesTest, RemoteCopyReplacesTheLocalFileOnlyWhenWhole) {
    // The local file holds pve 1 and the copy pve 2; the number found after loading says which of
    // them won.
    const std::string local = smallWith("pve=\"50\"", "pve=\"1\"");
    const std::string copy = tq::test::scrambledBytes(smallWith("pve=\"50\"", "pve=\"2\""), PlayerProfile::keyOf("Water"));
    const struct {
        const char* what;
        std::string remote;
        uint32_t pve;
        int lines;
    } cases[] = {
        {"whole", copy, 2, 0},
        {"torn", copy.substr(0, copy.size() - 20), 1, 1},
        {"another slot's", tq::test::scrambledBytes(kSmall, fireKey()), 1, 1},
        {"lacking a required element", smallWith("<attempts/>", ""), 1, 1},
        // Size 0 is no copy.
        {"empty", "", 1, 0},
    };
    for (const auto& c : cases) {
        // The cases share the fixture's folder, and the save at the end of each rewrites both
        // files, so both are planted again.
        folder.dir.write(PlayerDataFolder::profile("Water"), local);
        folder.dir.write(PlayerDataFolder::remoteCopy("Water"), c.remote);
        tq::test::LogCapture capture;
        LoadedSlot water("Water");
        EXPECT_EQ(water.profile.pve, c.pve) << c.what;
        EXPECT_EQ(tq::test::linesNaming(capture.text(), "Water.steam"), c.lines) << c.what << capture.text();
        // A copy that is accepted also replaces the local file byte for byte, still scrambled. A
        // refused one leaves the plain local file alone.
        EXPECT_EQ(file("Water"), c.pve == 2 ? copy : local) << c.what;
        water.profile.save();
        water.profile.waitForSave();
        // One save brings the two back into step, including after a copy that was torn, foreign or
        // empty.
        EXPECT_EQ(remote("Water"), file("Water")) << c.what;
    }
}

// Two saves in a row land in order: the file and its copy hold the second.
TEST_F(PlayerProfileFilesTest, SavesLandInOrder) {
    LoadedSlot earth("Earth");
    PlayerProfile& profile = earth.profile;
    profile.pve = 1;
    profile.save();
    // Changed while the first save may still be running. The second save must carry the 2 and must
    // not be overtaken by the first.
    profile.pve = 2;
    profile.save();
    profile.waitForSave();
    // One request from loading the new slot and two from the saves above.
    EXPECT_EQ(profile.saveRequests(), 3u);
    EXPECT_EQ(scrambledText(file("Earth"), "Earth"), written(profile));
    EXPECT_EQ(remote("Earth"), file("Earth"));
    // The slots' keys differ, and every load and save of a slot uses the same.
    EXPECT_EQ(profile.fileKey(), PlayerProfile::keyOf("Earth"));
    std::vector<PlayerProfile::Key> keys;
    for (const char* name : kSlots)
        keys.push_back(PlayerProfile::keyOf(name));
    std::sort(keys.begin(), keys.end());
    // Sorting puts equal keys next to each other. std::unique returns the end only if it found no
    // such pair, which means that the four keys differ.
    EXPECT_EQ(std::unique(keys.begin(), keys.end()), keys.end());
}

// Two profiles of a slot that differ in every field but the slot's.
void setStage(PlayerProfile& profile, bool second) {
    // The reagents are pve divided by ten in whole numbers, 111 to 11 and 222 to 22. The kill test
    // relies on this to notice a file mixed from both stages.
    profile.pve = second ? 222 : 111;
    profile.reagents = second ? 22 : 11;
    profile.lastGEs = second ? std::vector<int32_t>{4, 5, 6} : std::vector<int32_t>{1, 2, 3};
}

// Both gains are exact in binary and in six decimals, so they can be compared with == after a trip
// through the file.
float stageGain(bool second) { return second ? 0.5f : 0.25f; }

// The child: saves "Water" as the two stages in turn, and the options, until it is killed.
[[noreturn]] void saveUntilKilled() {
    // Starts from a constructed profile instead of loading the slot, so the child goes straight to
    // saving; the user name is what leads the saves to the Water file.
    PlayerProfile water;
    water.userName = "Water";
    PlayerOptions options;
    for (bool second = true;; second = !second) {
        setStage(water, second);
        water.save();
        options.masterGain = stageGain(second);
        options.saveAsync();
    }
}

std::vector<std::string> temporariesIn(const std::vector<std::string>& folders) {
    std::vector<std::string> found;
    for (const std::string& folder : folders) {
        // With an error code, a folder that cannot be opened gives an empty iteration instead of
        // an exception, so a missing folder adds nothing.
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            if (entry.path().filename().string().find(".tmp-") != std::string::npos)
                found.push_back(entry.path().string());
        }
    }
    return found;
}

// A process killed at any moment of its saves leaves files that load: the one stage or the
// other, never the default, never a ".bad" file, and a remote copy that reads whole. What a
// killed save leaves behind, the next start sweeps away.
TEST_F(PlayerProfileFilesTest, KilledSavesLeaveWholeFiles) {
    {
        // Puts the first stage on disk before any child exists. A child killed before its first
        // save finishes then still leaves a complete profile, copy and options file to load.
        PlayerProfile water;
        water.userName = "Water";
        setStage(water, false);
        water.save();
        PlayerOptions options;
        options.masterGain = stageGain(false);
        options.saveAsync();
    }
    // The fixed seed repeats the same delays, 0 to 20 milliseconds, in each execution. Where in a
    // save the kill lands still depends on scheduling, hence the 200 runs.
    std::mt19937 random(78);
    std::uniform_int_distribution<int> delay(0, 20000);
    for (int run = 0; run < 200; ++run) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child does not return from this call, so it cannot run the fixture's destructors and
        // remove the folder the parent is using.
        if (child == 0)
            saveUntilKilled();
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is gone, so nothing is still writing when the files are read
        // below.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Death by the signal shows that the child was still saving. A child that crashed or
        // exited earlier would make the run meaningless.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << run;

        // Read before the slot is loaded, so the check sees what the kill left behind and not the
        // result of a load.
        const std::string copy = remote("Water");
        EXPECT_NE(scrambledText(copy, "Water"), "") << run;
        LoadedSlot water("Water");
        EXPECT_TRUE(water.profile.pve == 111 || water.profile.pve == 222) << run << ": " << water.profile.pve;
        // Whole-number division ties the fields together: 111 needs 11 and 222 needs 22. Any other
        // pair would be a mixture of two saves.
        EXPECT_EQ(water.profile.reagents, water.profile.pve / 10) << run;
        // Falling back to the default would have asked for a save, so zero means that the files
        // were accepted as they were.
        EXPECT_EQ(water.profile.saveRequests(), 0u) << run;
        PlayerOptions options;
        options.loadOrDefault();
        EXPECT_TRUE(options.masterGain == stageGain(false) || options.masterGain == stageGain(true)) << run;
        // Asserted, not merely expected, because the runs share one folder and a bad file would
        // stay there and fail each later run as well.
        ASSERT_FALSE(folder.dir.exists(PlayerDataFolder::badProfile("Water"))) << run;
        ASSERT_FALSE(folder.dir.exists(PlayerDataFolder::kBadOptions)) << run;
    }
    const std::vector<std::string> folders = {folder.dir.file("user/config/Ostrevane/QuorvicBralls"),
                                              folder.dir.file("user/data/Ostrevane/QuorvicBralls/Users/Water"),
                                              folder.dir.file("user/data/Ostrevane/QuorvicBralls/RemoteStorage")};
    // As the next process sees them: older than its start.
    for (const std::string& leftover : temporariesIn(folders))
        fs::last_write_time(leftover, fs::file_time_type::clock::now() - std::chrono::hours(1));
    // Goes through the steps of a new start: the remote folder is set again, then the slot and the
    // options are loaded. The leftovers in the three folders are looked for only after that.
    tq::StoreClient::instance().setRemoteStorageFolder(folder.dir.file("user/data/Ostrevane/QuorvicBralls/RemoteStorage"));
    LoadedSlot water("Water");
    PlayerOptions options;
    options.loadOrDefault();
    // Comparing with an empty list makes a failure print the paths that remain.
    EXPECT_EQ(temporariesIn(folders), std::vector<std::string>{});
}

// The four slots and the options save over and over while the game thread goes on changing the
// profiles and asking the store for their copies' sizes.
TEST(PlayerDataThreadsTest, SavesRunWhileTheGameThreadGoesOn) {
    const tq::test::WorkingDirectory cwd(tq::test::sourceDir());
    // Declared before the options and the slots, so it is destroyed after them and the folders
    // outlast their saves.
    const PlayerDataFolder folder;
    PlayerOptions options;
    std::array<PlayerProfile, 4> slots;
    for (size_t slot = 0; slot < slots.size(); ++slot)
        slots[slot].loadForUser(kSlots[slot]);
    constexpr uint32_t kRounds = 20;
    size_t copies = 0;
    for (uint32_t round = 1; round <= kRounds; ++round) {
        for (PlayerProfile& profile : slots) {
            profile.pve = round;
            profile.save();
            // This skill and the reagents change after the save was requested and possibly while
            // it runs. The running save must not be disturbed by them; the next round's save is
            // the one that stores them.
            profile.setKnownSkill(static_cast<int32_t>(300 + round), SkillNews::New, SkillLook::Plain);
            profile.reagents = round;
        }
        // Rises in twentieths to 20/20, so the last save must leave exactly 1.0 in the file.
        options.masterGain = static_cast<float>(round) / kRounds;
        options.saveAsync();
        options.lastProfile = static_cast<int32_t>(round % 4);
        // Asks for the copies' sizes while saves may be replacing them. How many are found depends
        // on timing, so the test only requires that some were.
        for (const char* name : kSlots)
            copies += tq::StoreClient::instance().fileSize(std::string(name) + ".steam") > 0 ? 1 : 0;
    }
    // The changes made after the last round's saves are not saved again; waiting only lets the
    // requested saves finish before the files are read.
    options.waitForSave();
    for (PlayerProfile& profile : slots)
        profile.waitForSave();
    EXPECT_GT(copies, 0u);
    for (const char* name : kSlots) {
        LoadedSlot loaded(name);
        EXPECT_EQ(loaded.profile.pve, kRounds) << name;
        // The default's four skills plus 301 to 319, which makes 23. Skill 320 was added after the
        // last save and so is not in the file.
        EXPECT_EQ(loaded.profile.skills.size(), 4u + kRounds - 1) << name;
        EXPECT_EQ(folder.dir.read(PlayerDataFolder::remoteCopy(name)), folder.dir.read(PlayerDataFolder::profile(name)));
    }
    PlayerOptions loaded;
    loaded.loadOrDefault();
    EXPECT_EQ(loaded.masterGain, 1.0f);
}

} // namespace
