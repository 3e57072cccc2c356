/*
 * Checks a match definition along the ways it travels: read from XML, saved and read again, packed
 * as one side's draft bytes, and sent from host to guest as scrambled text. Tests that need files
 * write small XML into a data folder and load it through the manager, while the reward and draft
 * tests work in memory. One filled sample profile feeds the save, harvest, clear and host tests,
 * and one shared comparison decides which of its fields must survive. The refusal tests turn the
 * host's copy back into text, change one thing, scramble it again and offer it to a prepared
 * guest, which must stay as it was.
 */
#include "game/match/game_profile.h"
#include "game/match/game_profile_copy.h"

#include "engine/core/keyed_xml.h"
#include "engine/core/random.h"
#include "tests/game/match/data_folder_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <map>
#include <string_view>
#include <tuple>

namespace {

using namespace std::chrono;

// GoogleTest builds a new object of this class for each test, so file numbering starts again at
// p1.xml every time.
class GameProfileTest : public tq::test::DataFolderFixture {
protected:
    // Wraps the body in the root element, so a test spells out just the elements it is about. The
    // result is the path to hand to load.
    std::string profileFile(const std::string& name, std::string_view body) {
        return write("data/bralls/" + name, "<gameprofile>" + std::string(body) + "</gameprofile>");
    }

