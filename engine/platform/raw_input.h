#pragma once

#include "engine/platform/window_message.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tq {

// Names one keyboard or mouse for as long as it is plugged in; 0 for none.
using RawInputHandle = uint64_t;

enum class RawInputType : uint8_t { Empty, Keyboard, Mouse, DeviceChange };

// Registration flags: DeviceNotify asks for arrival and removal reports; NoLegacy (keyboards only)
// stops the window's own key messages.
inline constexpr uint32_t kRawInputDeviceNotify = 0x1;
inline constexpr uint32_t kRawInputNoLegacy = 0x2;

// Keyboard report flags.
inline constexpr uint16_t kRawKeyBreak = 0x1;  // a release
inline constexpr uint16_t kRawKeyE0 = 0x2;     // the key's make code carries the 0xE0 prefix

// Mouse report button flags. The wheel flag comes with a signed delta of 120 per notch.
inline constexpr uint16_t kRawMouseLeftDown = 0x0001;
inline constexpr uint16_t kRawMouseLeftUp = 0x0002;
inline constexpr uint16_t kRawMouseRightDown = 0x0004;
inline constexpr uint16_t kRawMouseRightUp = 0x0008;
inline constexpr uint16_t kRawMouseMiddleDown = 0x0010;
inline constexpr uint16_t kRawMouseMiddleUp = 0x0020;
inline constexpr uint16_t kRawMouseButton4Down = 0x0040;
inline constexpr uint16_t kRawMouseButton4Up = 0x0080;
inline constexpr uint16_t kRawMouseButton5Down = 0x0100;
inline constexpr uint16_t kRawMouseButton5Up = 0x0200;
inline constexpr uint16_t kRawMouseWheel = 0x0400;
inline constexpr int16_t kWheelDelta = 120;

// A key change named by position: the virtual key of that position on a US layout, the key's
// set-1 make code and kRawKey flags.
struct RawKeyboard {
    uint16_t makeCode = 0;
    uint16_t flags = 0;
    uint32_t virtualKey = 0;
};

struct RawMouse {
    int32_t lastX = 0;  // relative motion in device units
    int32_t lastY = 0;
    uint16_t buttonFlags = 0;
    int16_t buttonData = 0;  // the wheel delta
};

// One input report: a keyboard or mouse report from one device, or a note that devices came or
// went.
struct RawInput {
    RawInputType type = RawInputType::Empty;
    RawInputHandle device = 0;
    RawKeyboard keyboard;
    RawMouse mouse;
    bool arrived = false;
    bool removed = false;
};

enum class RawDeviceKind : uint8_t { Keyboard, Mouse };

struct RawInputDevice {
    RawInputHandle handle = 0;
    RawDeviceKind kind = RawDeviceKind::Keyboard;
};

// What a device tells of itself: a path naming it, and its product name, empty when it gives none.
struct RawDeviceInfo {
    std::string path;
    std::string product;
};

struct ScreenPoint {
    int32_t x = 0;
    int32_t y = 0;
};

struct ClientRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// The cursor's position on the screen and relative to a window's client area.
struct CursorPosition {
    ScreenPoint screen;
    ScreenPoint client;
};

// The system's keyboards and mice as the input feeds see them: registration for reports, the
// device list, report reading, key levels and the system cursor. The feeds talk to the display
// through this; tests give them one of their own.
class RawInputSystem {
public:
    virtual ~RawInputSystem() = default;

    // The display's own implementation, shared by every feed of the process.
    static RawInputSystem& native();

    // Asks for the reports of one kind of device, delivered to the window procedure as Input
    // messages whatever window is given (0 for none); registering a kind again replaces its flags.
    virtual bool registerDevices(RawDeviceKind kind, WindowHandle window, uint32_t flags) = 0;
    // Stops the reports of one kind.
    virtual void unregisterDevices(RawDeviceKind kind) = 0;
    virtual std::vector<RawInputDevice> deviceList() = 0;
    // False when the device no longer answers.
    virtual bool deviceInfo(RawInputHandle device, RawDeviceInfo& out) = 0;
    // Reads the report an Input message's parameter points at; false when it holds none.
    virtual bool readInput(LParam lparam, RawInput& out) = 0;
    // The key's level now: the high bit (0x8000) is set while it is down.
    virtual uint16_t asyncKeyState(uint32_t virtualKey) = 0;
    // The cursor now; without a window (0) the client position is the screen position.
    virtual bool cursorPosition(WindowHandle window, CursorPosition& out) = 0;
    virtual bool setCursorPosition(ScreenPoint screen) = 0;
    virtual bool clientToScreen(WindowHandle window, ScreenPoint& point) = 0;
    // Left and top are 0; right and bottom are the client area's width and height.
    virtual bool clientRect(WindowHandle window, ClientRect& out) = 0;
    // Hides the cursor over the window or gives it back its usual shape.
    virtual void setCursorHidden(WindowHandle window, bool hidden) = 0;
};

// Limits the display's own implementation to the pointer and keyboard of the master pointer of
// that name (PlatformSettings::inputMaster holds the name it starts with); an empty name takes
// every master's devices again. While the master is missing, with a log line, no keyboard or
// mouse reports come, until a device change brings it. False when it is missing now.
bool limitNativeInputToMaster(const std::string& name);

} // namespace tq
