#pragma once

#include "engine/input/input_device_list.h"
#include "engine/input/win32_input_feed.h"

namespace tq {

// Turns keyboard reports into key changes. Every listed keyboard reports on its own row (17 to
// 32); keyboards that were never listed report on row 17. Keys are named by their place on the
// keyboard, so bindings do not move with the layout.
class RawInputKeyboardFeed : public Win32KeyboardFeed {
public:
    // Registers for keyboard reports (no window, no flags).
    explicit RawInputKeyboardFeed(RawInputSystem& system = RawInputSystem::native());
    ~RawInputKeyboardFeed() override;

    // Activate (inactive: releases every held key), device changes once a listing has found
    // devices, and keyboard reports, which it consumes.
    LResult handleWindowMessage(WindowMessage message, WParam wparam, LParam lparam,
                                InputManager& input) override;

    // With a window, registers for its reports with device notifications and without the
    // window's own key messages; then lists the keyboards. Returns how many are listed.
    size_t enumerate(WindowHandle window);
    size_t pruneDevices() { return devices.pruneDevices(); }
    void swapPlayerSlots(uint16_t a, uint16_t b) { devices.swapPlayerSlots(a, b); }

    InputDeviceList devices;
    // Device changes are ignored until a listing has found any device.
    bool notEnumerated = true;

private:
    LResult feedReport(const RawKeyboard& report, RawInputHandle device, InputManager& input) const;
    void changeDevices(const RawInput& change);
};

} // namespace tq