    // Reads the body into a fresh profile, so fields the body leaves out show their defaults. The
    // counter gives each call its own file name, and blocks of one test cannot read each other's
    // file. EXPECT_TRUE is used because the ASSERT macros return without a value and do not
    // compile in a function that returns one.
    GameProfile loaded(std::string_view body) {
        GameProfile profile;
        EXPECT_TRUE(profile.load(manager, profileFile("p" + std::to_string(++files_) + ".xml", body)));
        return profile;
    }

private:
    int files_ = 0;
};

// Keeps the order of the skills, so comparing two results also catches skills that changed places.
std::vector<int> keysOf(const PlayerSetup& setup) {
    std::vector<int> keys;
    for (const SkillEntry& skill : setup.skills)
        keys.push_back(skill.key);
    return keys;
}

// Reading keeps every board in order, without "/app0/", and draws nothing from the process's
// generator: the match start chooses the board from its own.
TEST_F(GameProfileTest, ReadingKeepsEveryBoardAndDrawsNothing) {
    const std::string path = profileFile("three.xml", "<board>data/boards/a.xml</board><board>data/boards/b.xml</board>"
                                                      "<board>/app0/data/boards/c.xml</board>");
    // The generator is seeded, its first number noted, then seeded alike again. If load drew even
    // one number, the draw after it would be the second of the sequence and differ from the noted
    // one.
    tq::seedRandom(77);
    const uint32_t untouched = tq::RandomU32();
    tq::seedRandom(77);
    GameProfile profile;
    ASSERT_TRUE(profile.load(manager, path));
    EXPECT_EQ(tq::RandomU32(), untouched);
    EXPECT_EQ(profile.boards, (std::vector<std::string>{"data/boards/a.xml", "data/boards/b.xml", "data/boards/c.xml"}));

    // Without "board" the list read before is kept.
    ASSERT_TRUE(profile.load(manager, profileFile("none.xml", "<map>data/maps/m.xml</map>")));
    // The same profile object is loaded a second time here. A fresh one would have no boards and
    // prove nothing.
    EXPECT_EQ(profile.boards.size(), 3u);
}

TEST_F(GameProfileTest, ReaderFields) {
    // The mode has bans on 3 and 7, one spelled "true" and one "1", and leaves 5 unbanned. Effect
    // 5 must turn up in neither list of a profile that names this mode.
    write("data/gamemodes/king.xml", "<gamemode rid=\"GC04\"><geffect id=\"3\" ban=\"true\"/>"
                                     "<geffect id=\"5\"/><geffect id=\"7\" ban=\"1\"/></gamemode>");
    {
        // The mode's bans are replaced by the profile's own.
        const GameProfile p = loaded("<gamemode>/app0/data/gamemodes/king.xml</gamemode><geffect id=\"12\" ban=\"true\"/>"
                                     "<geffect id=\"9\"/><geffect id=\"10\" ban=\"false\"/>");
        EXPECT_EQ(p.gameModeFile, "data/gamemodes/king.xml");
        // The number comes from the mode file's rid, GC04 giving 4, not from the profile's own
        // text.
        EXPECT_EQ(p.gameMode, 4);
        EXPECT_EQ(p.bannedGlobalEffects, std::vector<int>{12});
        // An effect with ban="false" counts as active, just like one without the attribute, so 10
        // joins 9 here.
        EXPECT_EQ(p.globalEffects, (std::vector<int>{9, 10}));
    }
    {
        // The mode's bans alone.
        const GameProfile p = loaded("<gamemode>data/gamemodes/king.xml</gamemode>");
        EXPECT_EQ(p.bannedGlobalEffects, (std::vector<int>{3, 7}));
    }
    {
        // Skills: "enhanced" defaults to true; tier 4 number 12 is 412.
        const GameProfile p = loaded("<player id=\"2\"><skill tier=\"4\" number=\"12\" skin=\"3\"/>"
                                     "<skill tier=\"1\" number=\"1\" enhanced=\"false\"/></player>");
        // ASSERT stops the test here, since the lines below index the list and would read past its
        // end if it were shorter.
        ASSERT_EQ(p.players[1].skills.size(), 2u);
        // The key is tier times 100 plus number: 4 * 100 + 12 = 412.
        EXPECT_EQ(p.players[1].skills[0].key, 412);
        EXPECT_TRUE(p.players[1].skills[0].enhanced);
        EXPECT_EQ(p.players[1].skills[0].skin, 3);
        EXPECT_FALSE(p.players[1].skills[1].enhanced);
        // Ids count from 1 and the array from 0, so player 2 fills players[1] and leaves
        // players[0] without skills.
        EXPECT_TRUE(p.players[0].skills.empty());
    }
    {
        // A player of id 3 is ignored; an unreadable campfire reads false.
        const GameProfile p = loaded("<player id=\"3\" towerhp=\"99\"/><player id=\"1\" towerhp=\"7\" campfire=\"maybe\">"
                                     "<resources water=\"2.5\"/></player>");
        EXPECT_EQ(p.players[0].towerHp, 7);
        // 10 is the tower HP of a profile that was given none, so the 99 of player 3 went to
        // neither side.
        EXPECT_EQ(p.players[1].towerHp, 10);
        EXPECT_FALSE(p.players[0].campfire);
        // Water is the second of the four rates; the three that the element does not name are 0.
        EXPECT_EQ(p.players[0].resources, (std::array<float, 4>{0, 2.5f, 0, 0}));
    }
    {
        // "ai" counts only with a brain; without one the old brain path stays.
        GameProfile p;
        // Both values are set before loading, so the checks can tell a field that was overwritten
        // from one that was left alone.
        p.players[0].aiBrainFile = "data/ai/old.xml";
        p.players[0].ai = true;
        ASSERT_TRUE(p.load(manager, profileFile("ai.xml", "<player id=\"1\" ai=\"true\"/><player id=\"2\" ai=\"true\">"
                                                 "<aibrain>data/ai/brain.xml</aibrain></player>")));
        // The flag was true before and the element says "true" again, yet it ends false, because
        // this player has no brain element.
        EXPECT_FALSE(p.players[0].ai);
        EXPECT_EQ(p.players[0].aiBrainFile, "data/ai/old.xml");
        EXPECT_TRUE(p.players[1].ai);
        EXPECT_EQ(p.players[1].aiBrainFile, "data/ai/brain.xml");
    }
    {
        // "difficulty" without "show" is 0; "network" makes the profile online.
        GameProfile p;
        // Starts away from 0, so the 0 expected below must come from reading the bare element.
        p.difficultyShow = 5;
        ASSERT_TRUE(p.load(manager, profileFile("net.xml", "<difficulty/><network ip=\"10.0.0.2\" port=\"7000\" server=\"1\"/>"
                                                  "<music table=\"data/audio/t.xml\" mid=\"0.5\"/>")));
        EXPECT_EQ(p.difficultyShow, 0);
        EXPECT_TRUE(p.online);
        EXPECT_TRUE(p.server);
        EXPECT_EQ(p.ip, "10.0.0.2");
        EXPECT_EQ(p.port, 7000u);
        EXPECT_EQ(p.musicTable, "data/audio/t.xml");
        EXPECT_FLOAT_EQ(p.musicMid, 0.5f);
        // The music element gives no end, so this is the value a profile has without one.
        EXPECT_FLOAT_EQ(p.musicEnd, 0.35f);
    }
    {
        // Elements without text are skipped.
        GameProfile p;
        // Filled beforehand to show that an empty element neither clears a value nor adds an empty
        // string to a list.
        p.gameModeFile = "data/gamemodes/kept.xml";
        p.maps = {"data/maps/kept.xml"};
        ASSERT_TRUE(p.load(manager, profileFile("empty.xml", "<gamemode/><board/><map></map>")));
        EXPECT_EQ(p.gameModeFile, "data/gamemodes/kept.xml");
        EXPECT_EQ(p.maps, std::vector<std::string>{"data/maps/kept.xml"});
        EXPECT_TRUE(p.boards.empty());
    }
}

// An empty path is a request for the profile that the game configuration names, so the
// configuration has to be published before load is called.
TEST_F(GameProfileTest, EmptyPathReadsTheConfiguredProfile) {
    profileFile("default.xml", "<map>data/maps/default.xml</map>");
    publishGameConfig("<gameprofile>data/bralls/default.xml</gameprofile>");
    GameProfile profile;
    ASSERT_TRUE(profile.load(manager, ""));
    EXPECT_EQ(profile.maps, std::vector<std::string>{"data/maps/default.xml"});
}

// One profile goes through the three failing loads in turn, so the single check of its maps
// afterwards covers them together.
TEST_F(GameProfileTest, UnreadableFilesChangeNothing) {
    GameProfile profile;
    profile.maps = {"data/maps/kept.xml"};
    tq::test::LogCapture log;
    {
        // No file.
        EXPECT_FALSE(profile.load(manager, "data/bralls/missing.xml"));
        EXPECT_NE(log.take().find("data/bralls/missing.xml"), std::string::npos);
    }
    {
        // A file that is not XML.
        EXPECT_FALSE(profile.load(manager, write("data/bralls/bad.xml", "<gameprofile><map>")));
    }
    {
        // No game configuration for the empty path.
        EXPECT_FALSE(profile.load(manager, ""));
    }
    EXPECT_EQ(profile.maps, std::vector<std::string>{"data/maps/kept.xml"});
    {
        // A game-mode file that cannot be read keeps the mode number.
        profile.gameMode = 3;
        // Empties the log of the earlier failures, because the check below compares the whole
        // text.
        log.take();
        // An unreadable mode file is reported but does not make the load fail.
        EXPECT_TRUE(profile.load(manager, profileFile("nomode.xml", "<gamemode>data/gamemodes/none.xml</gamemode>")));
        EXPECT_EQ(profile.gameMode, 3);
        EXPECT_EQ(log.take(), "\nGame mode not read: data/gamemodes/none.xml");
    }
}

// Holds fields that a save keeps next to fields it drops, such as rewards, difficulty, bans,
// victories and start effects. The dropped ones are filled on purpose: their absence after a
// reload then proves they were not written. A new field of the profile should get a value here and
// a check on the matching side.
GameProfile filledProfile() {
    GameProfile p;
    p.gameModeFile = "data/gamemodes/combat.xml";
    p.boards = {"data/boards/b3.xml"};
    p.maps = {"data/maps/a.xml", "data/maps/b.xml"};
    p.globalEffects = {3, 21};
    p.bannedGlobalEffects = {10005};
    p.rewards = {{10, 1, 100, 0, 0}};
    p.difficulty = 2;
    p.difficultyShow = 1;
    p.musicTable = "data/audio/music.xml";
    p.crossFadeMid = 6.5f;
    p.crossFadeEnd = 2.0f;
    p.musicMid = 0.7f;
    p.musicEnd = 0.2f;
    // The two skills cover both values of the enhanced flag. The rate 0.1 has no exact binary
    // form, so it comes back equal only if the text carries enough digits. Designated initializers
    // must follow the order in which the members are declared.
    p.players[0] = {.victories = 3, .towerHp = 7, .campfire = true, .skills = {{412, true, 3}, {101, false, 0}},
                    .startEffects = {{2, 9902}}, .resources = {10, 11.25f, 12.5f, 0.1f}};
    // The brain file has to go with the flag, because the reader drops "ai" for a player without a
    // brain and the saved copy would then not match.
    p.players[1] = {.towerHp = 9, .ai = true, .skills = {{1137, false, 5}}, .resources = {1, 2, 3, 4},
                    .aiBrainFile = "data/ai/brain.xml"};
    return p;
}

// Compares just what the writer keeps, for a file saved and reloaded and for a guest's copy alike.
// Floats are compared exactly on purpose: a rounded digit in the text counts as a loss.
void expectKeptFields(const GameProfile& read, const GameProfile& written) {
    EXPECT_EQ(read.gameModeFile, written.gameModeFile);
    EXPECT_EQ(read.boards, written.boards);
    EXPECT_EQ(read.maps, written.maps);
    EXPECT_EQ(read.globalEffects, written.globalEffects);
    EXPECT_EQ(read.musicTable, written.musicTable);
    EXPECT_EQ(read.crossFadeMid, written.crossFadeMid);
    EXPECT_EQ(read.crossFadeEnd, written.crossFadeEnd);
    EXPECT_EQ(read.musicMid, written.musicMid);
    EXPECT_EQ(read.musicEnd, written.musicEnd);
    for (size_t i = 0; i < 2; ++i) {
        const PlayerSetup& r = read.players[i];
        const PlayerSetup& w = written.players[i];
        EXPECT_EQ(keysOf(r), keysOf(w));
        // EXPECT_EQ on the keys does not stop the test when the lists differ in length, so the
        // loop ends at the shorter one.
        for (size_t s = 0; s < std::min(r.skills.size(), w.skills.size()); ++s) {
            EXPECT_EQ(r.skills[s].enhanced, w.skills[s].enhanced);
            EXPECT_EQ(r.skills[s].skin, w.skills[s].skin);
        }
        EXPECT_EQ(r.resources, w.resources);
        EXPECT_EQ(r.towerHp, w.towerHp);
        EXPECT_EQ(r.campfire, w.campfire);
        EXPECT_EQ(r.ai, w.ai);
        EXPECT_EQ(r.aiBrainFile, w.aiBrainFile);
    }
}

TEST_F(GameProfileTest, SaveAndLoadKeepTheMatchButNotTheFrontEndData) {
    // This mode bans nothing, so the empty ban list expected below can only mean that the
    // profile's own ban, 10005, was not written.
    write("data/gamemodes/combat.xml", "<gamemode rid=\"GC01\"/>");
    const GameProfile written = filledProfile();
    ASSERT_TRUE(written.save(dir.file("saved.xml"), XmlLayout::Indented));
    GameProfile read;
    ASSERT_TRUE(read.load(manager, "saved.xml"));
    expectKeptFields(read, written);
    EXPECT_TRUE(read.rewards.empty());
    EXPECT_EQ(read.difficulty, 0);
    EXPECT_EQ(read.difficultyShow, 0);
    EXPECT_TRUE(read.bannedGlobalEffects.empty());
    EXPECT_TRUE(read.players[0].startEffects.empty());
    EXPECT_EQ(read.players[0].victories, 0);
    // An offline profile reloads offline: only an online one writes "network".
    EXPECT_FALSE(read.online);

    GameProfile online = written;
    online.online = true;
    // Uses the compact layout where the save above used the indented one, so both are read back.
    ASSERT_TRUE(online.save(dir.file("online.xml"), XmlLayout::Compact));
    GameProfile reread;
    ASSERT_TRUE(reread.load(manager, "online.xml"));
    EXPECT_TRUE(reread.online);
}

// Runs twice, once dropping the skills and once keeping them. The second half calls reset on the
// profile that clear has already emptied, so it checks what reset does beyond clear.
TEST_F(GameProfileTest, ClearAndReset) {
    for (const KeepSkills keep : {KeepSkills::No, KeepSkills::Yes}) {
        GameProfile p = filledProfile();
        // These are set opposite to what reset must produce, so the checks after it cannot pass on
        // values that were there already.
        p.rewarded = true;
        p.confirmRestart = false;
        p.musicTable = "data/audio/kept.xml";
        p.clear(keep);
        EXPECT_EQ(p.players[0].victories, 0);
        EXPECT_TRUE(p.players[0].startEffects.empty());
        // One line serves both runs: the list must be empty exactly when the skills were not to be
        // kept.
        EXPECT_EQ(p.players[0].skills.empty(), keep == KeepSkills::No);
        EXPECT_TRUE(p.globalEffects.empty() && p.bannedGlobalEffects.empty() && p.maps.empty() && p.boards.empty() &&
                    p.rewards.empty());
        // Strings, tower HP, rates and flags stay.
        EXPECT_EQ(p.musicTable, "data/audio/kept.xml");
        EXPECT_EQ(p.players[0].towerHp, 7);
        EXPECT_TRUE(p.rewarded);

        p.reset(keep);
        EXPECT_EQ(p.players[1].skills.empty(), keep == KeepSkills::No);
        EXPECT_TRUE(p.eliteMatch && p.confirmRestart);
        EXPECT_FALSE(p.rewarded || p.redrafted || p.fixedGlobalEffect || p.directLoad);
        for (const PlayerSetup& setup : p.players) {
            // Reset sets 5, which replaces the sample's 7 and 9 and also differs from the 10 of a
            // newly made profile. Reset is therefore no return to the defaults.
            EXPECT_EQ(setup.towerHp, 5);
            EXPECT_EQ(setup.resources, (std::array<float, 4>{10, 10, 10, 10}));
        }
    }
    GameProfile p;
    p.addGlobalEffect(10003);
    p.addGlobalEffect(10003);
    // Adding the same effect twice keeps both entries; the list is no set.
    EXPECT_EQ(p.globalEffects, (std::vector<int>{10003, 10003}));
}

TEST(GameProfileRewardsTest, SumsThePlainRewardAndTheExtrasOfNewStars) {
    GameProfile p;
    // The fourth number of an entry tells the kinds apart. With 0 it is a plain reward, picked by
    // its place in the list; otherwise it is an extra, paid when that many stars are reached for
    // the first time. Here three plain rewards are followed by one extra for 2 stars.
    p.rewards = {{10, 0, 100, 0, 7}, {20, 0, 200, 0, 8}, {30, 1, 300, 0, 9}, {5, 5, 50, 2, 0}};
    // Levels count from 0 and stars from 1, so level 2 is 3 stars and from -1 means none yet.
    // First case: going from 1 star to 3 passes 2, so the extra {5, 5, 50} joins the third plain
    // reward {30, 1, 300} and gives {35, 6, 350}. A level of -1 falls back on the profile's
    // difficulty.
    const struct {
        int from, level, difficulty;
        RewardSum expected;
    } cases[] = {
        {0, 2, 0, {35, 6, 350, 2, 9}},    // the extra of 2 stars is new
        {2, 2, 0, {30, 1, 300, 2, 9}},    // already paid
        {-1, 1, 0, {25, 5, 250, 1, 8}},   // a first win at level 1 reaches 2 stars
        {-1, 0, 0, {10, 0, 100, 0, 7}},   // one star only
        {0, 4, 0, {}},                    // past the list
        {2, -1, 1, {20, 0, 200, 1, 8}},   // the difficulty
        {0, -1, -1, {}},                  // no difficulty
    };
    for (const auto& c : cases) {
        p.difficulty = c.difficulty;
        const RewardSum sum = p.sumRewards(c.from, c.level);
        EXPECT_EQ(std::make_tuple(sum.reagents, sum.clues, sum.experience, sum.level, sum.challenge),
                  std::make_tuple(c.expected.reagents, c.expected.clues, c.expected.experience, c.expected.level,
                           c.expected.challenge))
            << c.from << " " << c.level;
    }
    // Extras beyond int's range stop at its ends.
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    // Both extras ask for 1 star, which a first win at level 0 reaches, so each is added. The
    // reagents would come to three times the largest int, and the experience passes it by 2.
    p.rewards = {{kMax, kMin, kMax, 0, 0}, {kMax, kMin, 1, 1, 0}, {kMax, kMin, 1, 1, 0}};
    const RewardSum sum = p.sumRewards(-1, 0);
    EXPECT_EQ(std::make_tuple(sum.reagents, sum.clues, sum.experience), std::make_tuple(kMax, kMin, kMax));
}

// Appends the four rates as the 16 bytes they occupy in memory, in the byte order of the machine
// that runs the test. The head is taken by value, so the caller's bytes stay as they are.
std::vector<uint8_t> withRates(std::vector<uint8_t> head, std::array<float, 4> rates) {
    for (float rate : rates) {
        uint8_t bytes[4];
        std::memcpy(bytes, &rate, 4);
        head.insert(head.end(), bytes, bytes + 4);
    }
    return head;
}

// The fixed 18 bytes are one for tower HP and campfire, one for the skill count and 16 for the
// four rates.
TEST(GameProfileDraftTest, EncodesOneSideInEighteenPlusThreeBytesPerSkill) {
    const PlayerSetup setup{.towerHp = 5, .campfire = true, .skills = {{412, true, 3}, {101, false, 0}},
                            .resources = {10, 10, 12.5f, 10}};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(GameProfile::encodePlayerDraft(setup, bytes));
    // 0x85 is tower HP 5 with the top bit set for the campfire, and 0x02 is the skill count. Key
    // 412 is 0x019C, sent low byte first as 9C 01; its 0x83 is skin 3 with the top bit for
    // enhanced. Key 101 follows as 65 00, with 0x00 for a plain skill of skin 0.
    const std::vector<uint8_t> expected = withRates({0x85, 0x02, 0x9C, 0x01, 0x83, 0x65, 0x00, 0x00}, {10, 10, 12.5f, 10});
    EXPECT_EQ(bytes, expected);

    PlayerSetup decoded;
    // Victories do not travel in a draft, so decoding into a used record must leave them standing.
    decoded.victories = 4;
    ASSERT_TRUE(GameProfile::decodePlayerDraft(bytes, decoded));
    EXPECT_EQ(decoded.towerHp, 5);
    EXPECT_TRUE(decoded.campfire);
    EXPECT_EQ(keysOf(decoded), (std::vector<int>{412, 101}));
    EXPECT_TRUE(decoded.skills[0].enhanced);
    EXPECT_EQ(decoded.skills[0].skin, 3);
    EXPECT_EQ(decoded.resources, setup.resources);
    EXPECT_EQ(decoded.victories, 4);

    // Seven bits of tower HP travel: 130 arrives as 2.
    PlayerSetup tall = setup;
    // 130 is 0x82, and its top bit is the one that carries the campfire, which leaves 130 - 128 =
    // 2.
    tall.towerHp = 130;
    ASSERT_TRUE(GameProfile::encodePlayerDraft(tall, bytes));
    ASSERT_TRUE(GameProfile::decodePlayerDraft(bytes, decoded));
    EXPECT_EQ(decoded.towerHp, 2);

    // The count byte would wrap above 255 skills.
    PlayerSetup many = setup;
    many.skills.assign(256, {101, false, 0});
    EXPECT_FALSE(GameProfile::encodePlayerDraft(many, bytes));
    // The vector still held the previous draft, so a refused encode has to empty it; stale bytes
    // could otherwise be sent as if they were new.
    EXPECT_TRUE(bytes.empty());
    many.skills.resize(255);
    EXPECT_TRUE(GameProfile::encodePlayerDraft(many, bytes));
    EXPECT_EQ(bytes.size(), 18u + 3 * 255);
}

TEST(GameProfileDraftTest, RefusesDraftsThatCannotComeFromAPlayer) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each draft breaks one rule. With one skill the length must be 21, and the second case has
    // 20; with none it must be 18, and the third has 19. 0x63 is key 99, just below the range, and
    // 0x04B0 is 1200, just above it. 0x80 has the campfire bit but no tower HP.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } refused[] = {
        {"too short", {0x05, 0x00}},
        {"one skill byte missing", withRates({0x05, 0x01, 0x65, 0x00}, {1, 1, 1, 1})},
        {"one byte too many", withRates({0x05, 0x00, 0x00}, {1, 1, 1, 1})},
        {"category 0", withRates({0x05, 0x01, 0x63, 0x00, 0x00}, {1, 1, 1, 1})},
        {"category 12", withRates({0x05, 0x01, 0xB0, 0x04, 0x00}, {1, 1, 1, 1})},
        {"tower HP 0", withRates({0x80, 0x00}, {1, 1, 1, 1})},
        {"negative rate", withRates({0x05, 0x00}, {1, -1, 1, 1})},
        {"NaN rate", withRates({0x05, 0x00}, {1, 1, nan, 1})},
        {"infinite rate", withRates({0x05, 0x00}, {1, 1, 1, inf})},
    };
    for (const auto& c : refused) {
        PlayerSetup setup;
        // No draft in the table holds 9, so finding it afterwards shows that a refused draft wrote
        // nothing into the record.
        setup.towerHp = 9;
        EXPECT_FALSE(GameProfile::decodePlayerDraft(c.bytes, setup)) << c.name;
        EXPECT_EQ(setup.towerHp, 9) << c.name;
    }
    // Accepted drafts come back as the same bytes: keys 100 and 1199 are the ends of the range.
    const std::vector<uint8_t> accepted = withRates({0x7F, 0x02, 0x64, 0x00, 0xFF, 0xAF, 0x04, 0x00}, {0, 0.5f, 85, 1e9f});
    PlayerSetup setup;
    // Besides the two end keys, this draft has the highest tower HP, 0x7F for 127, and the highest
    // skin, 0xFF being 127 with the enhanced bit. A rate of 0 is allowed, and so is one as large
    // as 1e9.
    ASSERT_TRUE(GameProfile::decodePlayerDraft(accepted, setup));
    std::vector<uint8_t> again;
    ASSERT_TRUE(GameProfile::encodePlayerDraft(setup, again));
    EXPECT_EQ(again, accepted);
}

