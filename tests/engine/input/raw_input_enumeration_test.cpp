/*
 * Runs the enumeration over small XML configurations and checks which of the keyboard, mouse and
 * gamepad feeds fill their device lists. Each case plugs one keyboard, two mice and one pad into
 * fresh fakes, so the counts show which feeds were asked. A feed lists its devices when its
 * element under config and input has enumerate set to "true" or "1"; "yes", "false", a missing
 * attribute or another root element leaves it empty.
 */
#include "engine/input/raw_input_enumeration.h"

#include "engine/input/raw_input_gamepad.h"
#include "engine/input/raw_input_keyboard_feed.h"
#include "engine/input/raw_input_mouse_feed.h"
#include "tests/engine/input/fake_hid_input.h"
#include "tests/engine/input/fake_raw_input.h"
#include "tests/engine/platform/hid_pad_fixtures.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tq::RawDeviceKind;

constexpr tq::WindowHandle kWindow = 7;

TEST(RawInputEnumerationTest, EachFeedListsItsDevicesOnlyWhenTheConfigurationAsks) {
    const struct {
        const char* config;
        size_t keyboards, mice, gamepads;
        const char* log;
    } cases[] = {
        {R"(<config><input><keyboard enumerate="true"/><mouse enumerate="true"/></input></config>)", 1, 2, 0,
         "\nMice: 2\nName: Trackball\nName: \\\\?\\HID#12"},
        {R"(<config><input><keyboard enumerate="1"/><mouse enumerate="false"/></input></config>)", 1, 0, 0, ""},
        {R"(<config><input><keyboard/><mouse enumerate="true"/></input></config>)", 0, 2, 0,
         "\nMice: 2\nName: Trackball\nName: \\\\?\\HID#12"},
        {R"(<config><input><keyboard enumerate="yes"/></input></config>)", 0, 0, 0, ""},
        {R"(<config><input><gamepad enumerate="true"/></input></config>)", 0, 0, 1, ""},
        {R"(<config><input><mouse enumerate="false"/><gamepad/></input></config>)", 0, 0, 0, ""},
        {R"(<config><opengl/></config>)", 0, 0, 0, ""},
        {R"(<input><keyboard enumerate="true"/></input>)", 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        tq::test::FakeRawInput system;
        system.plug(10, RawDeviceKind::Keyboard, "Board");
        system.plug(11, RawDeviceKind::Mouse, "Trackball");
        // Plugged in without a name, so the log shows its device path, which ends in the handle
        // 12.
        system.plug(12, RawDeviceKind::Mouse);
        tq::RawInputKeyboardFeed keyboard(system);
        tq::RawInputMouseFeed mouse(system);
        tq::test::FakeHidInput pads;
        pads.plug(20, tq::test::kDualShock4);
        tq::RawInputGamepad gamepad(pads);
        tinyxml2::XMLDocument config;
        ASSERT_EQ(config.Parse(c.config), tinyxml2::XML_SUCCESS);
        // Capturing starts after the set-up, so the text is what the enumeration itself logs. Only
        // listed mice add to it: the case with a keyboard alone expects an empty log.
        tq::test::LogCapture capture;
        tq::enumerateRawInputDevices(config, kWindow, keyboard, mouse, gamepad);
        EXPECT_EQ(capture.take(), c.log);
        EXPECT_EQ(keyboard.devices.size(), c.keyboards);
        EXPECT_EQ(mouse.devices.size(), c.mice);
        EXPECT_EQ(gamepad.size(), c.gamepads);
        // The pad is registered only when it is listed, so a configuration that does not ask
        // leaves no registration behind.
        EXPECT_EQ(pads.registrations.size(), c.gamepads);
    }
}

} // namespace
