#pragma once

#include "engine/core/thread_annotations.h"
#include "engine/platform/raw_input.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tq {

// One listed keyboard or mouse and the device row it reports on.
struct InputDeviceRecord {
    std::string name;  // UTF-8
    uint16_t deviceNumber = 0;
    RawInputHandle handle = 0;
};

// The keyboards or the mice a feed has listed, each with a device number of its own among the
// sixteen of its kind. Numbers, once given, change only by swapPlayerSlots, which the game thread
// calls while the window thread reads the list; every operation takes the list's lock.
class InputDeviceList {
public:
    InputDeviceList(RawInputSystem& system, RawDeviceKind kind, uint16_t firstNumber);

    // Registers the kind again for the window with the flags and device notifications (no window:
    // no registration), then adds every listed device of the kind in list order. Returns how
    // many devices of any kind the system listed.
    size_t enumerate(WindowHandle window, uint32_t flags) TQ_EXCLUDES(mutex_);
    // Adds a device under the smallest free number. False when it is listed already, no longer
    // answers or every number is in use. A device without a product name is named by its path
    // when names fall back to paths (mice), else it stays unnamed.
    bool addDevice(RawInputHandle handle) TQ_EXCLUDES(mutex_);
    // Drops the devices that no longer answer; the others keep their places and numbers.
    // Returns how many are left.
    size_t pruneDevices() TQ_EXCLUDES(mutex_);
    // The device numbered a takes b and the one numbered b takes a; when several share a number
    // the last in the list is the one changed.
    void swapPlayerSlots(uint16_t a, uint16_t b) TQ_EXCLUDES(mutex_);

    // The device's number; 0 when it is not listed.
    uint16_t numberOf(RawInputHandle handle) const TQ_EXCLUDES(mutex_);
    std::vector<InputDeviceRecord> records() const TQ_EXCLUDES(mutex_);
    size_t size() const TQ_EXCLUDES(mutex_);

private:
    // 0 when all sixteen numbers are in use.
    uint16_t freeNumber() const TQ_REQUIRES(mutex_);
    // The last listed device of that number; null when none has it.
    InputDeviceRecord* lastNumbered(uint16_t number) TQ_REQUIRES(mutex_);

    RawInputSystem& system_;
    const RawDeviceKind kind_;
    const uint16_t firstNumber_;
    mutable Mutex mutex_;
    std::vector<InputDeviceRecord> records_ TQ_GUARDED_BY(mutex_);
};

} // namespace tq
