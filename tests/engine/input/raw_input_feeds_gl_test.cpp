/*
 * Sends fake X events through the XTEST extension to a real window and checks that they end up in
 * the input manager's table under the number of the device they came from. The window procedure
 * offers each message to both feeds, which write into the manager the window owns. Events pass
 * through the X server first, so the tests sync the driver's connection and then pump the window
 * until the record shows the wanted state. The second test adds a master pointer while the window
 * is open, swaps two mouse numbers and removes the master again.
 */
#include "engine/input/input_manager.h"
#include "engine/input/raw_input_keyboard_feed.h"
#include "engine/input/raw_input_mouse_feed.h"

#include "tests/engine/platform/window_gl_fixture.h"
#include "tests/engine/platform/x_input_driver.h"

#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>

#include <array>

namespace {

using tq::WindowMessage;

// The table ids of Key_A and Key_Leftclick.
constexpr int32_t kKeyA = 54;
constexpr int32_t kLeftClick = 43;

// The game's window procedure as far as input goes: every message goes to the mouse feed, then
// to the keyboard feed, and what either consumed gets no default processing.
class FeedWindow : public tq::Win32Window {
public:
    tq::LResult windowProc(tq::WindowHandle window, WindowMessage message, tq::WParam wparam,
                           tq::LParam lparam) override {
        // Adding the results, where || would stop at the first nonzero one, lets both feeds see a
        // message even if one consumes it.
        const tq::LResult consumed = mouse.handleWindowMessage(message, wparam, lparam, input) +
                                     keyboard.handleWindowMessage(message, wparam, lparam, input);
        return consumed ? 0 : Win32Window::windowProc(window, message, wparam, lparam);
    }

    tq::InputManager input;
    tq::RawInputKeyboardFeed keyboard;
    tq::RawInputMouseFeed mouse;
};

class RawInputFeedsGlTest : public tq::test::WindowGlFixture {
protected:
    void SetUp() override {
        WindowGlFixture::SetUp();
        // A fatal failure or a skip in the base only returns from its own SetUp(), so it has to be
        // asked for here before the window is made.
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_EQ(window_.create(320, 240, 0), 0);
        // Enumerating takes the window's handle, so the window must exist by now.
        ASSERT_GT(window_.keyboard.enumerate(window_.windowHandle()), 0u);
        ASSERT_GT(window_.mouse.enumerate(window_.windowHandle()), 0u);
        // The second test needs its mice kept apart: a click of one must leave the other's record
        // up.
        window_.mouse.singleMouse = false;
        window_.mouse.attachWindow(window_.windowHandle(), tq::CursorClip::Unclipped, tq::CursorTrap::Free);
    }

    int state(uint16_t device, int32_t key) { return window_.input.keyRecord(device, key)->state; }
    bool await(uint16_t device, int32_t key, int wanted) {
        // Waits until the server has handled the fake events, so that pumping starts with them
        // already on their way.
        XSync(driver_, False);
        return pumpUntil(window_, [&] { return state(device, key) == wanted; });
    }
    // The X device id serves as the raw input handle, which leads to the number the table uses.
    uint16_t mouseNumber(int id) { return window_.mouse.devices.numberOf(static_cast<tq::RawInputHandle>(id)); }
    uint16_t keyboardNumber(int id) { return window_.keyboard.devices.numberOf(static_cast<tq::RawInputHandle>(id)); }

    void click(int button, bool press) { XTestFakeButtonEvent(driver_, static_cast<unsigned>(button), press, CurrentTime); }

