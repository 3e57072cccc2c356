#pragma once

#include <cstdint>

namespace tq {

// The X window id of a window; 0 for none.
using WindowHandle = uint64_t;
using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;

// The messages a window's procedure receives. Parameters:
// - Null: does nothing; it wakes a thread that waits for messages (see Win32Window::requestQuit).
// - NcCreate: lparam is the Win32Window being created.
// - Size: wparam a SizeKind, lparam the client size packed as a point (width, height).
// - Activate: wparam 1 when the window becomes active, 0 when it stops being active.
// - KeyDown, KeyUp: wparam the key's virtual key (its X keysym, lower case for letters), lparam
//   the key data (see keyData below).
// - MouseMove and the button messages: lparam the pointer's client position packed as a point.
// - Input: lparam points to the XGenericEventCookie of an extension event (XInput2 raw input,
//   device changes) with its data fetched; valid only while the message is being handled. The
//   input feeds select these events on the root window themselves.
// - SetCursor: the pointer moved over the window, which may now choose its cursor; wparam is the
//   window. It comes before the MouseMove message of the same motion.
// - HidInput: lparam names an input report of a HID device (see HidInputSystem::readInput);
//   valid only while the message is being handled.
// - HidDeviceChange: a HID device came or went; wparam kHidDeviceArrival or kHidDeviceRemoval
//   (hid_input.h), lparam the device.
// - Close: the user or the window manager asked to close the window.
// - Quit: ends getMessage's run (see Win32Window::getMessage).
// GetMinMaxInfo, Clear and the double-click messages are never generated here (the window
// manager keeps size limits, and the window class asks for no double clicks); procedures may
// still name them.
enum class WindowMessage : uint32_t {
    Null,
    NcCreate,
    Destroy,
    Size,
    Activate,
    SetFocus,
    KillFocus,
    Close,
    Quit,
    GetMinMaxInfo,
    Clear,
    Input,
    KeyDown,
    KeyUp,
    MouseMove,
    LButtonDown,
    LButtonUp,
    LButtonDblClk,
    RButtonDown,
    RButtonUp,
    RButtonDblClk,
    MButtonDown,
    MButtonUp,
    MButtonDblClk,
    SetCursor,
    HidInput,
    HidDeviceChange,
};

enum class SizeKind : WParam { Restored = 0, Minimized = 1, Maximized = 2 };

// One message taken from a window's queue.
struct WindowMsg {
    WindowHandle window = 0;
    WindowMessage message = WindowMessage::Null;
    WParam wparam = 0;
    LParam lparam = 0;
};

// A window procedure: the window's class procedure or its object's.
using WindowProcedure = LResult (*)(WindowHandle, WindowMessage, WParam, LParam);

// Two signed 16-bit coordinates in one parameter, x in the low word.
constexpr LParam packPoint(int x, int y) {
    return static_cast<LParam>((static_cast<uint32_t>(x) & 0xFFFFu) |
                               ((static_cast<uint32_t>(y) & 0xFFFFu) << 16));
}
constexpr int pointX(LParam lparam) { return static_cast<int16_t>(lparam & 0xFFFF); }
constexpr int pointY(LParam lparam) { return static_cast<int16_t>((lparam >> 16) & 0xFFFF); }

// Key data: a repeat count of 1 in bits 0-15, the X key code in bits 16-23, bit 30 set when the
// key was already down, bit 31 set on release.
constexpr LParam keyData(unsigned keycode, bool wasDown, bool released) {
    return static_cast<LParam>(1u | ((keycode & 0xFFu) << 16) | (wasDown ? 1u << 30 : 0u) |
                               (released ? 1u << 31 : 0u));
}

} // namespace tq
