// The campaign's first match, "01 - Tutorial.xml", played through the harness: side 1 sends a unit
// of each of its four skills in turn every two seconds against the file's computer side, and wins
// in under three minutes of match time whatever the seed, ending alike when played twice; a player
// who waits sees no unit come before the stage's start panels have all been shown.
#include "game/rules/game_player.h"
#include "game/rules/game_tutorial.h"
#include "game/rules/skill.h"
#include "game/rules/tutorial_stages.h"
#include "tests/support/match_harness.h"
#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <vector>

namespace tq::test {
namespace {

constexpr const char* kFirstTutorial = "data/bralls/campaign/01 - Tutorial.xml";
constexpr int kThreeMinutes = 3 * 60 * 60;
constexpr int kEveryTwoSeconds = 120;

// Side 1's four tier-1 units (air, water, fire, earth) in turn, every two seconds.
std::vector<ScriptedCast> fourUnitsInTurn() {
    std::vector<ScriptedCast> script;
    for (int frame = 0, n = 0; frame < kThreeMinutes; frame += kEveryTwoSeconds, ++n)
        script.push_back({.frame = frame, .side = 1, .key = 101 + n % 4});
    return script;
}

HarnessReport play(uint32_t seed) {
    MatchHarness harness;
    if (!harness.load(kFirstTutorial, seed) || !harness.begin())
        return {};
    EXPECT_NE(dynamic_cast<GameTutorial*>(harness.match().gameMode.get()), nullptr);
    HarnessReport report = harness.run(kThreeMinutes, fourUnitsInTurn());
    harness.unload();
    return report;
}

TEST(FirstTutorialTest, SideOneWinsInUnderThreeMinutesForEverySeed) {
    const WorkingDirectory cwd(sourceDir());
    for (uint32_t seed = 0; seed < 10; ++seed) {
        const HarnessReport report = play(seed);
        ASSERT_TRUE(report.ended) << "seed " << seed;
        EXPECT_EQ(report.result, MatchResult::Side1Won) << "seed " << seed;
        EXPECT_LT(report.endFrame, kThreeMinutes) << "seed " << seed;
    }
}

// The stage's panels on the towers and the skills show at 3, 4 and 5 s unless a unit of either side
// comes first, which hides them for good; the player's skills fill only after the last of them.
TEST(FirstTutorialTest, NoUnitComesBeforeTheStartPanelsHaveShown) {
    constexpr int kLastPanel = 5 * 60;
    constexpr int kSkillsReadBy = 9 * 60;
    const WorkingDirectory cwd(sourceDir());
    for (uint32_t seed = 0; seed < 3; ++seed) {
        MatchHarness harness;
        ASSERT_TRUE(harness.load(kFirstTutorial, seed) && harness.begin());
        GamePlayer& player = *harness.match().player(1);
        int firstUnit = -1, firstReady = -1;
        for (int frame = 0; frame < kSkillsReadBy && firstUnit < 0; ++frame) {
            harness.frame();
            if (!player.units().empty() || !harness.match().player(2)->units().empty())
                firstUnit = frame;
            if (firstReady < 0 && player.skills[0]->charge >= 1.0f)
                firstReady = frame;
        }
        EXPECT_TRUE(firstUnit < 0 || firstUnit > kLastPanel) << "seed " << seed << ": a unit at frame " << firstUnit;
        EXPECT_GT(firstReady, kLastPanel) << "seed " << seed;
        EXPECT_GE(firstReady, 0) << "seed " << seed << ": the first skill fills within nine seconds";
        harness.unload();
    }
}

TEST(FirstTutorialTest, PlaysAlikeTwiceInOneProcess) {
    const WorkingDirectory cwd(sourceDir());
    const HarnessReport first = play(4);
    const HarnessReport second = play(4);
    ASSERT_TRUE(first.ended);
    EXPECT_EQ(first.endFrame, second.endFrame);
    EXPECT_EQ(first, second);
}

} // namespace
} // namespace tq::test
