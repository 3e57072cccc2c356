#include "game/match/game_module.h"

#include "game/player/achievements_control.h"
#include "game/rules/elemental.h"
#include "tests/game/match/harness_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Ids = std::vector<int32_t>;

// Who plays the two sides of the combat test match.
enum class Sides { HumanAgainstComputer, TwoComputers, TwoLocalHumans };

// A match with achievements at work: the current profile is the rig's.
struct AchievementsMatch {
    tq::test::MatchHarness harness;
    tq::test::MatchAchievements achievements{harness};

    PlayerProfile& profile() { return achievements.rig.profile(); }

    Elemental& create(int side) {
        Elemental* made = harness.match().world().createElemental(1, 1, false, 0, harness.match().player(side), false);
        EXPECT_NE(made, nullptr);
        return *made;
    }

    void createUnits(int side, int count) {
        for (int i = 0; i < count; ++i)
            create(side);
    }

    void kill(Elemental& unit) {
        harness.match().world().kill(unit, {});
    }

    Elemental& firstUnit(int side) { return *harness.match().player(side)->units().front(); }
};

// The combat test match, begun with the sides played as asked.
class GameModuleAchievementsTest : public tq::test::HarnessFixture {
protected:
    void begin(AchievementsMatch& match, Sides sides) {
        std::string players = kTwoPlayers;
        if (sides != Sides::TwoLocalHumans)
            playedByTheComputer(players, 2);
        if (sides == Sides::TwoComputers)
            playedByTheComputer(players, 1);
        const std::string body = matchBody("data/gamemodes/combat.xml", "<board>data/boards/b3.xml</board>",
                                           "<map>data/maps/combat.xml</map>", players);
        ASSERT_TRUE(match.harness.load(profileFile(body), 5));
        ASSERT_TRUE(match.harness.begin());
    }

    // A side is the computer's when it names a brain.
    static void playedByTheComputer(std::string& players, int side) {
        const std::string id = "<player id=\"" + std::to_string(side) + "\" towerhp=\"5\"";
        players.replace(players.find(id + ">"), id.size() + 1, id + " ai=\"true\"><aibrain>brain.xml</aibrain>");
    }

    tq::test::LogCapture capture;
};

// Only the lone human of a match against the computer counts: its units and the kills of the
// computer's units, in the profile, and its hundredth unit of the match.
TEST_F(GameModuleAchievementsTest, TheLoneHumanCounts) {
    const struct {
        Sides sides;
        Ids unlocked;
        uint32_t created, killed;
    } cases[] = {
        {Sides::HumanAgainstComputer, {19}, 101, 1},
        {Sides::TwoComputers, {}, 0, 0},
        {Sides::TwoLocalHumans, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.sides));
        AchievementsMatch match;
        begin(match, c.sides);
        match.createUnits(2, 100);
        match.createUnits(1, 99);
        EXPECT_TRUE(match.profile().achievements.empty());
        match.createUnits(1, 2);
        match.kill(match.firstUnit(2));
        match.kill(match.firstUnit(1));
        EXPECT_EQ(match.profile().achievements, c.unlocked);
        EXPECT_EQ(match.profile().elementalsCreated, c.created);
        EXPECT_EQ(match.profile().elementalsKilled, c.killed);
    }
}

// The profile's counts unlock at 500, 1500 and 5000, units created and units killed alike.
TEST_F(GameModuleAchievementsTest, ProfileCountsUnlockAtTheirSteps) {
    AchievementsMatch match;
    begin(match, Sides::HumanAgainstComputer);
    PlayerProfile& profile = match.profile();
    profile.elementalsCreated = 499;
    profile.elementalsKilled = 1499;
    match.create(1);
    EXPECT_EQ(profile.achievements, Ids{20});
    match.kill(match.create(2));
    EXPECT_EQ(profile.achievements, (Ids{20, 24}));
    match.kill(match.create(1));
    EXPECT_EQ(profile.elementalsCreated, 501u);
    EXPECT_EQ(profile.elementalsKilled, 1500u);
    profile.elementalsCreated = 4999;
    match.create(1);
    EXPECT_EQ(profile.achievements, (Ids{20, 24, 22}));
}

// From the match to the player: the hundredth unit shows its popup on the front end's clock and
// reaches the stats file, which the store confirms at its callback run.
TEST_F(GameModuleAchievementsTest, AnUnlockReachesThePopupAndTheStatsFile) {
    AchievementsMatch match;
    begin(match, Sides::HumanAgainstComputer);
    match.createUnits(1, 100);
    EXPECT_EQ(match.profile().achievements, Ids{19});
    tq::test::AchievementsRig& rig = match.achievements.rig;
    match.harness.frame();
    EXPECT_EQ(rig.view->take(), (std::vector<std::string>{"show", "sound 0.4"}));
    EXPECT_NE(rig.statsText().find("<achievement name=\"ElementalsCreate100\"/>"), std::string::npos);
    capture.take();
    rig.store.runCallbacks();
    EXPECT_NE(capture.take().find("\nStored Achievement for Steam"), std::string::npos);
    for (int f = 0; f < 4 * 60 + 2; ++f)
        match.harness.frame();
    EXPECT_EQ(rig.view->take(), std::vector<std::string>{"hide"});
}

} // namespace
