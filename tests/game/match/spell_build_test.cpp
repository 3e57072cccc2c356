/*
 * Checks how the computer's side gets its skills from a folder of build files. The first tests
 * feed small hand-written builds to the compatibility check, to the seeded pick and to the step
 * that decides whether a pick is due at all. The later ones run over the game's real data,
 * comparing builds, game modes and recipes with each other. Randomness comes only from seeded
 * generators, so every run repeats the same draws, and comparing a generator with a fresh one of
 * the same seed shows how many values were taken.
 */
#include "game/match/spell_build.h"

#include "engine/core/keyed_xml.h"
#include "engine/core/random.h"
#include "tests/game/match/data_folder_fixture.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Hands the root element of the text to the check, whatever its name, which is why the table below
// can use a bare "c". The document lives only for this call, and so does the element passed on.
bool compatible(const char* compatibility, const GameProfile& profile) {
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(doc.Parse(compatibility), tinyxml2::XML_SUCCESS);
    return isSpellBuildCompatible(doc.RootElement(), profile);
}

TEST(SpellBuildTest, CompatibilityGroups) {
    GameProfile profile;
    profile.gameMode = 4;
    profile.globalEffects = {10003};
    profile.difficulty = 1;
    // Only the mode varies by row; the global effect stays 10003 and the difficulty 1. An absent
    // attribute or group accepts, but an include list that is present and empty refuses. Groups
    // must all agree: in the last row mode 4 is included, yet the excluded difficulty 1 turns the
    // build down.
    const struct {
        const char* compatibility;
        int mode;
        bool expected;
    } cases[] = {
        {"<c><gamemodes include=\"1, 4\"/></c>", 4, true},
        {"<c><gamemodes include=\"1 4\"/></c>", 2, false},
        {"<c><gamemodes exclude=\"2,3\"/></c>", 4, true},
        {"<c><gamemodes exclude=\"4\"/></c>", 4, false},
        // "include" wins over "exclude".
        {"<c><gamemodes include=\"4\" exclude=\"4\"/></c>", 4, true},
        {"<c><gamemodes/></c>", 4, true},
        {"<c/>", 4, true},
        {"<c><geffects include=\"10001,10003\"/></c>", 4, true},
        {"<c><geffects include=\"10001\"/></c>", 4, false},
        {"<c><geffects include=\"\"/></c>", 4, false},
        {"<c><geffects exclude=\"10003\"/></c>", 4, false},
        {"<c><difficulty include=\"0,1\"/><gamemodes include=\"4\"/></c>", 4, true},
        {"<c><difficulty exclude=\"1\"/><gamemodes include=\"4\"/></c>", 4, false},
    };
    for (const auto& c : cases) {
        profile.gameMode = c.mode;
        EXPECT_EQ(compatible(c.compatibility, profile), c.expected) << c.compatibility << " mode " << c.mode;
    }
}

class SpellBuildPickTest : public tq::test::DataFolderFixture {
protected:
    void build(const std::string& name, const std::string& compatibility, int key) {
        write("data/ai/spellbuilds/" + name, buildText(compatibility, key));
    }

    // The key is split as the profile stores it: 103 becomes tier 1, number 3. Player id 2 lands
    // in players[1], where pickedKey looks.
    static std::string buildText(const std::string& compatibility, int key) {
        return "<gameprofile>" + compatibility + "<player id=\"2\"><skill tier=\"" + std::to_string(key / 100) +
               "\" number=\"" + std::to_string(key % 100) + "\"/></player></gameprofile>";
    }

    // Gives 0 when nothing was picked and -1 when the picked build lists no skills, so neither can
    // be mistaken for a real key. Each call starts from a new profile, and no earlier pick can
    // leak in.
    int pickedKey(uint32_t seed) {
        tq::Random draws(seed);
        GameProfile profile;
        profile.gameMode = 1;
        if (!pickAiSpellBuild(profile, draws))
            return 0;
        return profile.players[1].skills.empty() ? -1 : profile.players[1].skills.front().key;
    }
};

