/*
 * Decodes the fetched data of one XInput2 event into a RawInput report without asking the X server
 * anything. decodeRawEvent checks the extension, resets the report and lets the event type decide
 * how the untyped data is read; the key, button and motion helpers then fill in their own part. No
 * state is kept between events, so the cookie's data is needed only during the call.
 */
#include "engine/platform/x11_raw_event.h"

#include "engine/platform/x11_key_positions.h"

#include <X11/extensions/XInput2.h>

#include <cmath>

namespace tq::x11 {
namespace {

// Enabling or disabling a device counts as its coming or going, just like adding or removing it.
constexpr int kArrivalFlags = XIMasterAdded | XISlaveAdded | XIDeviceEnabled;
constexpr int kRemovalFlags = XIMasterRemoved | XISlaveRemoved | XIDeviceDisabled;

// X numbers the wheel's notches as buttons 4 (forward) and 5 (back), the horizontal wheel as 6
// and 7, and the side buttons as 8 (back) and 9 (forward).
uint16_t buttonFlags(int button, bool press) {
    switch (button) {
    case 1: return press ? kRawMouseLeftDown : kRawMouseLeftUp;
    case 2: return press ? kRawMouseMiddleDown : kRawMouseMiddleUp;
    case 3: return press ? kRawMouseRightDown : kRawMouseRightUp;
    // A wheel notch is reported once, on the press; the release that X sends after it gets no
    // flags.
    case 4:
    case 5: return press ? kRawMouseWheel : 0;
    case 8: return press ? kRawMouseButton4Down : kRawMouseButton4Up;
    case 9: return press ? kRawMouseButton5Down : kRawMouseButton5Up;
    default: return 0;
    }
}

void decodeKey(const XIRawEvent& event, RawInput& out) {
    const KeyPosition place = keyPosition(static_cast<unsigned>(event.detail));
    out.type = RawInputType::Keyboard;
    out.keyboard.virtualKey = place.virtualKey;
    out.keyboard.makeCode = place.makeCode;
    // The two flags combine: releasing the right Control key sets both kRawKeyBreak and kRawKeyE0.
    out.keyboard.flags = static_cast<uint16_t>((event.evtype == XI_RawKeyRelease ? kRawKeyBreak : 0) |
                                               (place.extended ? kRawKeyE0 : 0));
}

void decodeButton(const XIRawEvent& event, RawInput& out) {
    out.type = RawInputType::Mouse;
    out.mouse.buttonFlags = buttonFlags(event.detail, event.evtype == XI_RawButtonPress);
    if (out.mouse.buttonFlags == kRawMouseWheel)
        out.mouse.buttonData = event.detail == 4 ? kWheelDelta : static_cast<int16_t>(-kWheelDelta);
}

// The unaccelerated values come packed, one for each valuator set in the mask; valuators 0 and 1
// are the x and y motion (further ones, such as smooth scrolling, are left out).
void decodeMotion(const XIRawEvent& event, RawInput& out) {
    out.type = RawInputType::Mouse;
    const XIValuatorState& valuators = event.valuators;
    // Moves on only past axes that are present, so motion along y alone has its value at index 0.
    int packed = 0;
    for (int axis = 0; axis < 2 && axis < valuators.mask_len * 8; ++axis) {
        if (!XIMaskIsSet(valuators.mask, axis))
            continue;
        const auto motion = static_cast<int32_t>(std::lround(event.raw_values[packed++]));
        (axis == 0 ? out.mouse.lastX : out.mouse.lastY) = motion;
    }
}

} // namespace

bool decodeRawEvent(const XGenericEventCookie& cookie, int inputOpcode, RawInput& out) {
    // Here out is left untouched; past this point it is overwritten even when the result is false.
    if (cookie.extension != inputOpcode || !cookie.data)
        return false;
    out = {};
    // Hierarchy events have a structure of their own, so they must be dealt with before the data
    // is read as an XIRawEvent.
    if (cookie.evtype == XI_HierarchyChanged) {
        const auto& event = *static_cast<const XIHierarchyEvent*>(cookie.data);
        out.type = RawInputType::DeviceChange;
        out.arrived = (event.flags & kArrivalFlags) != 0;
        out.removed = (event.flags & kRemovalFlags) != 0;
        // One event can report both an arrival and a removal. One that carries neither, such as a
        // slave merely attached to another master, is not passed on.
        return out.arrived || out.removed;
    }
    const auto& event = *static_cast<const XIRawEvent*>(cookie.data);
    out.device = static_cast<RawInputHandle>(event.sourceid);
    switch (cookie.evtype) {
    case XI_RawKeyPress:
    case XI_RawKeyRelease: decodeKey(event, out); return true;
    case XI_RawButtonPress:
    case XI_RawButtonRelease: decodeButton(event, out); return true;
    case XI_RawMotion: decodeMotion(event, out); return true;
    default: out = {}; return false;
    }
}

} // namespace tq::x11
