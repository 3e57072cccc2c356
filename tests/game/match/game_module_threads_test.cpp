#include "game/match/game_module.h"

#include "tests/game/match/harness_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class GameModuleThreadsTest : public tq::test::HarnessFixture {};

// The start finishes on a loader thread while the game thread hears the world's area arrive, in
// either order: whichever completes the pair posts Ready, exactly once per start.
TEST_F(GameModuleThreadsTest, EachStartPostsOneReadyWhicheverThreadCompletesIt) {
    ASSERT_TRUE(harness.readProfile(profileFile(matchBody())));
    GameModule& match = harness.match();
    ASSERT_TRUE(match.load());
    int readies = 0;
    tq::Subscription counting = harness.bus.subscribe("GameModule_Ready", [&](const tq::Message&) {
        ++readies;
        return true;
    });
    for (int round = 1; round <= 1000; ++round) {
        std::atomic<bool> started{false};
        std::thread loader([&] {
            EXPECT_TRUE(match.start(harness.profile));
            started = true;
        });
        // The world reports its area until the match is ready, as a worker finishing at any
        // moment of the start would.
        int pumpsAfterStart = 0;
        while (readies < round && pumpsAfterStart < 1000) {
            if (started)
                ++pumpsAfterStart;
            harness.bus.enqueue(tq::Message("WM_AreaLoaded"));
            harness.bus.pump();
        }
        loader.join();
        harness.bus.pump();
        harness.bus.pump();
        ASSERT_EQ(readies, round);
    }
}

} // namespace