// Only a, b and g can be drawn in mode 1. The others drop out for a different reason each: c wants
// mode 2, d has no compatibility element, e has an empty include list and f does not parse.
TEST_F(SpellBuildPickTest, DrawsAmongCompatibleFilesOnly) {
    build("a.xml", "<compatibility><gamemodes include=\"1\"/></compatibility>", 101);
    build("b.xml", "<compatibility><gamemodes include=\"1,4\"/></compatibility>", 102);
    build("c.xml", "<compatibility><gamemodes include=\"2\"/></compatibility>", 103);
    build("d.xml", "", 104);
    build("e.xml", "<compatibility><geffects include=\"\"/></compatibility>", 201);
    build("g.xml", "<compatibility><gamemodes exclude=\"\"/></compatibility>", 202);
    write("data/ai/spellbuilds/f.xml", "not xml");
    // An empty compatibility element suits every match, so only the subfolder keeps this one out.
    // If it were drawn, its lack of skills would show up as key -1.
    write("data/ai/spellbuilds/sub/h.xml", "<gameprofile><compatibility/></gameprofile>");
    std::map<int, int> picks;
    constexpr int kSeeds = 3000;
    for (uint32_t seed = 0; seed < kSeeds; ++seed)
        ++picks[pickedKey(seed)];
    // Must come before the lookups below, since operator[] on the map would add a missing key. A
    // failed pick (0) or a wrong file would make a fourth entry.
    ASSERT_EQ(picks.size(), 3u);
    // Each of three candidates near a third of the draws: 1000 expected, a deviation near 26.
    for (int key : {101, 102, 202})
        EXPECT_NEAR(picks[key], kSeeds / 3, 120) << key;
    EXPECT_EQ(pickedKey(5), pickedKey(5));

    // Nothing compatible (the build that suits every mode gone): the profile stays as it was, and
    // nothing is drawn.
    std::filesystem::remove("data/ai/spellbuilds/g.xml");
    GameProfile profile;
    profile.gameMode = 3;
    // A skill no build here lists, so that a profile cleared or overwritten by the failed pick
    // would be noticed.
    profile.players[1].skills = {{301, false, 0}};
    tq::Random draws(9);
    EXPECT_FALSE(pickAiSpellBuild(profile, draws));
    EXPECT_EQ(profile.players[1].skills.front().key, 301);
    // The next value equals the first one of a fresh generator only if the pick took none.
    EXPECT_EQ(draws.u32(), tq::Random(9).u32());
}

// This is the only build in the folder, so a file read without the key would leave pickedKey with
// 0 instead of 103.
TEST_F(SpellBuildPickTest, ABuildScrambledWithTheManagersKeyServesAsAPlainOne) {
    const std::string key = "spell";
    manager.setXmlKey(key);
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(buildText("<compatibility><gamemodes include=\"1\"/></compatibility>", 103).c_str()),
              tinyxml2::XML_SUCCESS);
    write("data/ai/spellbuilds/scrambled.xml", tq::PrintBytes(doc, true, key.data(), key.size()));
    EXPECT_EQ(pickedKey(1), 103);
}

TEST_F(SpellBuildPickTest, OnlyAComputersSide2WithoutSkillsGetsABuild) {
    build("a.xml", "<compatibility><gamemodes include=\"1\"/></compatibility>", 101);
    const struct {
        const char* name;
        bool ai;
        std::vector<SkillEntry> skills;
        bool picks;
    } cases[] = {
        {"the computer's, no skills", true, {}, true},
        {"the computer's, listing skills", true, {{104, false, 0}}, false},
        {"a person's, no skills", false, {}, false},
    };
    for (const auto& c : cases) {
        GameProfile profile;
        profile.gameMode = 1;
        profile.players[1].ai = c.ai;
        profile.players[1].aiBrainFile = "data/ai/brains/balanced.xml";
        profile.players[1].skills = c.skills;
        tq::Random draws(3);
        // The return value tells whether a build was picked, not whether the side is the
        // computer's: the second case is a computer side and still gives false.
        EXPECT_EQ(prepareComputerSide(profile, draws), c.picks) << c.name;
        // A draw was taken only for the build.
        tq::Random untouched(3);
        // One pick costs exactly one value, even with a single candidate, so the reference
        // generator is moved on by one before the two are compared.
        if (c.picks)
            untouched.u32();
        EXPECT_EQ(draws.u32(), untouched.u32()) << c.name;
        const int first = profile.players[1].skills.empty() ? 0 : profile.players[1].skills.front().key;
        // Expected in turn: 101 from the build, 104 kept from the profile's own list, and 0 for
        // the person's side left empty.
        EXPECT_EQ(first, c.picks ? 101 : (c.skills.empty() ? 0 : c.skills.front().key)) << c.name;
        EXPECT_EQ(profile.players[1].ai, c.ai) << c.name;
        EXPECT_EQ(profile.players[1].aiBrainFile, "data/ai/brains/balanced.xml") << c.name;
    }
}

