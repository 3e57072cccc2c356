/*
 * Runs raw input against a real X server. Events are injected with XTest on the driver connection,
 * travel through the server to the window's own connection, and reach ReportingWindow, which
 * stores each report it can read for the tests to compare. Since two connections are involved, the
 * tests sync the driver and then pump the window until the expected reports are in. SecondMaster
 * adds a further pointer and keyboard pair, which shows that reports, device lists, the cursor and
 * key levels follow the right master when input is limited to one.
 */
#include "engine/platform/raw_input.h"
#include "engine/platform/virtual_keys.h"

#include "tests/engine/platform/window_gl_fixture.h"
#include "tests/engine/platform/x_input_driver.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <vector>

namespace {

using tq::RawInput;
using tq::RawInputType;
using tq::WindowMessage;

// Keeps the reports that reach the window procedure and whether key messages came.
class ReportingWindow : public tq::Win32Window {
public:
    // The report is fetched through lparam while its Input message is being handled. Every message
    // is then passed on to Win32Window, so the window behaves as usual and close requests still
    // get through.
    tq::LResult windowProc(tq::WindowHandle window, WindowMessage message, tq::WParam wparam,
                           tq::LParam lparam) override {
        RawInput raw;
        if (message == WindowMessage::Input && tq::RawInputSystem::native().readInput(lparam, raw))
            reports.push_back(raw);
        keyMessages += message == WindowMessage::KeyDown ? 1 : 0;
        return Win32Window::windowProc(window, message, wparam, lparam);
    }

    size_t count(RawInputType type) const {
        return static_cast<size_t>(std::count_if(reports.begin(), reports.end(),
                                                 [type](const RawInput& r) { return r.type == type; }));
    }

    std::vector<RawInput> reports;
    int keyMessages = 0;
};

class X11RawInputGlTest : public tq::test::WindowGlFixture {
protected:
    void SetUp() override {
        WindowGlFixture::SetUp();
        // An assertion or skip in the base SetUp leaves only that function, so this one has to
        // stop by itself before it creates a window.
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_EQ(window_.create(160, 120, 0), 0);
        // The notify flag is set on the keyboard registration only, and the tests rely on it for
        // the DeviceChange reports, including those for pointers.
        ASSERT_TRUE(raw_.registerDevices(tq::RawDeviceKind::Keyboard, 0, tq::kRawInputDeviceNotify));
        ASSERT_TRUE(raw_.registerDevices(tq::RawDeviceKind::Mouse, 0, 0));
        // Reports that a test before this one left unread.
        XSync(static_cast<Display*>(window_.nativeDisplay()), False);
        // The condition is true from the start, so no particular report is waited for; whatever
        // the pump delivered is dropped by the clear below.
        pumpUntil(window_, [] { return true; });
        window_.reports.clear();
    }
    // GoogleTest calls this even when SetUp failed or skipped, so the devices may not be
    // registered at this point. The registrations belong to the shared native system and would
    // otherwise last into the next test.
    void TearDown() override {
        raw_.unregisterDevices(tq::RawDeviceKind::Keyboard);
        raw_.unregisterDevices(tq::RawDeviceKind::Mouse);
        WindowGlFixture::TearDown();
    }

    // The reports of type until there are count of them.
    std::vector<RawInput> await(RawInputType type, size_t count) {
        // XTest requests may still sit in the driver's output buffer; the sync sends them and
        // waits until the server has handled them.
        XSync(driver_, False);
        EXPECT_TRUE(pumpUntil(window_, [&] { return window_.count(type) >= count; }));
        std::vector<RawInput> out;
        std::copy_if(window_.reports.begin(), window_.reports.end(), std::back_inserter(out),
                     [type](const RawInput& r) { return r.type == type; });
        // Drops the reports of other types as well. Events of a second type must therefore be
        // injected after the await for the first, or their reports may be lost. The result can
        // hold more than count reports, which is why callers check its size.
        window_.reports.clear();
        return out;
    }

