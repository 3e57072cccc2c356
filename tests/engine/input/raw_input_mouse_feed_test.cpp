/*
 * Drives a RawInputMouseFeed with made-up window messages and checks what reaches the input
 * manager. Tests plug mice and place the cursor in a fake system, pass reports through feed() and
 * other messages through send(), then read axes, keys, fired actions or what the system recorded.
 * State carries over within a test: held buttons, wheel totals and mouse numbers stay until a
 * later message changes them, and fired() hands over only the actions since its last call. Mouse
 * numbers start at 1 but rows at Mouse0, and the client area is 640 by 480 with its corner at
 * screen position 100, 50 unless a test resizes it.
 */
#include "engine/input/raw_input_mouse_feed.h"

#include "tests/engine/input/feed_script.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace {

using tq::RawDeviceKind;
using tq::WindowMessage;
using tq::test::Actions;
using tq::test::carrying;
using tq::test::deviceArrival;
using tq::test::deviceRemoval;
using tq::test::kMouse0;
using tq::test::mouseReport;

constexpr tq::WindowHandle kWindow = 7;
// No test plugs this handle in, so its reports fall back to the default device, Mouse0, even when
// singleMouse is off.
constexpr tq::RawInputHandle kUnlisted = 99;
using Floats = std::array<float, 3>;

class RawInputMouseFeedTest : public tq::test::FeedScript {
protected:
    // Returns the feed's own answer: 1 for a report it used, 0 for one it dropped, such as a wheel
    // turn outside the bounds, and for device changes.
    tq::LResult feed(const tq::RawInput& raw) {
        return mouse.handleWindowMessage(WindowMessage::Input, 0, carrying(raw), manager);
    }
    tq::LResult send(WindowMessage message, tq::WParam wparam = 0) {
        return mouse.handleWindowMessage(message, wparam, 0, manager);
    }
    // Keeps the order of the records, so a test sees which mouse holds which number and not only
    // which numbers are in use.
    std::vector<uint16_t> numbers() {
        std::vector<uint16_t> out;
        for (const tq::InputDeviceRecord& record : mouse.devices.records())
            out.push_back(record.deviceNumber);
        return out;
    }
    // Plugs mice with handles 10, 11, ... and lists them.
    void plugMice(int count) {
        for (int i = 0; i < count; ++i)
            system.plug(static_cast<tq::RawInputHandle>(10 + i), RawDeviceKind::Mouse, "Mouse " + std::to_string(i));
        // Listing numbers the mice in plug order and registers again, now with the window and with
        // a request for notice of device changes.
        mouse.enumerate(kWindow);
    }

    // Base class members are built first, so system already exists when the feed registers with it
    // in its constructor.
    tq::RawInputMouseFeed mouse{system};
};

