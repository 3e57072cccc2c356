#include "game/match/game_module.h"

#include "engine/input/input_context.h"
#include "engine/input/input_manager.h"
#include "engine/input/input_names.h"
#include "engine/input/raw_input_enumeration.h"
#include "engine/input/raw_input_gamepad.h"
#include "engine/input/raw_input_keyboard_feed.h"
#include "engine/input/raw_input_mouse_feed.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_pointer.h"
#include "game/rules/cooldown.h"
#include "tests/engine/input/fake_hid_input.h"
#include "tests/engine/platform/hid_pad_fixtures.h"
#include "tests/engine/platform/window_gl_fixture.h"
#include "tests/support/match_harness.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <string>

// Last: the X headers define None, Bool and Success.
#include "tests/engine/platform/x_input_driver.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

constexpr uint8_t kHatEast = 2;

// The game's window procedure as far as input goes: the mouse feed, then the keyboard feed, then
// the gamepad feed (over pads the test plugs in), and what any consumed gets no default processing.
class ControlsWindow : public tq::Win32Window {
public:
    tq::LResult windowProc(tq::WindowHandle window, tq::WindowMessage message, tq::WParam wparam,
                           tq::LParam lparam) override {
        const tq::LResult consumed = mouse.handleWindowMessage(message, wparam, lparam, input) +
                                     keyboard.handleWindowMessage(message, wparam, lparam, input) +
                                     gamepads.handleWindowMessage(message, wparam, lparam, input);
        return consumed ? 0 : Win32Window::windowProc(window, message, wparam, lparam);
    }

    tq::test::FakeHidInput pads;
    tq::InputManager input;
    tq::RawInputKeyboardFeed keyboard;
    tq::RawInputMouseFeed mouse;
    tq::RawInputGamepad gamepads{pads};
};

// A local match of two humans played through the X server and a window, as the game plays it:
// the window's input manager is the match's input with the interface's context pushed below the
// match's ones, its actions go to the harness's dispatcher, and the devices are listed as the
// game's system configuration asks. Pads 0 and 1 are plugged in before the listing.
class GameModuleInputGlTest : public tq::test::WindowGlFixture {
protected:
    void SetUp() override {
        WindowGlFixture::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ASSERT_EQ(window_.create(320, 240, 0), 0);
        const tq::WindowHandle window = window_.windowHandle();
        // Without a window manager the focus stays where it is put, wherever the pointers go.
        XSetInputFocus(driver_, static_cast<Window>(window), RevertToParent, CurrentTime);
        // Inside the cursor area of two players (the middle of the default 1280 x 720), so that
        // no move is trapped.
        XWarpPointer(driver_, None, static_cast<Window>(window), 0, 0, 0, 0, 640, 360);
        for (tq::HidDeviceHandle pad = 1; pad <= 2; ++pad)
            window_.pads.plug(pad, tq::test::kDualShock4, tq::test::kDualShock4Product);
        tinyxml2::XMLDocument config;
        ASSERT_EQ(config.LoadFile("data/sysconfig.xml"), tinyxml2::XML_SUCCESS);
        tq::enumerateRawInputDevices(config, window, window_.keyboard, window_.mouse, window_.gamepads);
        window_.mouse.attachWindow(window, tq::CursorClip::ToClient, tq::CursorTrap::Free);
        ASSERT_EQ(window_.gamepads.size(), 2u);

        window_.input.setDispatcher(&harness.actions);
        uiContext_ = tq::resourceCast<tq::InputContext>(harness.resources.get("data/input/ui.kctx"));
        ASSERT_NE(uiContext_, nullptr);
        window_.input.pushContext(uiContext_, 2);
        tq::InputActionDispatcher::global = &harness.actions;
        ui_.bindInputActions();
        for (int slot = 0; slot < 2; ++slot)
            ui_.setPointer(&pointers_[slot], slot, true);
        MatchContext& context = harness.context();
        context.ui = &ui_;
        context.input = &window_.input;
        context.mouse = &window_.mouse;

        ASSERT_TRUE(harness.load(files_.write("match.xml", kMatch), 5));
        ASSERT_TRUE(harness.begin());
        for (int number = 1; number <= 2; ++number)
            readyAll(side(number));
    }
    void TearDown() override {
        harness.unload();
        MatchContext& context = harness.context();
        context.ui = nullptr;
        context.input = nullptr;
        context.mouse = nullptr;
        ui_.bindings.clear();
        tq::InputActionDispatcher::global = nullptr;
        window_.input.removeContext(uiContext_);
        window_.input.setDispatcher(nullptr);
        WindowGlFixture::TearDown();
    }

