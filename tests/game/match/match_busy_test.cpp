#include "game/match/game_module.h"

#include "tests/game/match/harness_fixture.h"

#include <gtest/gtest.h>

namespace {

// Three simulated minutes of a busy match on five lanes with towers that do not fall, each side
// making a unit every 25 frames (about 50 on the board): the dead, the effects and the transient
// visuals never pile up (and the leak checker finds nothing left at the end).
TEST(MatchBusyTest, ABusyMatchKeepsItsListsBounded) {
    tq::test::WorkingDirectory cwd{tq::test::sourceDir()};
    tq::test::MatchHarness harness;
    ASSERT_TRUE(harness.load("data/bralls/test/busy.xml", 7));
    ASSERT_TRUE(harness.begin());
    GameModule& match = harness.match();
    size_t peakUnits = 0;
    for (int frame = 0; frame < 3 * 60 * 60; ++frame) {
        if (frame % 25 == 0)
            for (int side = 1; side <= 2; ++side)
                match.world().createElemental(1, 1 + (frame / 25 + side) % 4, false, 0, match.player(side), false);
        harness.frame();
        peakUnits = std::max(peakUnits, match.player(1)->units().size() + match.player(2)->units().size());
        ASSERT_LE(match.world().deadUnits().size(), 60u) << frame;
        ASSERT_LE(match.world().effects().size(), 8u) << frame;
        ASSERT_LE(match.world().transientFX().size(), 40u) << frame;
    }
    EXPECT_GT(peakUnits, 30u);
    EXPECT_TRUE(match.inProgress);
}

} // namespace