TEST(SpellBuildDataTest, TheFolderIsTheGamesOwn) {
    // Path comparison goes by elements, and a trailing slash counts as one, so the same folder
    // without it would not be equal.
    EXPECT_EQ(aiSpellBuildsFolder(), std::filesystem::path("data/ai/spellbuilds/"));
}

// Every shipped build loads, names side 2 only, lists keys the game has a castable skill for, and
// suits at least one match; every shipped game mode has a build.
TEST(SpellBuildDataTest, TheShippedBuilds) {
    // Must be alive before the folder is listed and until the end of the test, as it also supplies
    // the manager that loads the profiles.
    tq::test::GameDataFolder data;
    std::set<int> modesServed;
    std::vector<std::filesystem::path> builds;
    for (const auto& entry : std::filesystem::directory_iterator(aiSpellBuildsFolder()))
        builds.push_back(entry.path());
    ASSERT_GE(builds.size(), 2u);
    for (const std::filesystem::path& path : builds) {
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS) << path;
        const tinyxml2::XMLElement* root = doc.RootElement();
        // A build with no player element passes this loop; the check for an empty skill list
        // further down catches it.
        for (const tinyxml2::XMLElement* player = root->FirstChildElement("player"); player;
             player = player->NextSiblingElement("player"))
            EXPECT_EQ(player->IntAttribute("id"), 2) << path;
        GameProfile profile;
        ASSERT_TRUE(profile.load(data.manager, path.string())) << path;
        EXPECT_TRUE(profile.players[0].skills.empty()) << path;
        ASSERT_FALSE(profile.players[1].skills.empty()) << path;
        for (const SkillEntry& skill : profile.players[1].skills) {
            char folder[16];
            // Key 103 gives "01_03" and key 1005 gives "10_05", the naming of the skill folders.
            std::snprintf(folder, sizeof folder, "%02d_%02d", skill.key / 100, skill.key % 100);
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path("data/skills") / folder / "skill.xml"))
                << path << " " << skill.key;
        }
        const tinyxml2::XMLElement* compatibility = root->FirstChildElement("compatibility");
        ASSERT_NE(compatibility, nullptr) << path;
        // Tries all 18 pairs of mode and difficulty and gathers the modes that some build accepts,
        // for the comparison with the mode files below.
        for (int mode = 0; mode <= 5; ++mode) {
            for (int difficulty = 0; difficulty <= 2; ++difficulty) {
                GameProfile match;
                match.gameMode = mode;
                match.difficulty = difficulty;
                if (isSpellBuildCompatible(compatibility, match))
                    modesServed.insert(mode);
            }
        }
    }
    for (const auto& entry : std::filesystem::directory_iterator("data/gamemodes")) {
        // Folders hold what a mode's file lists (the endless mode's buffs).
        if (!entry.is_regular_file())
            continue;
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.LoadFile(entry.path().c_str()), tinyxml2::XML_SUCCESS) << entry.path();
        const char* rid = doc.RootElement()->Attribute("rid");
        // The null test has to come first, because strlen must not see a missing attribute. The
        // length of four makes rid + 2 below point at the last two characters: "0104" would give
        // mode 4.
        ASSERT_TRUE(rid && std::strlen(rid) == 4) << entry.path();
        EXPECT_TRUE(modesServed.count(std::atoi(rid + 2))) << entry.path();
    }
}

