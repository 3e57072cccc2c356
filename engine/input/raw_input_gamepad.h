#pragma once

#include "engine/core/thread_annotations.h"
#include "engine/input/gamepad_device.h"
#include "engine/platform/hid_input.h"
#include "engine/platform/window_message.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tq {

class InputManager;

// A listed pad as the game's menus see it.
struct GamepadRecord {
    std::string name;
    uint16_t deviceNumber = 0;
    int32_t layout = kLayoutGeneric;
    HidDeviceHandle handle = 0;
};

// Turns the reports of HID joysticks and gamepads into key and axis changes. Each listed pad
// reports on a row of its own (33 to 48) unless singleGamepad puts every pad on 33; a player's
// pad is moved onto 33 or 34 by swapping numbers. While the window is inactive, reports are not
// read (the devices report whatever window has the focus).
//
// The window thread handles the messages; the game thread may set singleGamepad, swap player
// slots and read the list meanwhile.
class RawInputGamepad {
public:
    explicit RawInputGamepad(HidInputSystem& system = HidInputSystem::native());
    virtual ~RawInputGamepad();
    RawInputGamepad(const RawInputGamepad&) = delete;
    RawInputGamepad& operator=(const RawInputGamepad&) = delete;

    // With a window, registers for the reports of joysticks and gamepads (usage page 1, usages 4
    // and 5) with device notifications; then opens every listed device, from the last to the
    // first. Returns how many pads are listed.
    size_t enumerate(WindowHandle window);
    // Adds the device under the smallest free number (33 to 48). False for no device, one whose
    // capabilities are not a pad's, or when every number is in use; true when it is listed,
    // already or now.
    bool openDevice(HidDeviceHandle handle);
    // Activate (inactive: releases every held key of row 33 and of every pad's row), device
    // changes (arrival lists the devices again, removal prunes, a change of many does both) and
    // reports. Not 0 when a report was applied.
    LResult handleWindowMessage(WindowMessage message, WParam wparam, LParam lparam, InputManager& input);
    // Drops the pads that no longer answer; the others keep their places and numbers. Their keys
    // keep their states. Returns how many are left.
    size_t pruneDevices();
    // The pad numbered a takes b and the one numbered b takes a; when several share a number the
    // last in the list is the one changed.
    void swapPlayerSlots(uint16_t a, uint16_t b);

    // The layout of the pad numbered n (the last so numbered), 0 when there is none: player p's
    // pad is number 32 + p.
    int32_t layoutOf(uint16_t number) const;
    std::vector<GamepadRecord> records() const;
    size_t size() const;

    // Every pad reports on row 33.
    std::atomic<bool> singleGamepad{false};

private:
    uint16_t freeNumber() const TQ_REQUIRES(mutex_);
    bool listed(HidDeviceHandle handle) const TQ_REQUIRES(mutex_);
    void changeDevices(WParam change);
    LResult feedReport(LParam lparam, InputManager& input);
    void releaseHeldKeys(InputManager& input) const;

    HidInputSystem& system_;
    mutable Mutex mutex_;
    std::vector<GamepadDevice> devices_ TQ_GUARDED_BY(mutex_);
    // Window thread only.
    bool windowActive_ = true;
    bool registered_ = false;
    HidInput input_;
};

} // namespace tq
