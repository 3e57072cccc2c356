#pragma once

#include "engine/platform/window_message.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tq {

// Names one HID device for as long as it is plugged in; 0 for none. A device that goes and comes
// back is a new device with a new handle.
using HidDeviceHandle = uint64_t;

// Registration flag: send arrivals and removals too.
inline constexpr uint32_t kHidDeviceNotify = 0x1;

// HidDeviceChange messages: wparam is one of these, lparam the device's handle (0 when several
// may have changed).
inline constexpr WParam kHidDeviceArrival = 1;
inline constexpr WParam kHidDeviceRemoval = 2;
inline constexpr WParam kHidDevicesChanged = 7;

// What a device tells of itself: a path naming it, its product name (empty when it gives none)
// and its report descriptor.
struct HidDeviceInfo {
    std::string path;
    std::string product;
    std::vector<uint8_t> reportDescriptor;
};

// One input report as the device sent it, its report ID byte first (0 on devices without IDs).
struct HidInput {
    HidDeviceHandle device = 0;
    std::vector<uint8_t> report;
};

// The system's HID devices as the gamepad feed sees them: registration for reports, the device
// list, what each device tells of itself, and the reports. Reports reach the window procedure as
// HidInput messages and arrivals and removals as HidDeviceChange messages, on the window's
// thread. The feed talks to the devices through this; tests give it one of their own.
class HidInputSystem {
public:
    virtual ~HidInputSystem() = default;

    // The machine's own devices, shared by every feed of the process.
    static HidInputSystem& native();

    // Sends the window the reports of the devices whose first top-level collection is of usage
    // page 1 and one of the usages, and (with kHidDeviceNotify in flags) device changes.
    // Registering again replaces the earlier registration.
    virtual bool registerDevices(WindowHandle window, std::span<const uint16_t> usages, uint32_t flags) = 0;
    // Stops the messages.
    virtual void unregisterDevices() = 0;
    virtual std::vector<HidDeviceHandle> deviceList() = 0;
    // False when the device no longer answers.
    virtual bool deviceInfo(HidDeviceHandle device, HidDeviceInfo& out) = 0;
    // Reads the report a HidInput message's parameter names; false when it names none. The
    // report stays readable while its message is being handled.
    virtual bool readInput(LParam lparam, HidInput& out) = 0;
};

} // namespace tq
