#include "game/match/game_module.h"

#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_pointer.h"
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

// The match's load and start run on a loader thread while the game thread's interface moves both
// players' pointers: the start leaves the pointers alone, and the begin takes them on the game thread.
TEST_F(GameModuleThreadsTest, AStartLeavesThePointersToTheGameThread) {
    tq::UIManager ui;
    tq::UIPointer pointers[2];
    for (int slot = 0; slot < 2; ++slot)
        ui.setPointer(&pointers[slot], slot, true);
    harness.context().ui = &ui;
    ASSERT_TRUE(harness.readProfile(profileFile(matchBody())));
    GameModule& match = harness.match();
    std::atomic<bool> started{false};
    std::thread loader([&] {
        EXPECT_TRUE(match.load());
        EXPECT_TRUE(match.start(harness.profile));
        started = true;
    });
    for (int moves = 0; !started || moves < 100; ++moves) {
        for (tq::UIPointer& pointer : pointers) {
            ui.setPointerPosition(&pointer, static_cast<float>(moves % 10) / 10, 0.5f);
            pointer.hoverTarget = nullptr;
            pointer.enabled = true;
        }
    }
    loader.join();
    ASSERT_TRUE(match.beginMatch());
    EXPECT_EQ(match.player(1)->pointer, &pointers[0]);
    EXPECT_EQ(match.player(2)->pointer, &pointers[1]);
    harness.unload();
    harness.context().ui = nullptr;
}

} // namespace