// The shipped builds' skill lists that suit a match of the mode and difficulty.
std::set<std::vector<int>> shippedBuildsFor(int mode, int difficulty) {
    // Builds are told apart by their skill keys in file order, so two files with the same list
    // count as one.
    std::set<std::vector<int>> builds;
    for (const auto& entry : std::filesystem::directory_iterator(aiSpellBuildsFolder())) {
        tinyxml2::XMLDocument doc;
        EXPECT_EQ(doc.LoadFile(entry.path().c_str()), tinyxml2::XML_SUCCESS) << entry.path();
        GameProfile match;
        match.gameMode = mode;
        match.difficulty = difficulty;
        if (!isSpellBuildCompatible(doc.RootElement()->FirstChildElement("compatibility"), match))
            continue;
        GameProfile build;
        // Goes through the global manager, so the caller must hold a GameDataFolder while calling.
        EXPECT_TRUE(build.load(*tq::ResourceManager::global.load(), entry.path().string())) << entry.path();
        std::vector<int> keys;
        for (const SkillEntry& skill : build.players[1].skills)
            keys.push_back(skill.key);
        builds.insert(keys);
    }
    return builds;
}

// Two hundred seeds draw every build that suits a combat match of the difficulty, and nothing else.
TEST(SpellBuildDataTest, TheCombatBuildsByDifficulty) {
    tq::test::GameDataFolder data;
    for (int difficulty = 0; difficulty <= 2; ++difficulty) {
        std::set<std::vector<int>> drafts;
        // Far more seeds than builds are needed for each to turn up: with ten equally likely
        // candidates, one given build would be missed with a chance of 0.9 to the 200th, below one
        // in a billion.
        for (uint32_t seed = 0; seed < 200; ++seed) {
            GameProfile profile;
            profile.gameMode = 1;
            profile.difficulty = difficulty;
            tq::Random draws(seed);
            ASSERT_TRUE(pickAiSpellBuild(profile, draws)) << difficulty;
            std::vector<int> keys;
            for (const SkillEntry& skill : profile.players[1].skills)
                keys.push_back(skill.key);
            drafts.insert(keys);
        }
        const std::set<std::vector<int>> expected = shippedBuildsFor(1, difficulty);
        // With a single suitable build the comparison below would say nothing about drawing among
        // several.
        EXPECT_GT(expected.size(), 1u) << difficulty;
        EXPECT_EQ(drafts, expected) << difficulty;
    }
}

// Whatever the mode and the difficulty, the builds that suit the match together hold every skill a
// draft can hold, and nothing else: the computer may meet a player with any of them.
TEST(SpellBuildDataTest, TheBuildsOfEachModeAndDifficultyDrawOnEverySkill) {
    tq::test::GameDataFolder data;
    std::set<int> drafted;
    tinyxml2::XMLDocument recipes;
    ASSERT_EQ(recipes.LoadFile("data/player/quorvy.xml"), tinyxml2::XML_SUCCESS);
    // The element name is spelled as the data file has it; any other spelling would match nothing
    // and leave the set empty.
    for (const tinyxml2::XMLElement* r = recipes.RootElement()->FirstChildElement("recipie"); r;
         r = r->NextSiblingElement("recipie")) {
        const std::string category = r->Attribute("category") ? r->Attribute("category") : "";
        // Recipes of other categories do not yield a skill for a draft, so their results are left
        // out.
        if (category == "Elemental" || category == "Spell" || category == "Enchant" || category == "Buff")
            drafted.insert(r->IntAttribute("result"));
    }
    for (int mode = 1; mode <= 5; ++mode) {
        for (int difficulty = 0; difficulty <= 2; ++difficulty) {
            std::set<int> held;
            for (const std::vector<int>& keys : shippedBuildsFor(mode, difficulty)) {
                EXPECT_LE(keys.size(), 12u) << "a build holds more than a draft's slots";
                held.insert(keys.begin(), keys.end());
            }
            // Set equality works both ways: it fails for a draftable skill that no suitable build
            // holds and for a held key that no recipe yields.
            EXPECT_EQ(held, drafted) << "mode " << mode << ", difficulty " << difficulty;
        }
    }
}

} // namespace