    FeedWindow window_;
};

TEST_F(RawInputFeedsGlTest, KeysClicksAndMotionReachTheTableFromTheirDevice) {
    const uint16_t keyboard = keyboardNumber(tq::test::inputDeviceId(driver_, "Virtual core XTEST keyboard"));
    const uint16_t mouse = mouseNumber(tq::test::inputDeviceId(driver_, "Virtual core XTEST pointer"));
    ASSERT_GE(keyboard, tq::kDeviceKeyboard);
    ASSERT_GE(mouse, tq::kDeviceMouse);
    // Keycodes depend on the server's keyboard mapping, so the code for "a" is looked up.
    const unsigned a = XKeysymToKeycode(driver_, 'a');

    XTestFakeKeyEvent(driver_, a, True, CurrentTime);
    // The press has to be seen before the release is sent; otherwise both could be handled in one
    // go and the Down state would pass unnoticed.
    ASSERT_TRUE(await(keyboard, kKeyA, tq::kStateDown));
    XTestFakeKeyEvent(driver_, a, False, CurrentTime);
    ASSERT_TRUE(await(keyboard, kKeyA, tq::kStateUp));

    click(1, true);
    ASSERT_TRUE(await(mouse, kLeftClick, tq::kStateDown));
    click(1, false);
    ASSERT_TRUE(await(mouse, kLeftClick, tq::kStateUp));

    // Puts the pointer at a known place, so the motion of (5, -3) must end at (55, 57). The delta
    // expected below is that motion alone, without the warp.
    XWarpPointer(driver_, None, DefaultRootWindow(driver_), 0, 0, 0, 0, 50, 60);
    XTestFakeRelativeMotionEvent(driver_, 5, -3, CurrentTime);
    XSync(driver_, False);
    const tq::AxisRecord& cursor = *window_.input.axisRecord(mouse, tq::kKeyCursor);
    ASSERT_TRUE(pumpUntil(window_, [&] { return cursor.delta[0] != 0; }));
    EXPECT_EQ(cursor.delta, (std::array<float, 3>{5, -3, 0}));
    EXPECT_EQ(cursor.value, (std::array<float, 3>{55, 57, 0}));
}

TEST_F(RawInputFeedsGlTest, ASecondMasterPointerIsASecondMouse) {
    const size_t mice = window_.mouse.devices.size();
    const size_t keyboards = window_.keyboard.devices.size();
    const uint16_t first = mouseNumber(tq::test::inputDeviceId(driver_, "Virtual core XTEST pointer"));
    {
        // The master lives as long as this block, and its end is what takes the extra devices away
        // again.
        tq::test::SecondMaster master(driver_, "tq feeds probe");
        ASSERT_TRUE(master.made());
        XSync(driver_, False);
        ASSERT_TRUE(pumpUntil(window_, [&] { return window_.mouse.devices.size() == mice + 1; }));
        const uint16_t second = mouseNumber(master.xtestPointer());
        // Mouse numbers start at 1 without gaps, so the newcomer gets the old count plus one.
        EXPECT_EQ(second, mice + 1);
        EXPECT_EQ(window_.keyboard.devices.size(), keyboards + 1);
        const uint16_t secondKeyboard = keyboardNumber(master.xtestKeyboard());

        // From here the fake clicks and keys must show up under the second master's devices, and
        // the first mouse's record must stay up.
        master.drive(true);
        click(1, true);
        ASSERT_TRUE(await(second, kLeftClick, tq::kStateDown));
        EXPECT_EQ(state(first, kLeftClick), tq::kStateUp);
        const unsigned a = XKeysymToKeycode(driver_, 'a');
        XTestFakeKeyEvent(driver_, a, True, CurrentTime);
        ASSERT_TRUE(await(secondKeyboard, kKeyA, tq::kStateDown));
        XTestFakeKeyEvent(driver_, a, False, CurrentTime);
        click(1, false);
        ASSERT_TRUE(await(second, kLeftClick, tq::kStateUp));

        // The second player's mouse takes number 1 by a swap, and the first mouse takes its number.
        window_.mouse.swapPlayerSlots(first, second);
        // Button 3 lands in key 44, which no earlier step has touched, so a Down state there can
        // only come from this click. It is still sent by the second master but now arrives under
        // the first number.
        click(3, true);
        ASSERT_TRUE(await(first, 44, tq::kStateDown));
        click(3, false);
        ASSERT_TRUE(await(first, 44, tq::kStateUp));
        EXPECT_EQ(mouseNumber(tq::test::inputDeviceId(driver_, "Virtual core XTEST pointer")), second);
    }
    XSync(driver_, False);
    // The removal also reaches the window as a message, so the count falls only while pumping.
    ASSERT_TRUE(pumpUntil(window_, [&] { return window_.mouse.devices.size() == mice; }));
    EXPECT_EQ(window_.keyboard.devices.size(), keyboards);
}

} // namespace
