#include "game/app/solum_app.h"

#include "engine/input/input_action_dispatcher.h"
#include "game/app/main_window.h"
#include "game/app/system_provider_win32.h"
#include "game/match/game_module.h"
#include "engine/core/game_clock.h"
#include "engine/platform/win32_window.h"
#include "engine/render/transform_state.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The application's key actions on a provider started with the game's data, delivered as the
// frame loop delivers them.
class SolumAppTest : public testing::Test {
protected:
    void SetUp() override {
        provider_.startUp(nullptr);
        app_.bindKeyActions();
    }
    void TearDown() override {
        GameModule::instance().profile = nullptr;
        provider_.shutDown();
    }
    void fire(const std::string& action) {
        provider_.actionDispatcher.post(tq::hashString(action));
        provider_.actionDispatcher.dispatch();
    }

    tq::test::WorkingDirectory cwd_{tq::test::sourceDir()};
    SystemProviderWin32 provider_;
    SolumApp app_{provider_};
};

TEST_F(SolumAppTest, GameLoadActionsNameTheTestMatch) {
    ASSERT_NE(provider_.stringTable, nullptr);
    for (int n = 0; n < 10; ++n) {
        fire("GameLoad" + std::to_string(n));
        EXPECT_EQ(provider_.stringTable->lookup("gameToLoad"), "data/game" + std::to_string(n) + ".xml");
    }
    fire("GameLoad7");
    EXPECT_EQ(provider_.stringTable->lookup("gameToLoad"), "data/game7.xml");
}

TEST_F(SolumAppTest, TestActionsAssignVirtualMiceInTurn) {
    const struct {
        const char* action;
        uint32_t assigned;
    } steps[] = {
        {"Test3", 1},
        // 0 is below the one mouse assigned so far.
        {"Test0", 1},
        {"Test1", 2},
        {"Test1", 2},
        {"Test15", 3},
    };
    for (const auto& step : steps) {
        fire(step.action);
        EXPECT_EQ(app_.assignedVirtualMice(), step.assigned) << step.action;
    }
}

TEST_F(SolumAppTest, TestActionsWaitWhileAnOrdinaryMatchRuns) {
    GameProfile match;
    GameModule::instance().profile = &match;
    fire("Test2");
    EXPECT_EQ(app_.assignedVirtualMice(), 0u);
    match.fromGameToLoad = true;
    fire("Test2");
    EXPECT_EQ(app_.assignedVirtualMice(), 1u);
}

TEST_F(SolumAppTest, SizeChangesReachTheGameThreadExceptMinimising) {
    MainWindow window;
    app_.attachWindow(window);
    app_.hookWindowResize();
    std::vector<std::pair<int32_t, int32_t>> posted;
    tq::Subscription watch = provider_.messageBus.subscribe("WindowResize", [&](const tq::Message& message) {
        int32_t size[2];
        std::memcpy(size, message.payload, sizeof size);
        posted.emplace_back(size[0], size[1]);
        EXPECT_EQ(message.size, tq::Message::kPayloadCapacity);
        return true;
    });
    tq::test::LogCapture capture;
    const auto size = [&](tq::SizeKind kind, int width, int height) {
        EXPECT_EQ(app_.windowProc(1, tq::WindowMessage::Size, static_cast<tq::WParam>(kind),
                                  tq::packPoint(width, height)),
                  1);
    };
    size(tq::SizeKind::Minimized, 0, 0);
    size(tq::SizeKind::Restored, 640, 360);
    size(tq::SizeKind::Maximized, 1280, 720);
    EXPECT_EQ(capture.take(),
              "\nWindow minimized\nWindow size: 640x360\nWindow maximized\nWindow size: 1280x720");
    provider_.messageBus.pump();
    EXPECT_EQ(posted, (std::vector<std::pair<int32_t, int32_t>>{{640, 360}, {1280, 720}}));
    // The last size became the window's client size and the render size.
    EXPECT_EQ(window.clientWidth(), 1280u);
    EXPECT_EQ(window.clientHeight(), 720u);
    EXPECT_FLOAT_EQ(provider_.renderWidth, 1280.0f);
    EXPECT_FLOAT_EQ(provider_.renderHeight, 720.0f);
}

// The window thread reports sizes and finally closes the window while the game thread runs its
// frames (here only the bus's pump): every size arrives, in order, and the loop ends on the quit.
class SolumAppThreadsTest : public SolumAppTest {};