TEST_F(GameProfileTest, HarvestCopyIsPlainAndNamedAfterDifficultyAndTime) {
    const auto when = sys_days{2016y / 3 / 7} + 14h + 5min + 9s + 42ms;
    // The parts are written without leading zeros, March as 3 and five minutes as 5, and the last
    // number is the milliseconds. A negative difficulty keeps its sign.
    EXPECT_EQ(harvestFileName(-1, when), "GP_-1_2016-3-7_14h5m9s-42.xml");

    GameProfile p = filledProfile();
    p.difficulty = -1;
    ASSERT_TRUE(p.saveHarvestCopy(when));
    const std::string name = "user/data/Ostrevane/QuorvicBralls/Harvest/GP_-1_2016-3-7_14h5m9s-42.xml";
    ASSERT_TRUE(dir.exists(name));
    const std::string text = dir.read(name);
    // Searching backwards from position 0 can match just there, so this asks whether the text
    // starts that way. The readable tag and the four-space indent show an unscrambled, indented
    // file.
    EXPECT_EQ(text.rfind("<gameprofile>\n    <gamemode>", 0), 0u) << text;
}

// What a host of an online match holds: no side is the computer's.
GameProfile hostProfile() {
    GameProfile p = filledProfile();
    // A guest refuses a copy with a computer side, so the flag has to go. The brain path stays and
    // is still sent, which the cases with a bad brain path rely on.
    p.players[1].ai = false;
    return p;
}

