#include "engine/input/raw_input_keyboard_feed.h"

#include "engine/input/input_manager.h"
#include "engine/input/virtual_key_to_key.h"

namespace tq {
namespace {

constexpr int32_t kKeyControl = 48;
constexpr int32_t kKeyAlt = 49;
constexpr int32_t kKeyAltgr = 50;
constexpr int32_t kKeyShift = 51;
constexpr int32_t kKeyLshift = 153;
constexpr int32_t kKeyRshift = 154;
constexpr int32_t kKeyLcontrol = 155;
constexpr int32_t kKeyRcontrol = 156;
constexpr uint16_t kRightShiftMakeCode = 0x36;

} // namespace

RawInputKeyboardFeed::RawInputKeyboardFeed(RawInputSystem& system)
    : Win32KeyboardFeed(system), devices(system, RawDeviceKind::Keyboard, kDeviceKeyboard) {
    system_.registerDevices(RawDeviceKind::Keyboard, 0, 0);
}

RawInputKeyboardFeed::~RawInputKeyboardFeed() { system_.unregisterDevices(RawDeviceKind::Keyboard); }

size_t RawInputKeyboardFeed::enumerate(WindowHandle window) {
    if (devices.enumerate(window, kRawInputNoLegacy) > 0)
        notEnumerated = false;
    return devices.size();
}

LResult RawInputKeyboardFeed::handleWindowMessage(WindowMessage message, WParam wparam, LParam lparam,
                                                  InputManager& input) {
    if (message == WindowMessage::Activate) {
        noteActivation(wparam);
        if (!windowActive())
            releaseHeldKeys(devices.records(), input);
        return 0;
    }
    RawInput raw;
    if (message != WindowMessage::Input || !system_.readInput(lparam, raw))
        return 0;
    if (raw.type == RawInputType::DeviceChange) {
        changeDevices(raw);
        return 0;
    }
    if (raw.type != RawInputType::Keyboard || !windowActive())
        return 0;
    return feedReport(raw.keyboard, raw.device, input);
}

void RawInputKeyboardFeed::changeDevices(const RawInput& change) {
    if (notEnumerated)
        return;
    if (change.removed)
        pruneDevices();
    if (change.arrived)
        enumerate(0);
}

// The generic Control and Shift keys first update the key of their side, and the right Alt key
// is Altgr alone.
LResult RawInputKeyboardFeed::feedReport(const RawKeyboard& report, RawInputHandle handle,
                                         InputManager& input) const {
    const uint16_t listed = devices.numberOf(handle);
    const uint16_t device = listed ? listed : defaultDevice;
    int32_t key = virtual_key_to_key(report.virtualKey);
    if (key == kKeyNone)
        return 0;
    const bool pressed = (report.flags & kRawKeyBreak) == 0;
    const bool extended = (report.flags & kRawKeyE0) != 0;
    if (key == kKeyControl)
        applyLevel(pressed, extended ? kKeyRcontrol : kKeyLcontrol, device, input);
    else if (key == kKeyShift)
        applyLevel(pressed, report.makeCode == kRightShiftMakeCode ? kKeyRshift : kKeyLshift, device, input);
    else if (key == kKeyAlt && extended)
        key = kKeyAltgr;
    applyLevel(pressed, key, device, input);
    return 1;
}

} // namespace tq
