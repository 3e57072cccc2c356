/*
 * Keeps the list of devices of one kind and gives each a number from a fixed block. enumerate
 * feeds every handle of the right kind to addDevice, which picks the number through freeNumber and
 * asks the system for the name. Number 0 stands for "none" throughout, so the block must not start
 * at 0. The lock is taken per operation, so other threads can see a partly filled list while
 * enumerate runs.
 */
#include "engine/input/input_device_list.h"

#include "engine/input/input_names.h"

#include <algorithm>

namespace tq {

InputDeviceList::InputDeviceList(RawInputSystem& system, RawDeviceKind kind, uint16_t firstNumber)
    : system_(system), kind_(kind), firstNumber_(firstNumber) {}

size_t InputDeviceList::enumerate(WindowHandle window, uint32_t flags) {
    if (window)
        system_.registerDevices(kind_, window, flags | kRawInputDeviceNotify);
    const std::vector<RawInputDevice> listed = system_.deviceList();
    // addDevice refuses handles already listed, so enumerating again keeps their numbers and adds
    // only the new ones.
    for (const RawInputDevice& device : listed)
        if (device.kind == kind_)
            addDevice(device.handle);
    return listed.size();
}

bool InputDeviceList::addDevice(RawInputHandle handle) {
    const LockGuard lock(mutex_);
    const auto listed = [handle](const InputDeviceRecord& r) { return r.handle == handle; };
    if (std::any_of(records_.begin(), records_.end(), listed))
        return false;
    // The number is not reserved until the record is appended; holding the lock from here to there
    // keeps two devices from getting the same one.
    const uint16_t number = freeNumber();
    RawDeviceInfo info;
    if (number == 0 || !system_.deviceInfo(handle, info))
        return false;
    std::string name = info.product;
    if (name.empty() && kind_ == RawDeviceKind::Mouse)
        name = info.path;
    records_.push_back({std::move(name), number, handle});
    return true;
}

size_t InputDeviceList::pruneDevices() {
    const LockGuard lock(mutex_);
    RawDeviceInfo info;
    // The number of a dropped device becomes free and may go to the next one added.
    std::erase_if(records_, [&](const InputDeviceRecord& r) { return !system_.deviceInfo(r.handle, info); });
    return records_.size();
}

void InputDeviceList::swapPlayerSlots(uint16_t a, uint16_t b) {
    const LockGuard lock(mutex_);
    // Both records are looked up before either changes; otherwise the second search could find the
    // record just renumbered to b. If only a is in use, its device takes b and a becomes free.
    InputDeviceRecord* first = lastNumbered(a);
    InputDeviceRecord* second = lastNumbered(b);
    if (first)
        first->deviceNumber = b;
    if (second)
        second->deviceNumber = a;
}

uint16_t InputDeviceList::numberOf(RawInputHandle handle) const {
    const LockGuard lock(mutex_);
    for (const InputDeviceRecord& record : records_)
        if (record.handle == handle)
            return record.deviceNumber;
    return 0;
}

std::vector<InputDeviceRecord> InputDeviceList::records() const {
    const LockGuard lock(mutex_);
    return records_;
}

size_t InputDeviceList::size() const {
    const LockGuard lock(mutex_);
    return records_.size();
}

// The search runs from the back. The pointer leads into records_ and is good only while the lock
// is held and the list keeps its elements.
InputDeviceRecord* InputDeviceList::lastNumbered(uint16_t number) {
    const auto found = std::find_if(records_.rbegin(), records_.rend(),
                                    [number](const InputDeviceRecord& r) { return r.deviceNumber == number; });
    return found == records_.rend() ? nullptr : &*found;
}

// Gaps are filled first: with a block starting at 1 and numbers 1 and 3 in use, the result is 2.
uint16_t InputDeviceList::freeNumber() const {
    for (uint16_t number = firstNumber_; number < firstNumber_ + kDevicesPerKind; ++number) {
        const auto numbered = [number](const InputDeviceRecord& r) { return r.deviceNumber == number; };
        if (std::none_of(records_.begin(), records_.end(), numbered))
            return number;
    }
    return 0;
}

} // namespace tq