TEST_F(SolumAppThreadsTest, WindowThreadHandsSizesAndTheQuitToTheGameThread) {
    MainWindow window;
    app_.attachWindow(window);
    app_.hookWindowResize();
    std::vector<int32_t> widths;
    tq::Subscription watch = provider_.messageBus.subscribe("WindowResize", [&](const tq::Message& message) {
        int32_t width = 0;
        std::memcpy(&width, message.payload, sizeof width);
        widths.push_back(width);
        return true;
    });
    constexpr int32_t kSizes = 300;
    tq::test::LogCapture capture;
    std::thread windowThread([&] {
        for (int32_t width = 1; width <= kSizes; ++width)
            app_.windowProc(1, tq::WindowMessage::Size, static_cast<tq::WParam>(tq::SizeKind::Restored),
                            tq::packPoint(width, 10));
        window.requestQuit();
    });
    while (!window.quitRequested())
        provider_.messageBus.pump();
    windowThread.join();
    provider_.messageBus.pump();
    ASSERT_EQ(widths.size(), static_cast<size_t>(kSizes));
    for (int32_t i = 0; i < kSizes; ++i)
        ASSERT_EQ(widths[static_cast<size_t>(i)], i + 1);
    EXPECT_EQ(window.clientWidth(), static_cast<uint32_t>(kSizes));
}

TEST_F(SolumAppTest, VirtualMouseAssignmentsAreLogged) {
    tq::test::LogCapture capture;
    fire("Test3");
    fire("Test0");
    fire("Test1");
    // Mice the feed has not listed are named "Default".
    EXPECT_EQ(capture.take(),
              "\nVirtual Mouse 0 assigned to: Default\nVirtual Mouse 1 assigned to: Default");
}

// The application's transform state, on a real context: the frame's count and times reach the
// uniform buffer every frame.
class SolumAppGlTest : public tq::test::GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        setenv("ALSOFT_DRIVERS", "null", 0);
    }

    tq::test::WorkingDirectory cwd_{tq::test::sourceDir()};
    SystemProviderWin32 provider_;
    SolumApp app_{provider_};
};

TEST_F(SolumAppGlTest, FrameValuesReachTheTransformState) {
    // The frame is drawn into a window, whose context the test thread holds.
    tq::Win32Window window;
    ASSERT_EQ(window.create(64, 48, 0), 0);
    provider_.startUp(nullptr);
    app_.loadTransformState();
    tq::TransformState* state = app_.transformState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->bindingIndex(), 0u);
    tq::GameClock& clock = tq::GameClock::instance();
    for (int frame = 0; frame < 3; ++frame) {
        clock.tick();
        app_.render();
    }
    struct {
        uint32_t frameCount;
        float frameTime;
        float clockTime;
    } uploaded{};
    glGetNamedBufferSubData(state->buffer(), offsetof(tq::TransformBlock, frameCount), sizeof uploaded, &uploaded);
    EXPECT_EQ(uploaded.frameCount, static_cast<uint32_t>(clock.frameCount));
    EXPECT_FLOAT_EQ(uploaded.frameTime, static_cast<float>(clock.averageFrameTime));
    EXPECT_FLOAT_EQ(uploaded.clockTime, static_cast<float>(clock.channelTime(0)));
    provider_.shutDown();
}

// The X server's own mice, listed by the mouse feed, take the numbers that the "Test" actions
// swap: Test3 gives number 4 to the mouse numbered 1, Test0 is then ignored and Test1 swaps
// number 2 with itself.
TEST_F(SolumAppGlTest, TestActionsSwapTheNumbersOfTheListedMice) {
    provider_.startUp(nullptr);
    app_.bindKeyActions();
    ASSERT_GE(provider_.mouseFeed.enumerate(0), 2u);
    const auto numbers = [&] {
        std::vector<uint16_t> out;
        for (const tq::InputDeviceRecord& mouse : provider_.mouseFeed.devices.records())
            out.push_back(mouse.deviceNumber);
        return out;
    };
    const std::vector<uint16_t> listed = numbers();
    ASSERT_EQ(std::vector<uint16_t>(listed.begin(), listed.begin() + 2), (std::vector<uint16_t>{1, 2}));
    const std::string second = provider_.mouseFeed.deviceName(1);
    tq::test::LogCapture capture;
    for (const char* action : {"Test3", "Test0", "Test1"}) {
        provider_.actionDispatcher.post(tq::hashString(action));
        provider_.actionDispatcher.dispatch();
    }
    // No mouse carries number 1 after the first swap, so the first line names none.
    EXPECT_EQ(capture.take(),
              "\nVirtual Mouse 0 assigned to: Default\nVirtual Mouse 1 assigned to: " + second);
    const std::vector<uint16_t> swapped = numbers();
    EXPECT_EQ(std::vector<uint16_t>(swapped.begin(), swapped.begin() + 2), (std::vector<uint16_t>{4, 2}));
    EXPECT_EQ(app_.assignedVirtualMice(), 2u);
    provider_.shutDown();
}

} // namespace