    GamePlayer& side(int number) { return *harness.match().player(number); }
    static void readyAll(GamePlayer& player) {
        for (const std::unique_ptr<Skill>& skill : player.skills) {
            skill->charge = 1;
            skill->cooldown->reset();
        }
        player.globalCooldown->reset();
    }

    int state(uint16_t device, int32_t key) { return window_.input.keyRecord(device, key)->state; }
    // The window handles what the server sent until the key is in that state; then a frame of the
    // match takes the actions.
    void awaitThenFrame(uint16_t device, int32_t key, int wanted) {
        XSync(driver_, False);
        ASSERT_TRUE(pumpUntil(window_, [&] { return state(device, key) == wanted; }));
        harness.frame();
    }
    void tap(const char* keyName) {
        const unsigned code = XKeysymToKeycode(driver_, XStringToKeysym(keyName));
        const int32_t key = tq::keyFromName((std::string("Key_") + keyName).c_str());
        XTestFakeKeyEvent(driver_, code, True, CurrentTime);
        awaitThenFrame(kKeyboard, key, tq::kStateDown);
        XTestFakeKeyEvent(driver_, code, False, CurrentTime);
        awaitThenFrame(kKeyboard, key, tq::kStateUp);
    }
    // A report of the pad that has the row through the window procedure, as the window hands on
    // what the pad's node delivers.
    void padReport(uint16_t row, const tq::test::DualShock4State& report) {
        tq::HidDeviceHandle handle = 0;
        for (const tq::GamepadRecord& record : window_.gamepads.records())
            if (record.deviceNumber == row)
                handle = record.handle;
        ASSERT_NE(handle, 0u);
        const tq::HidInput input{handle, tq::test::dualShock4Report(report)};
        window_.windowProc(window_.windowHandle(), tq::WindowMessage::HidInput, 0, tq::test::carrying(input));
    }

    static constexpr const char* kMatch = R"(<gameprofile><gamemode>data/gamemodes/combat.xml</gamemode>
        <board>data/boards/b3.xml</board><map>data/maps/combat.xml</map><difficulty show="1"/>
        <player id="1" towerhp="5"><resources air="0" water="0" fire="0" earth="0"/>
          <skill tier="1" number="1"/><skill tier="1" number="2"/><skill tier="1" number="3"/></player>
        <player id="2" towerhp="5"><resources air="0" water="0" fire="0" earth="0"/>
          <skill tier="1" number="1"/><skill tier="1" number="2"/><skill tier="1" number="3"/></player>
        </gameprofile>)";
    // The rows that the context files name "Keyboard", "Mouse1", "Gamepad0" and "Gamepad1".
    const uint16_t kKeyboard = tq::deviceFromName("Device_Keyboard");
    const uint16_t kMouse1 = tq::deviceFromName("Device_Mouse1");
    const uint16_t kGamepad0 = tq::deviceFromName("Device_Gamepad0");
    const uint16_t kGamepad1 = tq::deviceFromName("Device_Gamepad1");

    tq::test::WorkingDirectory cwd_{tq::test::sourceDir()};
    tq::test::TempDir files_;
    tq::test::MatchHarness harness;
    ControlsWindow window_;
    tq::InputContext* uiContext_ = nullptr;
    tq::UIManager ui_;
    tq::UIPointer pointers_[2];
};

