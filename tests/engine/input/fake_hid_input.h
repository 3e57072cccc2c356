/*
 * Answers the HidInputSystem calls from plain vectors. A test changes the device list through plug
 * and unplug, and deviceList and deviceInfo read that same list, so a change shows at the next
 * query. carrying makes the message parameter that readInput turns back into a HidInput, while
 * registering and unregistering only leave a trace for the test to check.
 */
#pragma once

#include "engine/platform/hid_input.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tq::test {

// HID devices that the test plays: plugged in and out by hand, each with its report descriptor;
// a HidInput message's parameter points straight at the HidInput it carries. Registrations are
// recorded.
class FakeHidInput : public HidInputSystem {
public:
    struct Device {
        HidDeviceHandle handle;
        std::vector<uint8_t> descriptor;
        std::string product;
    };
    struct Registration {
        WindowHandle window;
        std::vector<uint16_t> usages;
        uint32_t flags;
    };

    // Handles are not checked for duplicates: one plugged twice is listed twice, deviceInfo
    // answers with the first entry, and unplug removes both.
    void plug(HidDeviceHandle handle, const std::vector<uint8_t>& descriptor, std::string product = "") {
        devices.push_back({handle, descriptor, std::move(product)});
    }
    void unplug(HidDeviceHandle handle) {
        std::erase_if(devices, [handle](const Device& d) { return d.handle == handle; });
    }

    bool registerDevices(WindowHandle window, std::span<const uint16_t> usages, uint32_t flags) override {
        registrations.push_back({window, {usages.begin(), usages.end()}, flags});
        return true;
    }
    void unregisterDevices() override { ++unregistered; }
    std::vector<HidDeviceHandle> deviceList() override {
        std::vector<HidDeviceHandle> list;
        for (const Device& d : devices)
            list.push_back(d.handle);
        return list;
    }
    bool deviceInfo(HidDeviceHandle handle, HidDeviceInfo& out) override {
        const auto found = std::find_if(devices.begin(), devices.end(), [handle](const Device& d) { return d.handle == handle; });
        if (found == devices.end())
            return false;
        // The path is built from the handle, so handle 3 gives /dev/hidraw3.
        out = {"/dev/hidraw" + std::to_string(handle), found->product, found->descriptor};
        return true;
    }
    bool readInput(LParam lparam, HidInput& out) override {
        if (!lparam)
            return false;
        out = *reinterpret_cast<const HidInput*>(lparam);
        return true;
    }

    std::vector<Device> devices;
    std::vector<Registration> registrations;
    int unregistered = 0;
};

// Only the address travels, so the input must live until the message has been read.
inline LParam carrying(const HidInput& input) { return reinterpret_cast<LParam>(&input); }

} // namespace tq::test