    bool listed(int id, tq::RawDeviceKind kind) {
        const std::vector<tq::RawInputDevice> devices = raw_.deviceList();
        return std::any_of(devices.begin(), devices.end(), [&](const tq::RawInputDevice& d) {
            // Handles are X device ids, so an id from XIQueryDevice can be compared after a cast.
            return d.handle == static_cast<tq::RawInputHandle>(id) && d.kind == kind;
        });
    }

    // The same shared instance that ReportingWindow reads its reports from.
    tq::RawInputSystem& raw_ = tq::RawInputSystem::native();
    ReportingWindow window_;
};

TEST_F(X11RawInputGlTest, ReportsNameTheDeviceThatMadeThem) {
    const auto keyboard = static_cast<tq::RawInputHandle>(tq::test::inputDeviceId(driver_, "Virtual core XTEST keyboard"));
    const auto mouse = static_cast<tq::RawInputHandle>(tq::test::inputDeviceId(driver_, "Virtual core XTEST pointer"));
    XTestFakeKeyEvent(driver_, XKeysymToKeycode(driver_, 'a'), True, CurrentTime);
    XTestFakeKeyEvent(driver_, XKeysymToKeycode(driver_, 'a'), False, CurrentTime);
    const std::vector<RawInput> keys = await(RawInputType::Keyboard, 2);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].device, keyboard);
    EXPECT_EQ(keys[0].keyboard.virtualKey, static_cast<uint32_t>('A'));
    EXPECT_EQ(keys[0].keyboard.flags, 0);
    EXPECT_EQ(keys[1].keyboard.flags, tq::kRawKeyBreak);

    // Five injected events make five reports, in order: left down, left up, one motion, the wheel
    // notch, and the release of button 4, which reports no flags.
    XTestFakeButtonEvent(driver_, 1, True, CurrentTime);
    XTestFakeButtonEvent(driver_, 1, False, CurrentTime);
    XTestFakeRelativeMotionEvent(driver_, 5, -3, CurrentTime);
    XTestFakeButtonEvent(driver_, 4, True, CurrentTime);
    XTestFakeButtonEvent(driver_, 4, False, CurrentTime);
    const std::vector<RawInput> mice = await(RawInputType::Mouse, 5);
    ASSERT_EQ(mice.size(), 5u);
    for (const RawInput& report : mice)
        EXPECT_EQ(report.device, mouse);
    EXPECT_EQ(mice[0].mouse.buttonFlags, tq::kRawMouseLeftDown);
    EXPECT_EQ(mice[1].mouse.buttonFlags, tq::kRawMouseLeftUp);
    EXPECT_EQ(mice[2].mouse.lastX, 5);
    EXPECT_EQ(mice[2].mouse.lastY, -3);
    EXPECT_EQ(mice[3].mouse.buttonFlags, tq::kRawMouseWheel);
    EXPECT_EQ(mice[3].mouse.buttonData, 120);
    EXPECT_EQ(mice[4].mouse.buttonFlags, 0);
    EXPECT_TRUE(listed(static_cast<int>(keyboard), tq::RawDeviceKind::Keyboard));
    EXPECT_TRUE(listed(static_cast<int>(mouse), tq::RawDeviceKind::Mouse));
}

