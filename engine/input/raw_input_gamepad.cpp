/*
 * Keeps the list of connected pads and passes each report to the pad it came from. Window messages
 * drive it: device changes add or drop pads, reports are matched to a pad by device handle, and
 * losing activation releases held keys. The list and the pad numbers are shared with the game
 * thread under mutex_, while the system is asked about devices with the lock released. Reports are
 * asked for only by an enumerate call with a window.
 */
#include "engine/input/raw_input_gamepad.h"

#include "engine/core/log.h"
#include "engine/input/gamepad_report.h"
#include "engine/input/input_manager.h"
#include "engine/input/input_names.h"

#include <algorithm>

namespace tq {
namespace {

constexpr uint16_t kPadUsages[] = {4, 5};

} // namespace

RawInputGamepad::RawInputGamepad(HidInputSystem& system) : system_(system) {}

RawInputGamepad::~RawInputGamepad() {
    if (registered_)
        system_.unregisterDevices();
}

size_t RawInputGamepad::enumerate(WindowHandle window) {
    if (window)
        registered_ = system_.registerDevices(window, kPadUsages, kHidDeviceNotify);
    const std::vector<HidDeviceHandle> listed = system_.deviceList();
    // Numbers are given in the order of opening, so with two new pads and none listed before, the
    // last in the system's list gets 33 and the first gets 34.
    for (auto device = listed.rbegin(); device != listed.rend(); ++device)
        openDevice(*device);
    return size();
}

bool RawInputGamepad::openDevice(HidDeviceHandle handle) {
    if (handle == 0)
        return false;
    {
        LockGuard lock(mutex_);
        if (listed(handle))
            return true;
    }
    HidDeviceInfo info;
    GamepadDevice pad;
    if (!system_.deviceInfo(handle, info) || !readGamepadCaps(pad, handle, info))
        return false;
    LockGuard lock(mutex_);
    // The lock was released while the device was queried, so the list is checked again. From here
    // it stays held until the pad is added, which keeps the chosen number free.
    if (listed(handle))
        return true;
    pad.deviceNumber = freeNumber();
    if (pad.deviceNumber == 0) {
        logLine("Gamepad %s is not added: all %d gamepad numbers are in use", pad.name.c_str(), kDevicesPerKind);
        return false;
    }
    devices_.push_back(std::move(pad));
    return true;
}

bool RawInputGamepad::listed(HidDeviceHandle handle) const {
    return std::any_of(devices_.begin(), devices_.end(), [handle](const GamepadDevice& d) { return d.rawHandle == handle; });
}

// 0 when all sixteen numbers are in use.
uint16_t RawInputGamepad::freeNumber() const {
    // The smallest gap is filled first: with 33 and 35 in use the result is 34.
    for (uint16_t number = kDeviceGamepad; number < kDeviceGamepad + kDevicesPerKind; ++number) {
        const auto numbered = [number](const GamepadDevice& d) { return d.deviceNumber == number; };
        if (std::none_of(devices_.begin(), devices_.end(), numbered))
            return number;
    }
    return 0;
}

LResult RawInputGamepad::handleWindowMessage(WindowMessage message, WParam wparam, LParam lparam, InputManager& input) {
    switch (message) {
    case WindowMessage::Activate:
        // Only the low 16 bits tell whether the window is active; whatever the upper bits carry is
        // masked off.
        windowActive_ = (wparam & 0xFFFF) != 0;
        if (!windowActive_)
            releaseHeldKeys(input);
        return 0;
    case WindowMessage::HidDeviceChange: changeDevices(wparam); return 0;
    case WindowMessage::HidInput: return windowActive_ ? feedReport(lparam, input) : 0;
    default: return 0;
    }
}

// When many devices changed, pruning comes first so that the numbers of pads that are gone can go
// to new ones. The window argument 0 lists the devices again without registering a second time.
void RawInputGamepad::changeDevices(WParam change) {
    if (change == kHidDeviceRemoval || change == kHidDevicesChanged)
        pruneDevices();
    if (change == kHidDeviceArrival || change == kHidDevicesChanged)
        enumerate(0);
}

LResult RawInputGamepad::feedReport(LParam lparam, InputManager& input) {
    if (!system_.readInput(lparam, input_))
        return 0;
    // Held until the report has been read, because pad points into devices_. A report from a
    // device that is not listed gives 0.
    LockGuard lock(mutex_);
    const auto pad = std::find_if(devices_.begin(), devices_.end(),
                                  [this](const GamepadDevice& d) { return d.rawHandle == input_.device; });
    return pad == devices_.end() ? 0 : readReport(*pad, input_.report, input, singleGamepad);
}

// Row 33 too: with singleGamepad every pad reported there, whatever its number.
void RawInputGamepad::releaseHeldKeys(InputManager& input) const {
    std::vector<uint16_t> rows{kDeviceGamepad};
    {
        LockGuard lock(mutex_);
        for (const GamepadDevice& pad : devices_)
            rows.push_back(pad.deviceNumber);
    }
    // Done on a copy of the row numbers, after mutex_ is released, since releasing a key notifies
    // the input contexts.
    for (uint16_t row : rows)
        input.clearTransientKeys(row);
}

size_t RawInputGamepad::pruneDevices() {
    std::vector<HidDeviceHandle> handles;
    {
        LockGuard lock(mutex_);
        for (const GamepadDevice& pad : devices_)
            handles.push_back(pad.rawHandle);
    }
    HidDeviceInfo info;
    // Removes the handles that still answer, so what remains are the pads to drop. A pad added
    // before the lock is taken again is not among them and stays listed.
    std::erase_if(handles, [&](HidDeviceHandle h) { return system_.deviceInfo(h, info); });
    LockGuard lock(mutex_);
    std::erase_if(devices_, [&](const GamepadDevice& d) {
        return std::find(handles.begin(), handles.end(), d.rawHandle) != handles.end();
    });
    return devices_.size();
}

void RawInputGamepad::swapPlayerSlots(uint16_t a, uint16_t b) {
    LockGuard lock(mutex_);
    const auto lastNumbered = [this](uint16_t number) TQ_REQUIRES(mutex_) {
        const auto found = std::find_if(devices_.rbegin(), devices_.rend(),
                                        [number](const GamepadDevice& d) { return d.deviceNumber == number; });
        return found == devices_.rend() ? nullptr : &*found;
    };
    // Both pads are looked up before either number changes. Otherwise, with pads numbered 34 and
    // 33 in list order, swapping 33 and 34 would turn the second into 34, find it again as the
    // last 34 and turn it back. If only one number is in use, that pad simply moves to the other.
    GamepadDevice* first = lastNumbered(a);
    GamepadDevice* second = lastNumbered(b);
    if (first)
        first->deviceNumber = b;
    if (second)
        second->deviceNumber = a;
}

int32_t RawInputGamepad::layoutOf(uint16_t number) const {
    LockGuard lock(mutex_);
    // Searches from the back, as swapPlayerSlots does, so both pick the same pad when a number is
    // shared.
    const auto found = std::find_if(devices_.rbegin(), devices_.rend(),
                                    [number](const GamepadDevice& d) { return d.deviceNumber == number; });
    return found == devices_.rend() ? kLayoutGeneric : found->layout;
}

// Returns copies made under the lock, so the caller can go on using them while pads come and go.
std::vector<GamepadRecord> RawInputGamepad::records() const {
    LockGuard lock(mutex_);
    std::vector<GamepadRecord> out;
    for (const GamepadDevice& pad : devices_)
        out.push_back({pad.name, pad.deviceNumber, pad.layout, pad.rawHandle});
    return out;
}

size_t RawInputGamepad::size() const {
    LockGuard lock(mutex_);
    return devices_.size();
}

} // namespace tq