TEST_F(GameProfileTest, ServerCopyReachesTheGuestWhole) {
    write("data/gamemodes/combat.xml", "<gamemode rid=\"GC01\"/>");
    const GameProfile host = hostProfile();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(host.writeServerCopy(bytes));
    // Compact and scrambled.
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_TRUE(tq::isScrambled(bytes.data(), bytes.size()));
    std::string text;
    // The text begins after a four-byte head, and XOR with the same key byte undoes the
    // scrambling.
    for (size_t i = 4; i < bytes.size(); ++i)
        text.push_back(static_cast<char>(bytes[i] ^ tq::platformSettings().profileExchangeKey));
    EXPECT_EQ(text.rfind("<gameprofile><gamemode>data/gamemodes/combat.xml</gamemode>", 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;

    GameProfile guest;
    // The copy carries no victories, so the guest's own count must outlive the load.
    guest.players[0].victories = 2;
    ASSERT_TRUE(guest.loadClientCopy(manager, bytes));
    // Both copies stay in memory: two games sharing a user folder cannot overwrite each other's.
    EXPECT_FALSE(dir.exists("user/data/Ostrevane/QuorvicBralls/Temp"));
    expectKeptFields(guest, host);
    // The guest gets this number by opening the named mode file in its own data folder, which is
    // why that file is written first.
    EXPECT_EQ(guest.gameMode, 1);
    // The host's profile was never marked online; its copy carries the network element all the
    // same, and that makes the guest online.
    EXPECT_TRUE(guest.online);
    EXPECT_EQ(guest.players[0].victories, 2);
}

// The host's bytes of a copy whose text is given: scrambled with the exchange key, as sent.
std::vector<uint8_t> scrambledCopy(std::string_view text) {
    // Four zero bytes stand before the scrambled text as its head and are not scrambled
    // themselves.
    std::vector<uint8_t> bytes = {0, 0, 0, 0};
    for (const char c : text)
        bytes.push_back(static_cast<uint8_t>(c) ^ tq::platformSettings().profileExchangeKey);
    return bytes;
}

// The text of the copy that writeServerCopy makes of the profile.
std::string serverCopyText(const GameProfile& host) {
    std::vector<uint8_t> bytes;
    // If writing failed with nothing in the vector, the loop below would not run and the text
    // would be empty, which the callers' own checks then report.
    EXPECT_TRUE(host.writeServerCopy(bytes));
    std::string text;
    for (size_t i = 4; i < bytes.size(); ++i)
        text.push_back(static_cast<char>(bytes[i] ^ tq::platformSettings().profileExchangeKey));
    return text;
}

// A guest whose record a refused copy must leave as it was.
GameProfile guestProfile() {
    GameProfile guest;
    // The map, the tower HP and the skill all differ from the host's, so a copy that was taken in
    // part before being refused would show.
    guest.maps = {"data/maps/kept.xml"};
    guest.players[0].towerHp = 6;
    guest.players[1].skills = {{101, true, 0}};
    return guest;
}

// The name of the case goes into each message, since the table below runs many cases through the
// same checks.
void expectGuestUnchanged(const GameProfile& guest, const std::string& name) {
    const GameProfile before = guestProfile();
    EXPECT_EQ(guest.maps, before.maps) << name;
    EXPECT_EQ(guest.players[0].towerHp, 6) << name;
    EXPECT_EQ(keysOf(guest.players[1]), keysOf(before.players[1])) << name;
    EXPECT_TRUE(guest.rewards.empty()) << name;
    EXPECT_FALSE(guest.online || guest.server || guest.players[1].ai) << name;
    EXPECT_EQ(guest.port, 0u) << name;
}

// The host's copy is read only as far as its writer writes, within the limits of a player's
// draft: each case changes one thing of a genuine copy, and each refusal is one log line that
// leaves the guest's record as it was.
TEST_F(GameProfileTest, GuestTakesOnlyWhatTheHostsWriterWrites) {
    // Without this file the load would log that the mode was not read, which would upset the
    // checks on the log.
    write("data/gamemodes/combat.xml", "<gamemode rid=\"GC01\"/>");
    const std::string genuine = serverCopyText(hostProfile());
    std::string skills256;
    // Each added skill is valid by itself, so only their number can cause the refusal. They join
    // the first player's two, making 258 where a draft allows 255.
    for (int i = 0; i < 256; ++i)
        skills256 += "<skill tier=\"1\" number=\"1\" enhanced=\"true\" skin=\"0\"/>";
    // Each find text must appear in the copy exactly as the writer spells it, so a change in
    // attribute order or number format means updating this table. 4294967297 is 2^32 + 1 and would
    // become a valid 1 if cut to 32 bits before the range check. Likewise 1e40 is beyond a float.
    // Character references such as &#10; turn into the real character in parsing, so paths have to
    // be checked after it.
    const struct {
        const char* name;
        std::string find, replace;
    } refused[] = {
        {"rewards", "<network/>", "<network/><reward reagents=\"2147483647\" bonus=\"1\"/>"},
        {"difficulty", "<network/>", "<network/><difficulty show=\"1\"/>"},
        {"category 999", "tier=\"4\" number=\"12\"", "tier=\"999\" number=\"0\""},
        {"category 0", "tier=\"4\" number=\"12\"", "tier=\"0\" number=\"12\""},
        {"index 100", "tier=\"4\" number=\"12\"", "tier=\"4\" number=\"100\""},
        {"skin 128", "skin=\"3\"", "skin=\"128\""},
        {"256 skills", "<resources", skills256 + "<resources"},
        {"tower HP 128", "towerhp=\"7\"", "towerhp=\"128\""},
        {"tower HP past 2^32", "towerhp=\"7\"", "towerhp=\"4294967297\""},
        {"tower HP 0", "towerhp=\"7\"", "towerhp=\"0\""},
        {"tower HP not a number", "towerhp=\"7\"", "towerhp=\"7x\""},
        {"NaN music", "mid=\"0.7\"", "mid=\"nan\""},
        {"infinite cross-fade", "crossFadeMid=\"6.5\"", "crossFadeMid=\"inf\""},
        {"music end past 1", "end=\"0.2\"", "end=\"1.5\""},
        {"negative rate", "water=\"11.25\"", "water=\"-3\""},
        {"NaN rate", "water=\"11.25\"", "water=\"nan\""},
        {"rate past float", "water=\"11.25\"", "water=\"1e40\""},
        {"network settings", "<network/>", "<network server=\"true\" port=\"4294967295\"/>"},
        {"start effect", "<resources", "<effect id=\"9902\" difficulty=\"0\"/><resources"},
        {"banned global effect", "<geffect id=\"3\"/>", "<geffect id=\"3\" ban=\"true\"/>"},
        {"global effect 256", "<geffect id=\"3\"/>", "<geffect id=\"256\"/>"},
        {"side of the computer", "ai=\"false\"><skill tier=\"11\"", "ai=\"true\"><skill tier=\"11\""},
        {"player 3", "<player id=\"2\"", "<player id=\"3\""},
        {"player 1 twice", "<player id=\"2\"", "<player id=\"1\""},
        {"boolean as a number", "campfire=\"true\"", "campfire=\"1\""},
        {"unknown element", "<network/>", "<network/><cheat/>"},
        {"unknown attribute", "<network/>", "<network/><map level=\"9\">data/maps/c.xml</map>"},
        {"absolute mode", "data/gamemodes/combat.xml", "/etc/passwd"},
        {"climbing board", "data/boards/b3.xml", "data/../../secret.xml"},
        {"map outside data", "data/maps/a.xml", "save/map.xml"},
        {"music table", "data/audio/music.xml", "data\\..\\x.xml"},
        {"brain", "data/ai/brain.xml", "/tmp/brain.xml"},
        {"newline in a map", "data/maps/a.xml", "data/maps/x&#10;Forged"},
        {"carriage return in a board", "data/boards/b3.xml", "data/boards/b3.xml&#13;"},
        {"escape in the mode", "data/gamemodes/combat.xml", "data/gamemodes/\x1b[2Jcombat.xml"},
        {"delete in the brain", "data/ai/brain.xml", "data/ai/\x7f.xml"},
        {"tab in the music table", "data/audio/music.xml", "data/audio/&#9;music.xml"},
        {"other root", "<gameprofile>", "<profile>"},
    };
    for (const auto& c : refused) {
        std::string text = genuine;
        // Replaces the first match only, so a text found in both players is changed in player 1.
        const size_t at = text.find(c.find);
        ASSERT_NE(at, std::string::npos) << c.name << ": " << text;
        text.replace(at, c.find.size(), c.replace);
        // The closing tag, 14 characters long, must change too. Otherwise the text would fail as
        // badly formed XML and the check on the root's name would not be reached.
        if (std::string_view(c.name) == "other root")
            text.replace(text.rfind("</gameprofile>"), 14, "</profile>");
        GameProfile guest = guestProfile();
        tq::test::LogCapture log;
        EXPECT_FALSE(guest.loadClientCopy(manager, scrambledCopy(text))) << c.name;
        const std::string line = log.text();
        // A log message begins with a newline, so counting newlines counts messages. A raw newline
        // let through from a path would make it two.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << c.name << ": " << line;
        EXPECT_NE(line.find("refused"), std::string::npos) << c.name << ": " << line;
        expectGuestUnchanged(guest, c.name);
    }
    {
        // The genuine copy loads.
        GameProfile guest = guestProfile();
        tq::test::LogCapture log;
        // Shows that the unchanged text is accepted without a word, so the refusals above are due
        // to the one change in each case.
        ASSERT_TRUE(guest.loadClientCopy(manager, scrambledCopy(genuine)));
        EXPECT_EQ(log.text(), "");
        expectKeptFields(guest, hostProfile());
    }
    {
        // Bytes that are no XML.
        GameProfile guest = guestProfile();
        EXPECT_FALSE(guest.loadClientCopy(manager, {'n', 'o', 't', ' ', 'x', 'm', 'l'}));
        expectGuestUnchanged(guest, "not XML");
    }
}

// A path the host names is quoted in the refusal on one line, whatever it holds.
TEST_F(GameProfileTest, RefusalQuotesTheHostsPathOnOneLine) {
    GameProfile host = hostProfile();
    // The path lies outside data/ and holds a newline. Printed raw, its second half would look
    // like a log message of its own.
    host.maps = {"maps/a.xml\nMatch definition accepted"};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(host.writeServerCopy(bytes));
    GameProfile guest;
    tq::test::LogCapture log;
    EXPECT_FALSE(guest.loadClientCopy(manager, bytes));
    // The newline in front belongs to the log message; the one in the path must come out as a
    // backslash and an n.
    EXPECT_EQ(log.text(), "\nMatch definition from the host refused: path maps/a.xml\\nMatch definition accepted");
}

// A copy beyond the cap is refused before it is written or parsed; copies read one after the
// other leave no documents behind in the manager.
TEST_F(GameProfileTest, GuestCopiesAreBoundedAndLeaveNoDocumentsBehind) {
    write("data/gamemodes/combat.xml", "<gamemode rid=\"GC01\"/>");
    {
        GameProfile guest = guestProfile();
        std::string text = serverCopyText(hostProfile());
        // Spaces before the closing tag keep the XML well formed, so the size is the only reason
        // to refuse it. The text ends up over the cap by the length of the genuine copy.
        text.insert(text.rfind("</gameprofile>"), kMaxHostCopyBytes, ' ');
        tq::test::LogCapture log;
        EXPECT_FALSE(guest.loadClientCopy(manager, scrambledCopy(text)));
        EXPECT_NE(log.text().find("bytes, at most 262144"), std::string::npos) << log.text();
        EXPECT_FALSE(dir.exists("user/data/Ostrevane/QuorvicBralls/Temp/clientgp.xml"));
        // Nothing was loaded through this manager before, so a count of 0 shows that the oversized
        // copy never became a document.
        EXPECT_EQ(manager.xmlDocumentCount(), 0u);
        expectGuestUnchanged(guest, "over the cap");
    }
    const std::vector<uint8_t> bytes = scrambledCopy(serverCopyText(hostProfile()));
    GameProfile guest;
    ASSERT_TRUE(guest.loadClientCopy(manager, bytes));
    // Counted after a first load, because that load may leave documents that rightly stay, such as
    // the mode file. The 200 loads after it must add none.
    const size_t documents = manager.xmlDocumentCount();
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(guest.loadClientCopy(manager, bytes));
    EXPECT_EQ(manager.xmlDocumentCount(), documents);
    EXPECT_EQ(manager.retiredXmlDocumentCount(), 0u);
}

// Reads the game's data folder instead of files written by the test, so the numbers below repeat
// what the configured default profile says and have to change along with it.
TEST(GameProfileDataTest, TheTestMatchAndTheConfiguredDefaultLoad) {
    tq::test::GameDataFolder data;
    // Stops here if the folder did not load, since the failures that followed would say nothing
    // about the profile.
    ASSERT_TRUE(data.loaded);
    GameProfile p;
    ASSERT_TRUE(p.load(data.manager, ""));
    EXPECT_EQ(p.gameModeFile, "data/gamemodes/combat.xml");
    EXPECT_EQ(p.gameMode, 1);
    // Reading keeps every board; the match start draws one.
    EXPECT_EQ(p.boards, (std::vector<std::string>{"data/boards/b3.xml", "data/boards/b5.xml"}));
    EXPECT_EQ(p.maps.size(), 1u);
    EXPECT_EQ(p.difficultyShow, 1);
    EXPECT_EQ(p.rewards.size(), 1u);
    for (const PlayerSetup& setup : p.players) {
        EXPECT_EQ(setup.towerHp, 5);
        EXPECT_EQ(setup.resources, (std::array<float, 4>{10, 10, 10, 10}));
        EXPECT_EQ(keysOf(setup), (std::vector<int>{101, 102, 103, 104, 201, 401}));
    }
}

} // namespace