TEST_F(GameModuleInputGlTest, TheNumberKeyOneMakesSideOnesFirstUnit) {
    tap("1");
    EXPECT_EQ(side(1).units().size(), 1u);
    EXPECT_EQ(side(2).units().size(), 0u);
    EXPECT_EQ(side(1).skills[0]->charge, 0);
}

// Each side steps its selection with its own device: side 1 with the arrow key, side 2 with its
// pad; the second player's mouse then takes side 2 out of key selection and leaves side 1 in it.
TEST_F(GameModuleInputGlTest, EachPlayersDevicesReachOnlyTheirSide) {
    tap("Right");
    EXPECT_TRUE(side(1).keySelection);
    EXPECT_EQ(side(1).selectedSlot, 1);
    EXPECT_FALSE(side(2).keySelection);

    const int32_t east = tq::keyFromName("Key_East");
    padReport(kGamepad1, {.hat = kHatEast});
    awaitThenFrame(kGamepad1, east, tq::kStateDown);
    padReport(kGamepad1, {});
    awaitThenFrame(kGamepad1, east, tq::kStateUp);
    EXPECT_TRUE(side(2).keySelection);
    EXPECT_EQ(side(2).selectedSlot, 1);
    EXPECT_EQ(side(1).selectedSlot, 1);

    int moves = 0;
    tq::InputSubscription heard = harness.actions.subscribe(
        "Cursor1_Move",
        [&](const tq::InputEvent&) {
            ++moves;
            return true;
        },
        1000);
    const size_t mice = window_.mouse.devices.size();
    tq::test::SecondMaster master(driver_, "tq match controls");
    ASSERT_TRUE(master.made());
    XSync(driver_, False);
    ASSERT_TRUE(pumpUntil(window_, [&] { return window_.mouse.devices.size() == mice + 1; }));
    // As the players' control selection does: the second player's mouse becomes mouse 1.
    const uint16_t second = window_.mouse.devices.numberOf(static_cast<tq::RawInputHandle>(master.xtestPointer()));
    window_.mouse.swapPlayerSlots(second, kMouse1);
    master.drive(true);
    XTestFakeRelativeMotionEvent(driver_, 4, 3, CurrentTime);
    XSync(driver_, False);
    const tq::AxisRecord& cursor = *window_.input.axisRecord(kMouse1, tq::kKeyCursor);
    ASSERT_TRUE(pumpUntil(window_, [&] { return cursor.delta[0] == 4; }));
    harness.frame();
    EXPECT_EQ(moves, 1);
    EXPECT_FALSE(side(2).keySelection);
    EXPECT_TRUE(side(1).keySelection);
}

// The pads' buttons that drive the menus beyond the focus: a pad's north button is hot key 3 of
// its cursor (the two players' draft opens its choice of game with it), beside the skill the match
// binds to it; the first pad's triggers page the achievements.
TEST_F(GameModuleInputGlTest, PadButtonsReachTheMenusActions) {
    const struct {
        uint16_t pad;
        int button;
        const char* action;
    } cases[] = {{kGamepad1, 3, "Cursor1_HotKey3"}, {kGamepad0, 6, "L2"}, {kGamepad0, 7, "R2"}};
    for (const auto& [pad, button, action] : cases) {
        int heard = 0;
        tq::InputSubscription subscription = harness.actions.subscribe(
            action,
            [&](const tq::InputEvent&) {
                ++heard;
                return true;
            },
            1000);
        const int32_t key = tq::keyFromName(("Key_Button" + std::to_string(button)).c_str());
        padReport(pad, {.buttons = static_cast<uint16_t>(1u << button)});
        awaitThenFrame(pad, key, tq::kStateDown);
        padReport(pad, {});
        awaitThenFrame(pad, key, tq::kStateUp);
        EXPECT_EQ(heard, 1) << action;
    }
}

} // namespace
