/*
 * Feeds hand-built HID reports to the gamepad feed by way of window messages and checks which
 * keys, axes and actions come out, with a fake HID system in place of devices. A pad is plugged
 * into the fake, then opened by add() or by enumerate(), which gives it a number from 33 on; that
 * number is the row its reports write to in the shared input manager. Tests that care about
 * actions name them with listen() and collect them with fired(), which hands over what came since
 * the previous call. Opening has to come before sending, as a report from an unknown handle is
 * refused.
 */
#include "engine/input/raw_input_gamepad.h"

#include "tests/engine/input/fake_hid_input.h"
#include "tests/engine/input/feed_script.h"
#include "tests/engine/platform/hid_pad_fixtures.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using tq::WindowMessage;
using tq::test::Actions;
using tq::test::carrying;
using tq::test::kGamepad0;
using Bytes = std::vector<uint8_t>;

constexpr tq::WindowHandle kWindow = 7;
constexpr uint16_t kGamepad1 = 34;

Bytes ds4(const tq::test::DualShock4State& s) { return tq::test::dualShock4Report(s); }
Bytes xbox(const tq::test::Xbox360State& s) { return tq::test::xbox360Report(s); }
Bytes generic(const tq::test::GenericPadState& s) { return tq::test::genericReport(s); }

class RawInputGamepadTest : public tq::test::FeedScript {
protected:
    // Returns the feed's own result, which the tests read as 1 for a report that was applied and 0
    // for one that was refused or came while the feed was inactive.
    tq::LResult send(tq::HidDeviceHandle pad, const Bytes& report) {
        const tq::HidInput input{pad, report};
        return gamepads.handleWindowMessage(WindowMessage::HidInput, 0, carrying(input), manager);
    }
    tq::LResult message(WindowMessage message, tq::WParam wparam) {
        return gamepads.handleWindowMessage(message, wparam, 0, manager);
    }
    // Opens a single pad without enumerating, so numbers follow the order of the calls: the first
    // pad added gets 33 and the second 34. The ASSERT leaves this helper alone, and the calling
    // test runs on after a failure.
    void add(tq::HidDeviceHandle handle, const Bytes& descriptor, const char* product = "") {
        pads.plug(handle, descriptor, product);
        ASSERT_TRUE(gamepads.openDevice(handle));
    }
    std::vector<uint16_t> numbers() {
        std::vector<uint16_t> out;
        for (const tq::GamepadRecord& record : gamepads.records())
            out.push_back(record.deviceNumber);
        return out;
    }
    int state(uint16_t device, const char* name) { return key(device, name).state; }
    void expectAxis(uint16_t device, int32_t axisKey, std::array<float, 3> wanted) {
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(axis(device, axisKey).value[i], wanted[i], 1e-5) << "axis " << axisKey << " [" << i << "]";
    }

    tq::test::FakeHidInput pads;
    tq::RawInputGamepad gamepads{pads};
};

TEST_F(RawInputGamepadTest, EnumerationRegistersForPadsAndNumbersFromTheLastListed) {
    // One pad more than there are numbers. Numbering starts from the last listed, so handle 17
    // gets 33, handle 16 gets 34 and so on down to handle 2 with 33 + 15 = 48; handle 1 finds no
    // number left.
    for (tq::HidDeviceHandle handle = 1; handle <= 17; ++handle)
        pads.plug(handle, tq::test::kGenericPad);
    tq::test::LogCapture log;
    EXPECT_EQ(gamepads.enumerate(kWindow), 16u);
    ASSERT_EQ(pads.registrations.size(), 1u);
    EXPECT_EQ(pads.registrations[0].window, kWindow);
    // On the HID generic desktop page, usage 4 is a joystick and usage 5 a gamepad.
    EXPECT_EQ(pads.registrations[0].usages, (std::vector<uint16_t>{4, 5}));
    EXPECT_EQ(pads.registrations[0].flags, tq::kHidDeviceNotify);

    const std::vector<tq::GamepadRecord> records = gamepads.records();
    ASSERT_EQ(records.size(), 16u);
    EXPECT_EQ(records.front().handle, 17u);
    EXPECT_EQ(records.front().deviceNumber, kGamepad0);
    EXPECT_EQ(records.back().handle, 2u);
    EXPECT_EQ(records.back().deviceNumber, 48);
    EXPECT_EQ(records.back().name, "/dev/hidraw2");
    EXPECT_NE(log.take().find("/dev/hidraw1 is not added: all 16 gamepad numbers are in use"), std::string::npos);
    // With the table full, a pad that has no number is refused, while one that is already open
    // still reports success. Handle 0 is refused as well.
    EXPECT_FALSE(gamepads.openDevice(1));
    EXPECT_TRUE(gamepads.openDevice(17));
    EXPECT_FALSE(gamepads.openDevice(0));
    {
        // A second feed on the same fake system ends its registration when the block closes. The
        // fixture's feed is still alive at the check below, so the count of 1 belongs to this one.
        tq::RawInputGamepad other(pads);
        other.enumerate(kWindow);
    }
    EXPECT_EQ(pads.unregistered, 1);
}