TEST_F(RawInputMouseFeedTest, ConstructionRegistersMiceAndLeavesTheCursorFree) {
    ASSERT_EQ(system.registrations.size(), 1u);
    EXPECT_EQ(system.registrations[0].kind, RawDeviceKind::Mouse);
    // No window is known during construction, so the first registration names none.
    EXPECT_EQ(system.registrations[0].window, 0u);
    EXPECT_EQ(mouse.defaultDevice, kMouse0);
    EXPECT_TRUE(mouse.singleMouse);
    EXPECT_FALSE(mouse.logReports);
    const tq::ClientRect bounds = mouse.bounds();
    EXPECT_EQ(bounds.left, 0);
    // Before a window is attached only right and bottom are unlimited. Left is 0, so a negative
    // position already counts as outside.
    EXPECT_EQ(bounds.right, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(bounds.bottom, std::numeric_limits<int32_t>::max());
    plugMice(1);
    EXPECT_EQ(system.registrations.back().flags, tq::kRawInputDeviceNotify);
}

TEST_F(RawInputMouseFeedTest, SingleMouseDecidesWhetherMiceShareRowOne) {
    plugMice(2);
    listen({{"Mouse0", "Cursor"}, {"Mouse1", "Cursor"}});
    feed(mouseReport(10, 1, 0));
    feed(mouseReport(11, 1, 0));
    // With singleMouse on, the handle is ignored: mouse 11 has number 2 but still reports on
    // Mouse0, and the Mouse1 binding stays silent.
    EXPECT_EQ(fired(), (Actions{"Mouse0.Cursor", "Mouse0.Cursor"}));
    mouse.singleMouse = false;
    feed(mouseReport(10, 1, 0));
    feed(mouseReport(11, 1, 0));
    feed(mouseReport(kUnlisted, 1, 0));
    // With singleMouse off the row is the number less one: handle 10 has number 1 and gives
    // Mouse0, handle 11 has number 2 and gives Mouse1. The unlisted handle goes to the default
    // device.
    EXPECT_EQ(fired(), (Actions{"Mouse0.Cursor", "Mouse1.Cursor", "Mouse0.Cursor"}));
}

TEST_F(RawInputMouseFeedTest, SixteenMiceAtMostAreNumberedAndNamed) {
    system.plug(30, RawDeviceKind::Mouse);  // no product name: named by its path
    // Handle 30 was plugged first and takes number 1, so handles 10 to 24 get numbers 2 to 16 and
    // handle 25 is left without one.
    plugMice(16);
    EXPECT_EQ(mouse.devices.size(), 16u);
    EXPECT_EQ(numbers().back(), 16);
    EXPECT_EQ(mouse.deviceName(0), "\\\\?\\HID#30");
    EXPECT_EQ(mouse.deviceName(1), "Mouse 0");
    // Index 15 is the last numbered mouse. Index 16 lies past the records and gives the default
    // name.
    EXPECT_EQ(mouse.deviceName(16), "Default");
    // The seventeenth reports on the default device.
    mouse.singleMouse = false;
    listen({{"Mouse0", "Leftclick"}});
    feed(mouseReport(25, 0, 0, tq::kRawMouseLeftDown));
    EXPECT_EQ(fired(), Actions{"Mouse0.Leftclick"});
}

TEST_F(RawInputMouseFeedTest, SwappingPlayerSlotsMovesNumbers) {
    plugMice(3);
    mouse.swapPlayerSlots(3, 1);
    // The records stay in place and only their numbers trade: 1, 2, 3 becomes 3, 2, 1.
    EXPECT_EQ(numbers(), (std::vector<uint16_t>{3, 2, 1}));
    mouse.swapPlayerSlots(3, 1);
    // With no mouse numbered 1 only the one numbered 3 moves.
    system.unplug(10);
    // Unplugging changes only the fake system. The feed drops the record when it handles the
    // removal message, and the mice that stay keep their numbers 2 and 3.
    feed(deviceRemoval());
    EXPECT_EQ(numbers(), (std::vector<uint16_t>{2, 3}));
    mouse.swapPlayerSlots(3, 1);
    EXPECT_EQ(numbers(), (std::vector<uint16_t>{2, 1}));
    // Swapping a number with itself must change nothing, in particular not clear the number.
    mouse.swapPlayerSlots(2, 2);
    EXPECT_EQ(numbers(), (std::vector<uint16_t>{2, 1}));
    // The swapped mouse reports on its new row.
    mouse.singleMouse = false;
    listen({{"Mouse0", "Rightclick"}});
    feed(mouseReport(12, 0, 0, tq::kRawMouseRightDown));
    EXPECT_EQ(fired(), Actions{"Mouse0.Rightclick"});
}

TEST_F(RawInputMouseFeedTest, WheelNotchesAddUp) {
    const struct {
        int16_t delta;
        // The running total expected after the notch, while the axis delta holds just the latest
        // one: the last entry turns back by 120, from 480 to 360.
        Floats value;
    } notches[] = {{120, {120, 0, 0}}, {120, {240, 0, 0}}, {120, {360, 0, 0}}, {120, {480, 0, 0}}, {-120, {360, 0, 0}}};
    for (const auto& notch : notches) {
        EXPECT_EQ(feed(mouseReport(kUnlisted, 0, 0, tq::kRawMouseWheel, notch.delta)), 1);
        EXPECT_EQ(axis(kMouse0, tq::kKeyWheel).value, notch.value);
        EXPECT_EQ(axis(kMouse0, tq::kKeyWheel).delta, (Floats{float(notch.delta), 0, 0}));
    }
}

TEST_F(RawInputMouseFeedTest, MotionCarriesTheCursorAndTheRawDelta) {
    listen({{"Mouse0", "Cursor"}});
    system.cursor = {30, 40};
    EXPECT_EQ(feed(mouseReport(kUnlisted, 5, -3)), 1);
    // The value is the cursor position from the system and the delta is the motion in the report.
    // The two are not added, so 30, 40 does not become 35, 37.
    EXPECT_EQ(axis(kMouse0, tq::kKeyCursor).value, (Floats{30, 40, 0}));
    EXPECT_EQ(axis(kMouse0, tq::kKeyCursor).delta, (Floats{5, -3, 0}));
    // Motion notifies even when the cursor stays where it was (held at a screen edge).
    EXPECT_EQ(feed(mouseReport(kUnlisted, -1, 0)), 1);
    EXPECT_EQ(axis(kMouse0, tq::kKeyCursor).previousValue, (Floats{30, 40, 0}));
    EXPECT_EQ(fired(), (Actions{"Mouse0.Cursor", "Mouse0.Cursor"}));
    // A report without motion leaves the cursor axis alone.
    system.cursor = {1, 1};
    // The report is still answered with 1, but since it holds no motion the new cursor position 1,
    // 1 is not passed on.
    EXPECT_EQ(feed(mouseReport(kUnlisted, 0, 0)), 1);
    EXPECT_EQ(fired(), Actions{});
}

TEST_F(RawInputMouseFeedTest, ButtonsChangeInTheirFixedOrder) {
    listen({{"Mouse0", "Leftclick"}, {"Mouse0", "Rightclick"}, {"Mouse0", "Middleclick"}});
    const uint16_t allDown = tq::kRawMouseLeftDown | tq::kRawMouseRightDown | tq::kRawMouseMiddleDown |
                             tq::kRawMouseButton4Down | tq::kRawMouseButton5Down;
    feed(mouseReport(kUnlisted, 0, 0, allDown));
    // Middle comes before right, although both the bindings and the flags above name right first.
    // Code that reacts to several buttons in one report depends on this order.
    EXPECT_EQ(fired(), (Actions{"Mouse0.Leftclick", "Mouse0.Middleclick", "Mouse0.Rightclick"}));
    // Buttons 4 and 5 are keys 46 and 47.
    EXPECT_EQ(manager.keyRecord(kMouse0, 46)->state, tq::kStateDown);
    EXPECT_EQ(manager.keyRecord(kMouse0, 47)->state, tq::kStateDown);
    feed(mouseReport(kUnlisted, 0, 0, tq::kRawMouseButton5Up));
    EXPECT_EQ(manager.keyRecord(kMouse0, 47)->state, tq::kStateUp);
    // A down flag wins over an up flag of the same button in one report.
    feed(mouseReport(kUnlisted, 0, 0, tq::kRawMouseLeftDown | tq::kRawMouseLeftUp | tq::kRawMouseRightUp));
    // Left was already down from the first report, so another down flag makes it Hold. Had the up
    // flag won, it would be Up.
    EXPECT_EQ(key(kMouse0, "Key_Leftclick").state, tq::kStateHold);
    EXPECT_EQ(key(kMouse0, "Key_Rightclick").state, tq::kStateUp);
}

TEST_F(RawInputMouseFeedTest, OutsideTheBoundsReportsOnlyReleaseButtons) {
    listen({{"Mouse0", "Leftclick"}, {"Mouse0", "Cursor"}});
    feed(mouseReport(kUnlisted, 0, 0, tq::kRawMouseLeftDown));
    // Empties the list, so the press is not counted among the actions checked below.
    fired();
    // Left of the client area, even without clipping.
    system.cursor = {-5, 10};
    // The answer is 1 because the report holds a release. Its right press and its motion are
    // dropped, so neither Rightclick nor Cursor changes. Without the release, a button let go
    // outside would stay held.
    EXPECT_EQ(feed(mouseReport(kUnlisted, 4, 4, tq::kRawMouseLeftUp | tq::kRawMouseRightDown)), 1);
    EXPECT_EQ(fired(), Actions{"Mouse0.Leftclick"});
    EXPECT_EQ(key(kMouse0, "Key_Leftclick").state, tq::kStateUp);
    EXPECT_EQ(key(kMouse0, "Key_Rightclick").state, tq::kStateUp);
    // A wheel turn outside has nothing to release, so the whole report is dropped and answered
    // with 0.
    EXPECT_EQ(feed(mouseReport(kUnlisted, 4, 4, tq::kRawMouseWheel, 120)), 0);
    EXPECT_EQ(axis(kMouse0, tq::kKeyWheel).value, (Floats{0, 0, 0}));
    EXPECT_EQ(fired(), Actions{});
    // Clipped to the client area, below it is outside too.
    mouse.attachWindow(kWindow, tq::CursorClip::ToClient, tq::CursorTrap::Free);
    system.cursor = {10, 481};
    EXPECT_EQ(feed(mouseReport(kUnlisted, 1, 1)), 0);
    system.cursor = {640, 480};
    // The right and bottom edges belong to the bounds: 640, 480 is inside, while 481 above was
    // outside.
    EXPECT_EQ(feed(mouseReport(kUnlisted, 1, 1)), 1);
}

TEST_F(RawInputMouseFeedTest, TrappedCursorIsPutBackInside) {
    listen({{"Mouse0", "Cursor"}});
    mouse.attachWindow(kWindow, tq::CursorClip::ToClient, tq::CursorTrap::Trapped);
    system.cursor = {700, -20};
    // Trapping comes before the outside check, so this report is used and not dropped: 700, -20 is
    // pulled to 640, 0.
    EXPECT_EQ(feed(mouseReport(kUnlisted, 6, -2)), 1);
    EXPECT_EQ(axis(kMouse0, tq::kKeyCursor).value, (Floats{640, 0, 0}));
    ASSERT_EQ(system.warps.size(), 1u);
    // The warp is in screen coordinates: client position 640, 0 plus the corner at 100, 50 gives
    // 740, 50.
    EXPECT_EQ(system.warps[0].x, 740);
    EXPECT_EQ(system.warps[0].y, 50);
    EXPECT_EQ(fired(), Actions{"Mouse0.Cursor"});
}

TEST_F(RawInputMouseFeedTest, BoundsFollowTheClientAreaOnlyWhenClipping) {
    mouse.attachWindow(kWindow, tq::CursorClip::Unclipped, tq::CursorTrap::Free);
    system.client = {0, 0, 800, 600};
    EXPECT_EQ(send(WindowMessage::Size), 0);
    // A resize must not turn clipping on by itself, so the bounds stay unlimited when the window
    // was attached unclipped.
    EXPECT_EQ(mouse.bounds().right, std::numeric_limits<int32_t>::max());
    mouse.attachWindow(kWindow, tq::CursorClip::ToClient, tq::CursorTrap::Free);
    // Attaching reads the client area at once, without waiting for a Size message.
    EXPECT_EQ(mouse.bounds().right, 800);
    system.client = {0, 0, 320, 200};
    send(WindowMessage::Size);
    EXPECT_EQ(mouse.bounds().right, 320);
    EXPECT_EQ(mouse.bounds().bottom, 200);
}

// A rectangle of the owner's choice may reach above the client area; a resize keeps it, and
// attaching again goes back to the client area.
TEST_F(RawInputMouseFeedTest, ClipRectangleHoldsUntilTheWindowIsAttachedAgain) {
    listen({{"Mouse0", "Cursor"}});
    mouse.attachWindow(kWindow, tq::CursorClip::ToClient, tq::CursorTrap::Trapped);
    // The rectangle is set after attaching because attachWindow puts the client area back as the
    // bounds.
    mouse.setClipRect({5, -20, 635, 480});
    system.cursor = {700, -30};
    EXPECT_EQ(feed(mouseReport(kUnlisted, 6, -2)), 1);
    // The trap uses the chosen rectangle: 700 is pulled to 635 and -30 to -20, which is above the
    // client area.
    EXPECT_EQ(axis(kMouse0, tq::kKeyCursor).value, (Floats{635, -20, 0}));
    system.client = {0, 0, 320, 200};
    send(WindowMessage::Size);
    EXPECT_EQ(mouse.bounds().right, 635);
    EXPECT_EQ(mouse.bounds().top, -20);
    mouse.attachWindow(kWindow, tq::CursorClip::ToClient, tq::CursorTrap::Free);
    EXPECT_EQ(mouse.bounds().right, 320);
    EXPECT_EQ(mouse.bounds().top, 0);
}

TEST_F(RawInputMouseFeedTest, CursorIsHiddenOnlyOverTheClientAreaWhenAsked) {
    mouse.attachWindow(kWindow, tq::CursorClip::Unclipped, tq::CursorTrap::Free);
    system.cursor = {10, 10};
    // For this message wparam is the window under the cursor. An answer of 0 leaves the cursor to
    // the default handling, 1 says it has been dealt with.
    EXPECT_EQ(send(WindowMessage::SetCursor, kWindow), 0);
    EXPECT_FALSE(system.cursorHidden[kWindow]);
    mouse.hideCursor = true;
    EXPECT_EQ(send(WindowMessage::SetCursor, kWindow), 1);
    EXPECT_TRUE(system.cursorHidden[kWindow]);
    // One past the right edge of the 640 wide client area. The cursor has to come back there even
    // though hideCursor is still set.
    system.cursor = {641, 10};
    EXPECT_EQ(send(WindowMessage::SetCursor, kWindow), 0);
    EXPECT_FALSE(system.cursorHidden[kWindow]);
}

TEST_F(RawInputMouseFeedTest, ReportLinesAreWrittenOnlyWhenAsked) {
    mouse.attachWindow(kWindow, tq::CursorClip::Unclipped, tq::CursorTrap::Free);
    system.cursor = {30, 40};
    tq::test::LogCapture capture;
    for (int i = 0; i < 100; ++i)
        feed(mouseReport(kUnlisted, 1, 1));
    // A hundred reports with logging off must leave no text at all. take() also empties the
    // capture, so each later check sees one report.
    EXPECT_EQ(capture.take(), "");

    mouse.logReports = true;
    feed(mouseReport(kUnlisted, 1, 1));
    // Point is the screen position and Point StC the client position: 130 - 100 = 30 and 90 - 50 =
    // 40.
    EXPECT_EQ(capture.take(),
              "\nMouse\n\tClient: 0, 0, 640, 480\n\tPoint: 130, 90\n\tPoint StC: 30, 40\n\tFeed Point: 30, 40");
    mouse.attachWindow(kWindow, tq::CursorClip::ToClient, tq::CursorTrap::Trapped);
    system.cursor = {-3, 500};
    feed(mouseReport(kUnlisted, 0, 0));
    // Trapping pulls -3, 500 to 0, 480, which is 100, 530 on the screen. The lines are written
    // even though the report holds no motion.
    EXPECT_EQ(capture.take(),
              "\nMouse\n\tClient: 0, 0, 640, 480\n\tPoint: 97, 550\n\tPoint StC: -3, 500"
              "\n\tScreen: 0, 0, 640, 480\n\tPoint Trap: 0, 480\n\tPoint Screen: 100, 530");
    // Only the trap flag is cleared here. The clipping chosen by attachWindow stays on.
    mouse.trapCursor = false;
    feed(mouseReport(kUnlisted, 0, 0));
    EXPECT_NE(capture.take().find("\n\tMouseUp check"), std::string::npos);
}

TEST_F(RawInputMouseFeedTest, LosingTheFocusReleasesHeldButtonsOfEveryMouse) {
    plugMice(2);
    mouse.singleMouse = false;
    listen({{"Mouse0", "Leftclick"}, {"Mouse1", "Rightclick"}});
    feed(mouseReport(10, 0, 0, tq::kRawMouseLeftDown));
    feed(mouseReport(11, 0, 0, tq::kRawMouseRightDown));
    fired();
    // Activate with 0 means the window lost the focus. No button release will be reported from
    // then on, so the feed lets go of held buttons on both rows, and each release fires its
    // action.
    EXPECT_EQ(send(WindowMessage::Activate, 0), 0);
    EXPECT_EQ(fired(), (Actions{"Mouse0.Leftclick", "Mouse1.Rightclick"}));
    // Reports are refused until the window is active again. Otherwise a press made in another
    // window would count here.
    EXPECT_EQ(feed(mouseReport(10, 0, 0, tq::kRawMouseLeftDown)), 0);
    send(WindowMessage::Activate, 1);
    EXPECT_EQ(feed(mouseReport(10, 0, 0, tq::kRawMouseLeftDown)), 1);
    EXPECT_EQ(fired(), Actions{"Mouse0.Leftclick"});
}

TEST_F(RawInputMouseFeedTest, DeviceChangesNeedNoEarlierListing) {
    system.plug(10, RawDeviceKind::Mouse, "Late");
    // The arrival message makes the feed list the devices itself, though enumerate() was not
    // called before.
    EXPECT_EQ(feed(deviceArrival()), 0);
    EXPECT_EQ(mouse.deviceName(0), "Late");
    // The window was not given again: no new registration.
    EXPECT_EQ(system.registrations.size(), 1u);
}

TEST_F(RawInputMouseFeedTest, CursorIsPlacedByNormalizedClientPosition) {
    mouse.attachWindow(kWindow, tq::CursorClip::Unclipped, tq::CursorTrap::Free);
    const struct {
        float x, y;
        // Vertical positions count from the bottom: y 0 gives 50 + 480 = 530 and y 1 gives 50. For
        // x, 0.3333 of 640 is 213.3, which lands on 100 + 213 = 313.
        int screenX, screenY;
    } cases[] = {{0.5f, 0, 420, 530}, {0, 1, 100, 50}, {0.3333f, 0.5f, 313, 290}, {1, 0.999f, 740, 50}};
    for (const auto& c : cases) {
        mouse.setCursorNormalized(c.x, c.y);
        ASSERT_FALSE(system.warps.empty());
        EXPECT_EQ(system.warps.back().x, c.screenX) << c.x;
        EXPECT_EQ(system.warps.back().y, c.screenY) << c.y;
    }
}

TEST_F(RawInputMouseFeedTest, PollingSetsTheCursorAxisOnlyWhenAsked) {
    mouse.attachWindow(kWindow, tq::CursorClip::Unclipped, tq::CursorTrap::Free);
    system.cursor = {12, 34};
    mouse.poll(manager);
    // With pollCursor off, poll() leaves the axis at zero, so the position arrives only with
    // motion reports.
    EXPECT_EQ(axis(kMouse0, tq::kKeyCursor).value, (Floats{0, 0, 0}));
    mouse.pollCursor = true;
    mouse.poll(manager);
    // Polling stores the cursor position without any report having come in.
    EXPECT_EQ(axis(kMouse0, tq::kKeyCursor).value, (Floats{12, 34, 0}));
}

} // namespace
