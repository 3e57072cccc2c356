/*
 * Builds XInput2 events by hand and checks what decodeRawEvent makes of them, with no X server
 * involved. The fixture's raw and motion helpers fill an XIRawEvent, pass it through decode, which
 * wraps it in a cookie, and expect it to be accepted; tests of other or rejected events call
 * decode themselves. The cases cover keys, buttons and wheel, motion, device hierarchy changes,
 * and events that must give no report.
 */
#include <gtest/gtest.h>

#include "engine/platform/x11_raw_event.h"

#include <X11/extensions/XInput2.h>

#include <vector>

namespace {

// Stands for the opcode a server would assign to XInput2. The value only has to match between the
// cookie and the decoder's argument, and a test passes another extension number to break that
// match.
constexpr int kOpcode = 131;

// An XInput2 event as Xlib hands it over once its data is fetched.
class X11RawEventTest : public testing::Test {
protected:
    bool decode(int evtype, void* data, tq::RawInput& out, int extension = kOpcode) {
        XGenericEventCookie cookie{};
        cookie.type = GenericEvent;
        cookie.extension = extension;
        cookie.evtype = evtype;
        cookie.data = data;
        return tq::x11::decodeRawEvent(cookie, kOpcode, out);
    }

    // The device id 2 and the source id 12 differ on purpose: the check on out.device passes only
    // if the handle is taken from sourceid, the device that made the event, and not from deviceid.
    tq::RawInput raw(int evtype, int detail, int source = 12) {
        XIRawEvent event{};
        event.evtype = evtype;
        event.deviceid = 2;
        event.sourceid = source;
        event.detail = detail;
        tq::RawInput out;
        EXPECT_TRUE(decode(evtype, &event, out));
        EXPECT_EQ(out.device, static_cast<tq::RawInputHandle>(source));
        return out;
    }