TEST_F(X11RawInputGlTest, ASecondMasterBringsDevicesOfItsOwn) {
    // Kept outside the block because the id is needed once more after the master is gone.
    int pointer = 0;
    {
        // The block's end destroys the master and so removes its devices from the server, which
        // causes the removal reports awaited below it.
        tq::test::SecondMaster master(driver_, "tq raw probe");
        ASSERT_TRUE(master.made());
        // One new master brings several devices, so more than one change may be reported; only the
        // first is looked at.
        const std::vector<RawInput> arrivals = await(RawInputType::DeviceChange, 1);
        ASSERT_FALSE(arrivals.empty());
        EXPECT_TRUE(arrivals[0].arrived);
        pointer = master.xtestPointer();
        EXPECT_TRUE(listed(pointer, tq::RawDeviceKind::Mouse));
        EXPECT_TRUE(listed(master.xtestKeyboard(), tq::RawDeviceKind::Keyboard));
        tq::RawDeviceInfo info;
        ASSERT_TRUE(raw_.deviceInfo(static_cast<tq::RawInputHandle>(pointer), info));
        // The server names a master's XTEST devices after the master, so the product ends with the
        // suffix that SecondMaster looks them up by.
        EXPECT_EQ(info.product, "tq raw probe XTEST pointer");
        EXPECT_FALSE(info.path.empty());

        // From here on the driver's XTest events come from the new master's devices instead of the
        // core ones.
        master.drive(true);
        XTestFakeButtonEvent(driver_, 3, True, CurrentTime);
        XTestFakeButtonEvent(driver_, 3, False, CurrentTime);
        const std::vector<RawInput> clicks = await(RawInputType::Mouse, 2);
        ASSERT_EQ(clicks.size(), 2u);
        EXPECT_EQ(clicks[0].device, static_cast<tq::RawInputHandle>(pointer));
        EXPECT_EQ(clicks[0].mouse.buttonFlags, tq::kRawMouseRightDown);
    }
    // The await for the clicks cleared the arrivals read until then, so the first change here
    // should be a removal.
    const std::vector<RawInput> removals = await(RawInputType::DeviceChange, 1);
    ASSERT_FALSE(removals.empty());
    EXPECT_TRUE(removals[0].removed);
    tq::RawDeviceInfo info;
    EXPECT_FALSE(raw_.deviceInfo(static_cast<tq::RawInputHandle>(pointer), info));
}

TEST_F(X11RawInputGlTest, CursorAndKeyLevelsAreTheDisplays) {
    window_.place(40, 30, 200, 100);
    auto* display = static_cast<Display*>(window_.nativeDisplay());
    // Lets the server handle the window's new place before positions are measured against it.
    XSync(display, False);
    ASSERT_TRUE(raw_.setCursorPosition({100, 80}));
    tq::CursorPosition cursor;
    ASSERT_TRUE(raw_.cursorPosition(window_.windowHandle(), cursor));
    EXPECT_EQ(cursor.screen.x, 100);
    EXPECT_EQ(cursor.screen.y, 80);
    // The client area starts at (40, 30), so the screen point (100, 80) is (60, 50) inside the
    // window.
    EXPECT_EQ(cursor.client.x, 60);
    EXPECT_EQ(cursor.client.y, 50);
    // With no window given, the client position equals the screen position.
    ASSERT_TRUE(raw_.cursorPosition(0, cursor));
    EXPECT_EQ(cursor.client.x, 100);
    tq::ScreenPoint point{10, 10};
    ASSERT_TRUE(raw_.clientToScreen(window_.windowHandle(), point));
    // The other direction: client (10, 10) plus the origin (40, 30) is screen (50, 40).
    EXPECT_EQ(point.x, 50);
    EXPECT_EQ(point.y, 40);
    tq::ClientRect area;
    ASSERT_TRUE(raw_.clientRect(window_.windowHandle(), area));
    EXPECT_EQ(area.right, 200);
    EXPECT_EQ(area.bottom, 100);
    raw_.setCursorHidden(window_.windowHandle(), true);
    // Only the calls are exercised, with no result checked. Showing comes last so that the cursor
    // is not left hidden.
    raw_.setCursorHidden(window_.windowHandle(), false);

    const int rightShift = 62;
    XTestFakeKeyEvent(driver_, rightShift, True, CurrentTime);
    XSync(driver_, False);
    // 0x8000 is the bit for a key that is down. Key code 62 answers to the generic shift and to
    // the right one, but not to the left.
    EXPECT_EQ(raw_.asyncKeyState(tq::vk::kShift), 0x8000);
    EXPECT_EQ(raw_.asyncKeyState(tq::vk::kRightShift), 0x8000);
    EXPECT_EQ(raw_.asyncKeyState(tq::vk::kLeftShift), 0);
    XTestFakeKeyEvent(driver_, rightShift, False, CurrentTime);
    XSync(driver_, False);
    EXPECT_EQ(raw_.asyncKeyState(tq::vk::kShift), 0);
    // A round trip on the window's connection, so that the server has handled its pending
    // requests, and returned any errors, before the test ends.
    XSync(display, False);
}