TEST_F(RawInputGamepadTest, TheFamilyComesFromTheNameOrTheCapabilities) {
    // Layout 3 comes from the Xbox 360 descriptor or from a product name with "xbox" or "360" in
    // it, even on a generic descriptor. The DualShock 4 gives 2, the 13-button pad with a second
    // stick 1, and the remaining generic pads 0.
    const struct {
        const char* name;
        const Bytes& descriptor;
        const char* product;
        int32_t layout;
    } cases[] = {
        {"Xbox 360 by name", tq::test::kXbox360, tq::test::kXbox360Product, 3},
        {"Xbox 360 by its capabilities", tq::test::kXbox360, "", 3},
        {"a generic pad called xbox", tq::test::kGenericPad, "Afterglow xbox pad", 3},
        {"a generic pad called 360", tq::test::kGenericPad, "Pad 360", 3},
        {"DualShock 4", tq::test::kDualShock4, tq::test::kDualShock4Product, 2},
        {"13 buttons and a second stick", tq::test::kGenericPad13, "", 1},
        {"generic", tq::test::kGenericPad, "USB Joystick", 0},
        {"generic, signed", tq::test::kSignedGenericPad, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tq::test::FakeHidInput system;
        system.plug(1, c.descriptor, c.product);
        // A new system and feed for each case keep the pad on number 33, whatever the cases before
        // it opened.
        tq::RawInputGamepad feed(system);
        ASSERT_EQ(feed.enumerate(0), 1u);
        EXPECT_EQ(feed.records()[0].layout, c.layout);
        EXPECT_EQ(feed.layoutOf(kGamepad0), c.layout);
    }
    // The fixture's own feed has opened no pad; a number nobody holds answers 0, the same value as
    // the generic layout, so 0 does not prove that a pad is there.
    EXPECT_EQ(gamepads.layoutOf(kGamepad0), 0);
}

TEST_F(RawInputGamepadTest, ButtonsLandOnTheKeysOfTheirLayout) {
    // The lambdas capture nothing, so they convert to plain function pointers, and a row can build
    // its report in its own pad's format from a button mask.
    const struct {
        const char* name;
        const Bytes& descriptor;
        const char* product;
        Bytes (*report)(uint16_t buttons);
        uint16_t button;
        const char* key;
    } cases[] = {
        {"Xbox A", tq::test::kXbox360, tq::test::kXbox360Product, [](uint16_t b) { return xbox({.buttons = b}); }, 0,
         "Key_X360_A"},
        {"Xbox B", tq::test::kXbox360, tq::test::kXbox360Product, [](uint16_t b) { return xbox({.buttons = b}); }, 1,
         "Key_X360_B"},
        {"Xbox X", tq::test::kXbox360, tq::test::kXbox360Product, [](uint16_t b) { return xbox({.buttons = b}); }, 2,
         "Key_X360_X"},
        {"PS share", tq::test::kDualShock4, "", [](uint16_t b) { return ds4({.buttons = b}); }, 8, "Key_PS_Share"},
        {"PS touchpad", tq::test::kDualShock4, "", [](uint16_t b) { return ds4({.buttons = b}); }, 13,
         "Key_PS_TrackpadKey"},
        {"generic first", tq::test::kGenericPad, "", [](uint16_t b) { return generic({.buttons = b}); }, 0,
         "Key_Button0"},
        {"generic twelfth", tq::test::kGenericPad, "", [](uint16_t b) { return generic({.buttons = b}); }, 11,
         "Key_Button11"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tq::test::FakeHidInput system;
        system.plug(1, c.descriptor, c.product);
        tq::RawInputGamepad feed(system);
        ASSERT_EQ(feed.enumerate(0), 1u);
        const auto send = [&](const Bytes& report) {
            const tq::HidInput input{1, report};
            return feed.handleWindowMessage(WindowMessage::HidInput, 0, carrying(input), manager);
        };
        // Button n is bit n of the mask, counted from 0: button 8, PS share, gives 1 << 8 = 256.
        const Bytes down = c.report(static_cast<uint16_t>(1u << c.button));
        EXPECT_EQ(send(down), 1);
        EXPECT_EQ(state(kGamepad0, c.key), tq::kStateDown);
        // The same report again leaves the key at Down and does not turn it into Hold, so a pad
        // that repeats its reports does not look like a second press.
        send(down);
        EXPECT_EQ(state(kGamepad0, c.key), tq::kStateDown);
        send(c.report(0));
        EXPECT_EQ(state(kGamepad0, c.key), tq::kStateUp);
    }
}

TEST_F(RawInputGamepadTest, TwoButtonsOnOneKeyKeepItDownWhileEitherIs) {
    // The product name puts a generic pad on the Xbox 360 layout, where buttons 8 and 10 share the
    // L3 key and buttons 9 and 11 share R3. The capitals show that case does not matter in the
    // name.
    add(1, tq::test::kGenericPad, "XBOX pad");
    // Button 8 alone presses L3. Button 10 joining it is a press on a key already down, hence
    // Hold. Letting go of button 8 keeps Hold because button 10 is still pressed, and the key
    // comes up once both bits are gone.
    const struct {
        uint16_t buttons;
        int state;
    } steps[] = {
        {1 << 8, tq::kStateDown},
        {1 << 8 | 1 << 10, tq::kStateHold},
        {1 << 10, tq::kStateHold},
        {0, tq::kStateUp},
    };
    for (const auto& step : steps) {
        send(1, generic({.buttons = step.buttons}));
        EXPECT_EQ(state(kGamepad0, "Key_X360_L3"), step.state) << step.buttons;
    }
    // Here both buttons arrive in one report, which counts as two presses on R3, so the key is at
    // Hold rather than Down after one of them is released.
    send(1, generic({.buttons = 1 << 9 | 1 << 11}));
    send(1, generic({.buttons = 1 << 11}));
    EXPECT_EQ(state(kGamepad0, "Key_X360_R3"), tq::kStateHold);
}

TEST_F(RawInputGamepadTest, SticksRestInsideTheDeadZoneAndReachOneAtFullTravel) {
    using tq::test::GenericForm;
    // Axis 2 is the left stick, 3 the right stick, 4 the left trigger and 5 the right. Raw Y grows
    // downwards and is turned round, so ly = 0 gives +1. A trigger writes its value to all three
    // components: 51 of 255 gives 0.2. In the signed form 0x81 is -127, full left. The cases about
    // returning to the centre send a deflected report first, since the zero of an untouched stick
    // would prove nothing.
    const struct {
        const char* name;
        const Bytes& descriptor;
        std::vector<Bytes> reports;
        int32_t axis;
        std::array<float, 3> value;
    } cases[] = {
        {"left stick full right", tq::test::kDualShock4, {ds4({.lx = 255})}, 2, {1, 0, 0}},
        {"left stick back at 128", tq::test::kDualShock4, {ds4({.lx = 255}), ds4({.lx = 128})}, 2, {0, 0, 0}},
        {"left stick up", tq::test::kDualShock4, {ds4({.ly = 0})}, 2, {0, 1, 0}},
        {"right stick moved to Rx and Ry", tq::test::kDualShock4, {ds4({.rx = 255, .ry = 255})}, 3, {1, -1, 0}},
        {"left trigger moved to Z, 0 to 1", tq::test::kDualShock4, {ds4({.l2 = 255})}, 4, {1, 1, 1}},
        {"right trigger moved to Rz, 0 to 1", tq::test::kDualShock4, {ds4({.r2 = 51})}, 5, {0.2f, 0.2f, 0.2f}},
        {"a stick on Z and Rz moves to Rx and Ry", tq::test::kGenericPad, {generic({.z = 255, .rz = 0})}, 3, {1, 1, 0}},
        {"Z of a pad with Rx and Ry", tq::test::kGenericPad13,
         {tq::test::genericReport({.z = 255}, GenericForm::Thirteen)}, 4, {2, 2, 2}},
        {"signed: -127 is full left and down", tq::test::kSignedGenericPad,
         {tq::test::genericReport({.x = 0x81, .y = 0x7F}, GenericForm::Signed)}, 2, {-1, -1, 0}},
        {"signed: 0 is the centre", tq::test::kSignedGenericPad,
         {tq::test::genericReport({.x = 0x81}, GenericForm::Signed),
          tq::test::genericReport({.x = 0, .y = 0}, GenericForm::Signed)},
         2, {0, 0, 0}},
        {"16-bit stick", tq::test::kXbox360, {xbox({.x = 65535, .y = 0})}, 2, {1, 1, 0}},
    };
    tq::HidDeviceHandle handle = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++handle;
        add(handle, c.descriptor);
        // The newly opened pad is the last record, and its number names the row to read.
        const uint16_t row = gamepads.records().back().deviceNumber;
        for (const Bytes& report : c.reports)
            EXPECT_EQ(send(handle, report), 1);
        expectAxis(row, c.axis, c.value);
        pads.unplug(handle);
        // Unplugging changes the fake system; the feed drops the pad when it prunes. Pruning after
        // each case leaves the next one with an empty pad list.
        gamepads.pruneDevices();
    }
}

TEST_F(RawInputGamepadTest, StickDirectionsPressPastHalfAndReleaseAfterFallingBack) {
    add(1, tq::test::kDualShock4);
    listen({{"Gamepad0", "Lstick_North"}, {"Gamepad0", "Lstick_South"}});
    send(1, ds4({}));
    // Throws away whatever the neutral report fired, so that the first step starts from an empty
    // list.
    fired();
    // Raw Y for a stick y, after the dead zone, of about 0.3, 0.6, 0.9, 0.8, 0.7, then -1.
    const struct {
        uint8_t ly;
        int north, south;
        Actions fired;
    } steps[] = {
        {71, tq::kStateUp, tq::kStateUp, {}},
        {41, tq::kStateDown, tq::kStateUp, {"Gamepad0.Lstick_North"}},
        {10, tq::kStateDown, tq::kStateUp, {}},
        {20, tq::kStateDown, tq::kStateUp, {}},
        {31, tq::kStateUp, tq::kStateUp, {"Gamepad0.Lstick_North"}},
        {255, tq::kStateUp, tq::kStateDown, {"Gamepad0.Lstick_South"}},
    };
    // North presses at about 0.6 and fires once. It stays down up to 0.9 and back to 0.8, then
    // comes up at 0.7, which is still past half: the release follows the fall from the peak, not
    // the threshold of the press. The jump to -1 presses South, with North already up.
    for (const auto& step : steps) {
        SCOPED_TRACE(static_cast<int>(step.ly));
        send(1, ds4({.ly = step.ly}));
        EXPECT_EQ(state(kGamepad0, "Key_Lstick_North"), step.north);
        EXPECT_EQ(state(kGamepad0, "Key_Lstick_South"), step.south);
        EXPECT_EQ(fired(), step.fired);
    }
}

TEST_F(RawInputGamepadTest, TheHatMovesBetweenDirectionsAndItsNullStatePressesNone) {
    add(1, tq::test::kDualShock4);
    add(2, tq::test::kXbox360);
    listen({{"Gamepad0", "North"}, {"Gamepad0", "Northeast"}, {"Gamepad1", "North"}});
    send(1, ds4({}));
    EXPECT_EQ(fired(), Actions{});
    send(1, ds4({.hat = 0}));
    EXPECT_EQ(fired(), (Actions{"Gamepad0.North"}));
    send(1, ds4({.hat = 1}));
    // Going from one direction to the next fires twice in a fixed order: North is released first,
    // then Northeast is pressed. The key states below confirm which was which.
    EXPECT_EQ(fired(), (Actions{"Gamepad0.North", "Gamepad0.Northeast"}));
    EXPECT_EQ(state(kGamepad0, "Key_North"), tq::kStateUp);
    EXPECT_EQ(state(kGamepad0, "Key_Northeast"), tq::kStateDown);
    send(1, ds4({.hat = tq::test::kHatNull}));
    EXPECT_EQ(fired(), (Actions{"Gamepad0.Northeast"}));
    EXPECT_EQ(state(kGamepad0, "Key_Northeast"), tq::kStateUp);
    // The Xbox pad's hat counts from 1; its 0 is the null state.
    send(2, xbox({.hat = 1}));
    EXPECT_EQ(state(kGamepad1, "Key_North"), tq::kStateDown);
    send(2, xbox({.hat = 0}));
    EXPECT_EQ(state(kGamepad1, "Key_North"), tq::kStateUp);
}

// Both triggers of this pad share one 16-bit axis that rests at 32768: higher values belong to the
// left trigger, lower ones to the right.
TEST_F(RawInputGamepadTest, XboxTriggersPressAndReleaseOncePerPush) {
    add(1, tq::test::kXbox360, tq::test::kXbox360Product);
    listen({{"Gamepad0", "X360_LT"}, {"Gamepad0", "X360_RT"}});
    send(1, xbox({}));
    // However many reports a push takes, it gives two actions and two log lines, one for the press
    // and one for the release. The left push passes 40000 and 50000 on the way up and again on the
    // way down without firing more.
    const struct {
        const char* name;
        std::vector<uint16_t> z;
        Actions fired;
        const char* log;
    } pushes[] = {
        {"left trigger in and out", {40000, 50000, 65535, 50000, 40000, 32768},
         {"Gamepad0.X360_LT", "Gamepad0.X360_LT"}, "\nLT Press\nLT Release"},
        {"right trigger in and out", {20000, 0, 20000, 32768}, {"Gamepad0.X360_RT", "Gamepad0.X360_RT"},
         "\nRT Press\nRT Release"},
        // Let go at once: the key comes up when the value reaches the rest.
        {"left trigger snapping back", {65535, 32768}, {"Gamepad0.X360_LT", "Gamepad0.X360_LT"},
         "\nLT Press\nLT Release"},
    };
    for (const auto& push : pushes) {
        SCOPED_TRACE(push.name);
        // Clears what the neutral report or the previous push left behind; otherwise it would
        // count towards this push.
        fired();
        tq::test::LogCapture log;
        for (uint16_t z : push.z)
            send(1, xbox({.z = z}));
        EXPECT_EQ(fired(), push.fired);
        EXPECT_EQ(log.take(), push.log);
        EXPECT_EQ(state(kGamepad0, "Key_X360_LT"), tq::kStateUp);
        EXPECT_EQ(state(kGamepad0, "Key_X360_RT"), tq::kStateUp);
        // Both axes are checked after either push, so a value left on the opposite trigger would
        // show too.
        expectAxis(kGamepad0, 4, {0, 0, 0});
        expectAxis(kGamepad0, 5, {0, 0, 0});
    }
    tq::test::LogCapture log;
    // The two ends of the shared axis: 65535 is the left trigger at full travel and 0 the right
    // one, and both come out as 1.
    send(1, xbox({.z = 65535}));
    expectAxis(kGamepad0, 4, {1, 1, 1});
    send(1, xbox({.z = 0}));
    expectAxis(kGamepad0, 5, {1, 1, 1});
}

TEST_F(RawInputGamepadTest, SingleGamepadPutsEveryPadOnTheFirstRow) {
    add(1, tq::test::kDualShock4);
    add(2, tq::test::kDualShock4);
    EXPECT_EQ(numbers(), (std::vector<uint16_t>{kGamepad0, kGamepad1}));
    // While this is set, a report lands on row 33 whatever number its pad holds. The pad keeps its
    // number, which is why pad 2 is back on row 34 once the flag is cleared.
    gamepads.singleGamepad = true;
    send(2, ds4({.buttons = 1}));
    EXPECT_EQ(state(kGamepad0, "Key_PS_Square"), tq::kStateDown);
    EXPECT_EQ(state(kGamepad1, "Key_PS_Square"), tq::kStateUp);
    gamepads.singleGamepad = false;
    // The release comes first so that the next report is a new press, this time on the pad's own
    // row.
    send(2, ds4({.buttons = 0}));
    EXPECT_EQ(state(kGamepad1, "Key_PS_Square"), tq::kStateUp);
    send(2, ds4({.buttons = 1}));
    EXPECT_EQ(state(kGamepad1, "Key_PS_Square"), tq::kStateDown);
}

TEST_F(RawInputGamepadTest, SwapsMovePadsAndTheirLayoutsBetweenNumbers) {
    pads.plug(1, tq::test::kDualShock4);
    pads.plug(2, tq::test::kXbox360, tq::test::kXbox360Product);
    // Numbering from the last listed puts the Xbox pad, handle 2, on 33 and the DualShock 4,
    // handle 1, on 34.
    gamepads.enumerate(0);
    EXPECT_EQ(gamepads.layoutOf(kGamepad0), 3);
    EXPECT_EQ(gamepads.layoutOf(kGamepad1), 2);
    gamepads.swapPlayerSlots(kGamepad1, kGamepad0);
    EXPECT_EQ(gamepads.layoutOf(kGamepad0), 2);
    EXPECT_EQ(gamepads.layoutOf(kGamepad1), 3);
    // Nothing numbered 40: only the pad numbered 33 moves.
    gamepads.swapPlayerSlots(40, kGamepad0);
    // The first swap had brought the DualShock 4 to 33, and this one took it on to 40. Nobody
    // holds 33 now, so its layout reads 0, and a report from handle 1 presses the key on row 40.
    EXPECT_EQ(gamepads.layoutOf(kGamepad0), 0);
    send(1, ds4({.buttons = 1}));
    EXPECT_EQ(state(40, "Key_PS_Square"), tq::kStateDown);
}

TEST_F(RawInputGamepadTest, UnpluggingRemovesThePadButItsKeysKeepTheirStates) {
    add(1, tq::test::kDualShock4);
    send(1, ds4({.buttons = 1}));
    pads.unplug(1);
    message(WindowMessage::HidDeviceChange, tq::kHidDeviceRemoval);
    EXPECT_EQ(gamepads.size(), 0u);
    // Removing a pad releases nothing: the key stays down although the pad is gone, and the late
    // report that would have released it is refused because its handle is no longer known.
    EXPECT_EQ(state(kGamepad0, "Key_PS_Square"), tq::kStateDown);
    EXPECT_EQ(send(1, ds4({})), 0);

    pads.plug(5, tq::test::kXbox360);
    message(WindowMessage::HidDeviceChange, tq::kHidDeviceArrival);
    ASSERT_EQ(gamepads.size(), 1u);
    EXPECT_EQ(gamepads.records()[0].handle, 5u);
    // The number of the removed pad is free again, so the newcomer takes 33 and not 34.
    EXPECT_EQ(gamepads.records()[0].deviceNumber, kGamepad0);

    pads.unplug(5);
    pads.plug(6, tq::test::kGenericPad);
    // This one message covers both directions: the feed drops handle 5 and picks up handle 6.
    message(WindowMessage::HidDeviceChange, tq::kHidDevicesChanged);
    ASSERT_EQ(gamepads.size(), 1u);
    EXPECT_EQ(gamepads.records()[0].handle, 6u);
}

TEST_F(RawInputGamepadTest, DeactivationReleasesEveryPadsKeysAndReportsWaitForActivation) {
    add(1, tq::test::kDualShock4);
    add(2, tq::test::kDualShock4);
    // Moves pad 1 to number 40 and leaves pad 2 on 34, so the held keys are spread over rows that
    // are not next to each other.
    gamepads.swapPlayerSlots(kGamepad0, 40);
    send(1, ds4({.buttons = 1}));
    send(2, ds4({.buttons = 2}));
    gamepads.singleGamepad = true;
    // Mask 5 is bits 0 and 2, and bit 2 is Circle. Merging sends it to row 33, which no pad holds,
    // while Square stays down on row 40 from the earlier report. Deactivation therefore has to
    // release keys on three rows, one of them not any pad's own.
    send(1, ds4({.buttons = 5}));
    ASSERT_EQ(state(40, "Key_PS_Square"), tq::kStateDown);
    ASSERT_EQ(state(kGamepad1, "Key_PS_Cross"), tq::kStateDown);
    ASSERT_EQ(state(kGamepad0, "Key_PS_Circle"), tq::kStateDown);

    // The feed acts on the message but answers 0, so a window procedure that checks the result
    // still passes it on.
    EXPECT_EQ(message(WindowMessage::Activate, 0), 0);
    EXPECT_EQ(state(40, "Key_PS_Square"), tq::kStateUp);
    EXPECT_EQ(state(kGamepad1, "Key_PS_Cross"), tq::kStateUp);
    EXPECT_EQ(state(kGamepad0, "Key_PS_Circle"), tq::kStateUp);
    EXPECT_EQ(send(1, ds4({.buttons = 8})), 0);
    EXPECT_EQ(state(kGamepad0, "Key_PS_Triangle"), tq::kStateUp);

    message(WindowMessage::Activate, 1);
    // The same report that was refused while inactive is applied now: mask 8 is bit 3, Triangle.
    EXPECT_EQ(send(1, ds4({.buttons = 8})), 1);
    EXPECT_EQ(state(kGamepad0, "Key_PS_Triangle"), tq::kStateDown);
}

TEST_F(RawInputGamepadTest, RefusedReportsChangeNothingAndAreLoggedOncePerKind) {
    add(1, tq::test::kDualShock4, tq::test::kDualShock4Product);
    // Two kinds of bad report: one cut to 20 bytes, and one of 32 bytes whose first byte, the
    // report ID, is 5, which is not among the pad's input reports.
    Bytes cut = ds4({.buttons = 1});
    cut.resize(20);
    Bytes output(32, 0);
    output[0] = 5;
    tq::test::LogCapture log;
    EXPECT_EQ(send(1, cut), 0);
    EXPECT_EQ(send(1, cut), 0);
    EXPECT_EQ(send(1, output), 0);
    EXPECT_EQ(send(9, ds4({.buttons = 1})), 0);
    EXPECT_EQ(state(kGamepad0, "Key_PS_Square"), tq::kStateUp);
    // Four refusals give two lines. The second cut report repeats a kind already logged, and the
    // report from the unknown handle 9 is refused without a line.
    EXPECT_EQ(log.take(), "\nGamepad Wireless Controller: a report is refused (shorter than its report)"
                          "\nGamepad Wireless Controller: a report is refused (a report ID the pad's input reports "
                          "do not have)");
}

TEST_F(RawInputGamepadTest, DevicesWithoutUsablePadCapabilitiesAreLeftOut) {
    // One capture serves all the blocks. take() also empties it, which the exact comparisons below
    // depend on.
    tq::test::LogCapture log;
    {
        // A keyboard is not a pad: quietly left out.
        pads.plug(1, {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x75, 0x01, 0x95, 0x08,
                      0x81, 0x02, 0xC0});
        EXPECT_FALSE(gamepads.openDevice(1));
        EXPECT_EQ(log.take(), "");
    }
    {
        // A pad without buttons.
        pads.plug(2, {0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x09, 0x30, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0});
        EXPECT_FALSE(gamepads.openDevice(2));
        EXPECT_EQ(log.take(), "\nGamepad /dev/hidraw2: no buttons; it is left out");
    }
    {
        // A pad whose descriptor the parser refuses.
        Bytes open = tq::test::kDualShock4;
        // Losing its last byte is enough for the parser to refuse the descriptor.
        open.pop_back();
        pads.plug(3, open);
        EXPECT_FALSE(gamepads.openDevice(3));
        EXPECT_NE(log.take().find("HID report descriptor refused"), std::string::npos);
    }
    {
        // An X axis of no range is left out, and the rest of the pad works.
        pads.plug(4, {0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x15, 0x05, 0x25, 0x05, 0x75, 0x08, 0x95, 0x01, 0x09, 0x30,
                      0x81, 0x02, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x05, 0x09, 0x19, 0x01, 0x29, 0x08,
                      0x81, 0x02, 0xC0},
                  "Flat");
        EXPECT_TRUE(gamepads.openDevice(4));
        EXPECT_EQ(log.take(), "\nGamepad Flat: axis 0x30 runs from 5 to 5; it is left out");
        EXPECT_EQ(send(4, {0, 9, 1}), 1);
        // The three devices left out before used up no number, so this pad is on row 33.
        EXPECT_EQ(state(kGamepad0, "Key_Button0"), tq::kStateDown);
    }
    EXPECT_EQ(gamepads.size(), 1u);
}

} // namespace
