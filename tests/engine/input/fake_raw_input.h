#pragma once

#include "engine/platform/raw_input.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace tq::test {

// A keyboard and mouse system that the test plays: devices are plugged in and out by hand, an
// Input message's parameter points straight at the RawInput it carries, and the cursor sits where
// the test puts it. Everything the feeds ask of the system is recorded.
class FakeRawInput : public RawInputSystem {
public:
    struct Device {
        RawInputHandle handle;
        RawDeviceKind kind;
        std::string product;
    };
    struct Registration {
        RawDeviceKind kind;
        WindowHandle window;
        uint32_t flags;
    };

    void plug(RawInputHandle handle, RawDeviceKind kind, std::string product = "") {
        devices.push_back({handle, kind, std::move(product)});
    }
    void unplug(RawInputHandle handle) {
        std::erase_if(devices, [handle](const Device& d) { return d.handle == handle; });
    }

    bool registerDevices(RawDeviceKind kind, WindowHandle window, uint32_t flags) override {
        registrations.push_back({kind, window, flags});
        return true;
    }
    void unregisterDevices(RawDeviceKind kind) override { unregistered.push_back(kind); }
    std::vector<RawInputDevice> deviceList() override {
        std::vector<RawInputDevice> list;
        for (const Device& d : devices)
            list.push_back({d.handle, d.kind});
        return list;
    }
    bool deviceInfo(RawInputHandle handle, RawDeviceInfo& out) override {
        const auto found = std::find_if(devices.begin(), devices.end(), [handle](const Device& d) { return d.handle == handle; });
        if (found == devices.end())
            return false;
        out = {"\\\\?\\HID#" + std::to_string(handle), found->product};
        return true;
    }
    bool readInput(LParam lparam, RawInput& out) override {
        if (!lparam)
            return false;
        out = *reinterpret_cast<const RawInput*>(lparam);
        return true;
    }
    uint16_t asyncKeyState(uint32_t virtualKey) override { return keyLevels[virtualKey]; }
    bool cursorPosition(WindowHandle window, CursorPosition& out) override {
        out.client = cursor;
        out.screen = window ? ScreenPoint{cursor.x + windowOrigin.x, cursor.y + windowOrigin.y} : cursor;
        return true;
    }
    bool setCursorPosition(ScreenPoint screen) override {
        warps.push_back(screen);
        return true;
    }
    bool clientToScreen(WindowHandle window, ScreenPoint& point) override {
        if (!window)
            return false;
        point = {point.x + windowOrigin.x, point.y + windowOrigin.y};
        return true;
    }
    bool clientRect(WindowHandle window, ClientRect& out) override {
        if (!window)
            return false;
        out = client;
        return true;
    }
    void setCursorHidden(WindowHandle window, bool hidden) override { cursorHidden[window] = hidden; }

    std::vector<Device> devices;
    std::vector<Registration> registrations;
    std::vector<RawDeviceKind> unregistered;
    std::map<uint32_t, uint16_t> keyLevels;
    // The cursor in client coordinates of the window, which sits at windowOrigin on the screen.
    ScreenPoint cursor;
    ScreenPoint windowOrigin{100, 50};
    ClientRect client{0, 0, 640, 480};
    std::vector<ScreenPoint> warps;
    std::map<WindowHandle, bool> cursorHidden;
};

// Input messages carrying reports.
inline RawInput keyReport(RawInputHandle device, uint32_t virtualKey, uint16_t flags = 0, uint16_t makeCode = 0) {
    RawInput raw;
    raw.type = RawInputType::Keyboard;
    raw.device = device;
    raw.keyboard = {makeCode, flags, virtualKey};
    return raw;
}

inline RawInput mouseReport(RawInputHandle device, int32_t dx, int32_t dy, uint16_t buttons = 0, int16_t wheel = 0) {
    RawInput raw;
    raw.type = RawInputType::Mouse;
    raw.device = device;
    raw.mouse = {dx, dy, buttons, wheel};
    return raw;
}

// A device change telling of an arrival, or of a removal.
inline RawInput deviceArrival() {
    RawInput raw;
    raw.type = RawInputType::DeviceChange;
    raw.arrived = true;
    return raw;
}

inline RawInput deviceRemoval() {
    RawInput raw;
    raw.type = RawInputType::DeviceChange;
    raw.removed = true;
    return raw;
}

inline LParam carrying(const RawInput& raw) { return reinterpret_cast<LParam>(&raw); }

} // namespace tq::test