TEST_F(X11RawInputGlTest, KeyboardsWithoutLegacyMessagesLeaveTheWindowNoKeyMessages) {
    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.keycode = XKeysymToKeycode(driver_, 'a');
    key.xkey.same_screen = True;
    // The key is sent to the window as a core event instead of through XTest. This first one
    // proves that such an event does become a key message, without which the unchanged count at
    // the end would mean nothing.
    send(window_, key, KeyPressMask);
    ASSERT_TRUE(pumpUntil(window_, [&] { return window_.keyMessages == 1; }));

    // Registers the keyboard again, now with the flag that turns its legacy key messages off.
    ASSERT_TRUE(raw_.registerDevices(tq::RawDeviceKind::Keyboard, window_.windowHandle(), tq::kRawInputNoLegacy));
    send(window_, key, KeyPressMask);
    // Close comes after the key event, so once it is in, the key event had its chance.
    sendClose(window_);
    ASSERT_TRUE(pumpUntil(window_, [&] { return window_.quitRequested(); }));
    EXPECT_EQ(window_.keyMessages, 1);
}

// Takes every master's devices again when the test ends, however it ends.
struct MasterLimit {
    // The limit applies to the shared native input, not to one window. It is set even when found
    // is false: the input then waits for a master of that name.
    explicit MasterLimit(const std::string& name) : found(tq::limitNativeInputToMaster(name)) {}
    ~MasterLimit() { tq::limitNativeInputToMaster(""); }
    bool found;
};

// Makes four reports in a fixed order: key down, key up, button down, button up. They come from
// whichever master the driver drives at that moment, and nothing is synced here, so the caller has
// to do it.
void tap(Display* driver, KeySym key, unsigned button) {
    XTestFakeKeyEvent(driver, XKeysymToKeycode(driver, key), True, CurrentTime);
    XTestFakeKeyEvent(driver, XKeysymToKeycode(driver, key), False, CurrentTime);
    XTestFakeButtonEvent(driver, button, True, CurrentTime);
    XTestFakeButtonEvent(driver, button, False, CurrentTime);
}

