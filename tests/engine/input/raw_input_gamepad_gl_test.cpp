/*
 * Carries gamepad reports through a real window, from a node in a temporary hidraw folder to the
 * key rows of the input manager. The fixture opens a window, writes and describes one node, and
 * enumerates it with the window's handle, so the window and the node have to exist before
 * enumeration. The tests then write to the node or delete it and run the window's message loop
 * until the key record or the pad list shows the effect.
 */
#include "engine/input/input_manager.h"
#include "engine/input/raw_input_gamepad.h"
#include "engine/platform/hidraw_input.h"

#include "tests/engine/platform/fake_hidraw_calls.h"
#include "tests/engine/platform/hid_pad_fixtures.h"
#include "tests/engine/platform/window_gl_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using tq::WindowMessage;

constexpr uint16_t kGamepad0 = 33;
constexpr int32_t kSquare = 15;

// The game's window procedure as far as gamepads go, over a hidraw folder the test plays.
class PadWindow : public tq::Win32Window {
public:
    tq::LResult windowProc(tq::WindowHandle window, WindowMessage message, tq::WParam wparam,
                           tq::LParam lparam) override {
        // A non-zero result means the feed took the message; the base procedure handles the rest.
        const tq::LResult consumed = gamepads.handleWindowMessage(message, wparam, lparam, input);
        return consumed ? 0 : Win32Window::windowProc(window, message, wparam, lparam);
    }

    tq::test::TempDir folder;
    tq::test::FakeHidrawCalls calls;
    // Members are built in declaration order: hid takes calls and the folder's path, and gamepads
    // takes hid. Moving one of them up would pass on an object that is not constructed yet.
    tq::HidrawInput hid{calls, folder.path().string()};
    tq::InputManager input;
    tq::RawInputGamepad gamepads{hid};
};

class RawInputGamepadGlTest : public tq::test::WindowGlFixture {
protected:
    void SetUp() override {
        WindowGlFixture::SetUp();
        // A fatal failure or a skip in the base SetUp returns from that function alone, so it has
        // to be tested here before the window is created.
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_EQ(window_.create(320, 240, 0), 0);
        node_ = window_.folder.write("hidraw0", "");
        window_.calls.describe(node_, {tq::test::kDualShock4Product, tq::test::kDualShock4});
        ASSERT_EQ(window_.gamepads.enumerate(window_.windowHandle()), 1u);
    }
    int square() { return window_.input.keyRecord(kGamepad0, kSquare)->state; }

    PadWindow window_;
    std::string node_;
};

TEST_F(RawInputGamepadGlTest, AReportOnTheNodeReachesTheFirstPadsRowThroughTheWindow) {
    ASSERT_TRUE(window_.calls.send(node_, tq::test::dualShock4Report({.buttons = 1})));
    ASSERT_TRUE(pumpUntil(window_, [&] { return square() == tq::kStateDown; }));
    ASSERT_TRUE(window_.calls.send(node_, tq::test::dualShock4Report({})));
    ASSERT_TRUE(pumpUntil(window_, [&] { return square() == tq::kStateUp; }));
}

// The window thread waits in the display; a report written meanwhile ends the wait.
TEST_F(RawInputGamepadGlTest, AReportEndsTheWindowsWaitForMessages) {
    ASSERT_TRUE(pumpUntil(window_, [] { return true; }));
    std::mutex mutex;
    std::condition_variable pressed;
    bool done = false;
    std::thread writer([&] {
        EXPECT_TRUE(window_.calls.send(node_, tq::test::dualShock4Report({.buttons = 1})));
        std::unique_lock lock(mutex);
        // Should the report never arrive, the quit request ends the loop below.
        if (!pressed.wait_for(lock, std::chrono::seconds(10), [&] { return done; }))
            window_.requestQuit();
    });
    tq::WindowMsg msg;
    // The key is checked before getMessage can block. The loop ends on the pressed key, or when
    // the quit request makes getMessage return false.
    while (square() != tq::kStateDown && window_.getMessage(msg))
        window_.dispatchMessage(msg);
    {
        std::lock_guard lock(mutex);
        // Set under the mutex the writer waits with, so the writer cannot miss the change between
        // testing done and going to sleep.
        done = true;
    }
    pressed.notify_all();
    writer.join();
    // Tells the two ways out of the loop apart: after a quit request the key is still not down.
    EXPECT_EQ(square(), tq::kStateDown);
}

// Unplugging removes the node from the folder; the window hears of it and the pad goes.
TEST_F(RawInputGamepadGlTest, ANodeDeletedFromTheFolderRemovesThePad) {
    std::filesystem::remove(node_);
    ASSERT_TRUE(pumpUntil(window_, [&] { return window_.gamepads.size() == 0; }));
}

} // namespace
