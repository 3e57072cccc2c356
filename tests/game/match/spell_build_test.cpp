#include "game/match/spell_build.h"

#include "engine/core/random.h"
#include "tests/game/match/data_folder_fixture.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

namespace {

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
        write("data/ai/spellbuilds/" + name,
              "<gameprofile>" + compatibility + "<player id=\"2\"><skill tier=\"" + std::to_string(key / 100) +
                  "\" number=\"" + std::to_string(key % 100) + "\"/></player></gameprofile>");
    }

    int pickedKey(uint32_t seed) {
        tq::seedRandom(seed);
        GameProfile profile;
        profile.gameMode = 1;
        if (!pickAiSpellBuild(profile))
            return 0;
        return profile.players[1].skills.empty() ? -1 : profile.players[1].skills.front().key;
    }
};

TEST_F(SpellBuildPickTest, DrawsAmongCompatibleFilesOnly) {
    build("a.xml", "<compatibility><gamemodes include=\"1\"/></compatibility>", 101);
    build("b.xml", "<compatibility><gamemodes include=\"1,4\"/></compatibility>", 102);
    build("c.xml", "<compatibility><gamemodes include=\"2\"/></compatibility>", 103);
    build("d.xml", "", 104);
    build("e.xml", "<compatibility><geffects include=\"\"/></compatibility>", 201);
    write("data/ai/spellbuilds/f.xml", "not xml");
    write("data/ai/spellbuilds/sub/g.xml", "<gameprofile><compatibility/></gameprofile>");
    std::map<int, int> picks;
    for (uint32_t seed = 0; seed < 200; ++seed)
        ++picks[pickedKey(seed)];
    EXPECT_EQ(picks.size(), 2u);
    EXPECT_GT(picks[101], 60);
    EXPECT_GT(picks[102], 60);
    EXPECT_EQ(pickedKey(5), pickedKey(5));

    // Nothing compatible: the profile stays as it was.
    GameProfile profile;
    profile.gameMode = 3;
    profile.players[1].skills = {{301, false, 0}};
    EXPECT_FALSE(pickAiSpellBuild(profile));
    EXPECT_EQ(profile.players[1].skills.front().key, 301);
}

TEST(SpellBuildDataTest, TheBasicCombatBuildLoads) {
    tq::test::GameDataFolder data;
    GameProfile profile;
    profile.gameMode = 1;
    ASSERT_TRUE(pickAiSpellBuild(profile));
    ASSERT_EQ(profile.players[1].skills.size(), 4u);
    EXPECT_EQ(profile.players[1].skills[3].key, 104);
    EXPECT_TRUE(profile.players[0].skills.empty());
}

} // namespace