// Two instances on one display: each reads its own master's devices, and its cursor is that
// master's.
TEST_F(X11RawInputGlTest, LimitedToOneMasterOnlyItsDevicesReport) {
    tq::test::SecondMaster own(driver_, "tq own probe");
    ASSERT_TRUE(own.made());
    // Declared after the master, so it is destroyed first: the limit is lifted while the master
    // still exists.
    MasterLimit limit("tq own probe");
    ASSERT_TRUE(limit.found);
    const auto ownKeyboard = static_cast<tq::RawInputHandle>(own.xtestKeyboard());
    const auto ownPointer = static_cast<tq::RawInputHandle>(own.xtestPointer());

    tap(driver_, 'a', 1);  // the core master's
    own.drive(true);
    tap(driver_, 'b', 3);
    // The core master's reports would come first.
    XSync(driver_, False);
    // Leaves out DeviceChange reports, since those of the new master may still be coming in.
    // Unlike await it clears nothing, so it can be asked again on each pump.
    const auto input = [&] {
        std::vector<RawInput> out;
        std::copy_if(window_.reports.begin(), window_.reports.end(), std::back_inserter(out),
                     [](const RawInput& r) { return r.type != RawInputType::DeviceChange; });
        return out;
    };
    ASSERT_TRUE(pumpUntil(window_, [&] { return input().size() >= 4; }));
    const std::vector<RawInput> reports = input();
    // Two taps were made, eight events in all, but only the four of the second may arrive. The
    // virtual key B and the right button below confirm which tap they belong to.
    ASSERT_EQ(reports.size(), 4u);
    for (const RawInput& key : {reports[0], reports[1]}) {
        EXPECT_EQ(key.device, ownKeyboard);
        EXPECT_EQ(key.keyboard.virtualKey, static_cast<uint32_t>('B'));
    }
    for (const RawInput& click : {reports[2], reports[3]})
        EXPECT_EQ(click.device, ownPointer);
    EXPECT_EQ(reports[2].mouse.buttonFlags, tq::kRawMouseRightDown);
    window_.reports.clear();
    EXPECT_TRUE(listed(own.xtestPointer(), tq::RawDeviceKind::Mouse));
    EXPECT_TRUE(listed(own.xtestKeyboard(), tq::RawDeviceKind::Keyboard));
    EXPECT_FALSE(listed(tq::test::inputDeviceId(driver_, "Virtual core XTEST pointer"), tq::RawDeviceKind::Mouse));

    ASSERT_TRUE(raw_.setCursorPosition({30, 40}));
    Window root = 0, child = 0;
    double rootX = 0, rootY = 0, x = 0, y = 0;
    XIButtonState buttons{};
    XIModifierState modifiers{};
    XIGroupState group{};
    // Asks the server for the position of this master's own pointer, which shows that
    // setCursorPosition moved that one.
    ASSERT_TRUE(XIQueryPointer(driver_, tq::test::inputDeviceId(driver_, "tq own probe pointer"),
                               DefaultRootWindow(driver_), &root, &child, &rootX, &rootY, &x, &y, &buttons,
                               &modifiers, &group));
    // XIQueryPointer allocates the button mask, and the caller has to free it.
    free(buttons.mask);
    EXPECT_EQ(rootX, 30);
    EXPECT_EQ(rootY, 40);

    // Key levels are the master keyboard's too.
    const auto held = [&](KeySym key, bool down) {
        XTestFakeKeyEvent(driver_, XKeysymToKeycode(driver_, key), down, CurrentTime);
        XSync(driver_, False);
    };
    held('c', true);
    EXPECT_EQ(raw_.asyncKeyState('C'), 0x8000);
    held('c', false);
    // The press and release of c are both reported; reading them here also empties the list.
    EXPECT_EQ(await(RawInputType::Keyboard, 2).size(), 2u);
    // Back to the core keyboard: d is now held on a master outside the limit, so its level must
    // read as up.
    own.drive(false);
    held('d', true);
    EXPECT_EQ(raw_.asyncKeyState('D'), 0);
    // The server would keep the key down after the test, so it is released.
    held('d', false);
}

TEST_F(X11RawInputGlTest, AMissingMasterGivesNoReportsUntilItComes) {
    tq::test::LogCapture log;
    // The master does not exist yet, so found is false and a line is logged, but the limit holds
    // all the same.
    MasterLimit limit("tq late probe");
    EXPECT_FALSE(limit.found);
    EXPECT_NE(log.text().find("Input master \"tq late probe\" is not there"), std::string::npos);
    // These come from the core master and must not be reported, although no master of the wanted
    // name exists.
    tap(driver_, 'a', 1);
    tq::test::SecondMaster late(driver_, "tq late probe");
    ASSERT_TRUE(late.made());
    // The core master's reports would have come before the master's arrival.
    XSync(driver_, False);
    // The arrival of the new master marks the point by which reports of the tap above would have
    // been delivered.
    ASSERT_TRUE(pumpUntil(window_, [&] { return window_.count(RawInputType::DeviceChange) >= 1; }));
    EXPECT_EQ(window_.count(RawInputType::Keyboard), 0u);
    EXPECT_EQ(window_.count(RawInputType::Mouse), 0u);
    window_.reports.clear();
    late.drive(true);
    tap(driver_, 'b', 3);
    const std::vector<RawInput> keys = await(RawInputType::Keyboard, 2);
    ASSERT_EQ(keys.size(), 2u);
    // The limit was not set a second time: the master's devices were taken up when it appeared.
    EXPECT_EQ(keys[0].device, static_cast<tq::RawInputHandle>(late.xtestKeyboard()));
    EXPECT_EQ(keys[0].keyboard.virtualKey, static_cast<uint32_t>('B'));
}

} // namespace