    // Motion with the given valuators set; values are packed in valuator order.
    tq::RawInput motion(std::vector<int> valuators, std::vector<double> values) {
        // One byte of mask covers valuators 0 to 7. The values hold an entry only for each set
        // bit, so {1} with {-7} gives mask 0b10 and a single value at index 0, which belongs to
        // valuator 1.
        unsigned char mask[1] = {};
        for (int v : valuators)
            XISetMask(mask, v);
        XIRawEvent event{};
        event.evtype = XI_RawMotion;
        event.sourceid = 12;
        event.valuators = {1, mask, values.data()};
        event.raw_values = values.data();
        tq::RawInput out;
        EXPECT_TRUE(decode(XI_RawMotion, &event, out));
        EXPECT_EQ(out.type, tq::RawInputType::Mouse);
        return out;
    }
};

TEST_F(X11RawEventTest, RawKeysBecomeKeyboardReportsByPlace) {
    const tq::RawInput press = raw(XI_RawKeyPress, 62);
    EXPECT_EQ(press.type, tq::RawInputType::Keyboard);
    // 16 and 17 are the generic shift and control codes. The side is left to the make code, 0x36
    // for the right shift, and to the E0 flag, set for the right control at key code 105.
    EXPECT_EQ(press.keyboard.virtualKey, 16u);
    EXPECT_EQ(press.keyboard.makeCode, 0x36);
    EXPECT_EQ(press.keyboard.flags, 0);
    const tq::RawInput release = raw(XI_RawKeyRelease, 105);
    EXPECT_EQ(release.keyboard.virtualKey, 17u);
    EXPECT_EQ(release.keyboard.flags, tq::kRawKeyBreak | tq::kRawKeyE0);
    // A key without a place still reports, with no virtual key.
    EXPECT_EQ(raw(XI_RawKeyPress, 7).keyboard.virtualKey, 0u);
}

TEST_F(X11RawEventTest, ButtonsAndWheelNotchesBecomeMouseFlags) {
    // X reports a wheel notch as a press and release of button 4 or 5. The press carries the whole
    // notch, +120 or -120, so the release must add nothing; it still decodes as a mouse report,
    // with no flags, and so does button 6.
    const struct {
        int evtype;
        int button;
        uint16_t flags;
        int16_t data;
    } cases[] = {
        {XI_RawButtonPress, 1, tq::kRawMouseLeftDown, 0},     {XI_RawButtonRelease, 1, tq::kRawMouseLeftUp, 0},
        {XI_RawButtonPress, 2, tq::kRawMouseMiddleDown, 0},   {XI_RawButtonRelease, 2, tq::kRawMouseMiddleUp, 0},
        {XI_RawButtonPress, 3, tq::kRawMouseRightDown, 0},    {XI_RawButtonRelease, 3, tq::kRawMouseRightUp, 0},
        {XI_RawButtonPress, 8, tq::kRawMouseButton4Down, 0},  {XI_RawButtonRelease, 8, tq::kRawMouseButton4Up, 0},
        {XI_RawButtonPress, 9, tq::kRawMouseButton5Down, 0},  {XI_RawButtonRelease, 9, tq::kRawMouseButton5Up, 0},
        {XI_RawButtonPress, 4, tq::kRawMouseWheel, 120},      {XI_RawButtonPress, 5, tq::kRawMouseWheel, -120},
        {XI_RawButtonRelease, 4, 0, 0},                       {XI_RawButtonPress, 6, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.evtype << " " << c.button);
        const tq::RawInput out = raw(c.evtype, c.button);
        EXPECT_EQ(out.type, tq::RawInputType::Mouse);
        EXPECT_EQ(out.mouse.buttonFlags, c.flags);
        EXPECT_EQ(out.mouse.buttonData, c.data);
        EXPECT_EQ(out.mouse.lastX, 0);
    }
}

TEST_F(X11RawEventTest, MotionTakesTheFirstTwoValuatorsOnly) {
    tq::RawInput out = motion({0, 1}, {5, -3});
    EXPECT_EQ(out.mouse.lastX, 5);
    EXPECT_EQ(out.mouse.lastY, -3);
    // Only y moved: its value is the first one packed.
    out = motion({1}, {-7});
    EXPECT_EQ(out.mouse.lastX, 0);
    EXPECT_EQ(out.mouse.lastY, -7);
    // A scroll valuator beside x is not motion.
    out = motion({0, 3}, {2.6, 15});
    // 2.6 is rounded to 3, where cutting off the fraction would give 2. The 15 belongs to valuator
    // 3 and must not end up in lastY, although it is the second value packed.
    EXPECT_EQ(out.mouse.lastX, 3);
    EXPECT_EQ(out.mouse.lastY, 0);
    EXPECT_EQ(out.mouse.buttonFlags, 0);
}

TEST_F(X11RawEventTest, HierarchyChangesTellArrivalsAndRemovals) {
    // Adding or enabling a device counts as an arrival, removing or disabling it as a removal, and
    // one event may be both. Attaching a device to another master or detaching it is neither, so
    // such an event is not decoded.
    const struct {
        int flags;
        bool decoded, arrived, removed;
    } cases[] = {
        {XISlaveAdded, true, true, false},
        {XIMasterAdded | XISlaveAdded, true, true, false},
        {XIDeviceEnabled, true, true, false},
        {XISlaveRemoved, true, false, true},
        {XIDeviceDisabled, true, false, true},
        {XISlaveAdded | XISlaveRemoved, true, true, true},
        {XISlaveAttached | XISlaveDetached, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        XIHierarchyEvent event{};
        event.evtype = XI_HierarchyChanged;
        event.flags = c.flags;
        tq::RawInput out;
        EXPECT_EQ(decode(XI_HierarchyChanged, &event, out), c.decoded);
        // A rejected event gives no report whose fields could be compared.
        if (!c.decoded)
            continue;
        EXPECT_EQ(out.type, tq::RawInputType::DeviceChange);
        EXPECT_EQ(out.arrived, c.arrived);
        EXPECT_EQ(out.removed, c.removed);
    }
}

TEST_F(X11RawEventTest, OtherEventsAreNoReports) {
    XIRawEvent event{};
    event.sourceid = 12;
    tq::RawInput out;
    {
        // another extension's event
        EXPECT_FALSE(decode(XI_RawKeyPress, &event, out, kOpcode + 1));
    }
    {
        // an event whose data was not fetched
        EXPECT_FALSE(decode(XI_RawKeyPress, nullptr, out));
    }
    {
        // a device event of a window rather than a raw one
        XIDeviceEvent device{};
        EXPECT_FALSE(decode(XI_KeyPress, &device, out));
        // The same report went through all three rejected calls, so this shows that none of them
        // set its type.
        EXPECT_EQ(out.type, tq::RawInputType::Empty);
    }
}

} // namespace
