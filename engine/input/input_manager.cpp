/*
 * Keeps a table of key and axis records per device row and tells the active contexts about each
 * change. Presses, releases and axis motion first write the record, then call notifyKey, because
 * the contexts read the table to test their chords and collect values. Axes take the same path as
 * keys, with the axis number as the key. The context list, sorted by descending priority, is
 * guarded by the context lock, which is held for the whole round of matching.
 */
#include "engine/input/input_manager.h"

#include "engine/input/input_context.h"

#include <algorithm>
#include <utility>

namespace tq {

// Keys are numbered from 0 and axes from 1, so axis 4 sits at index 3 of its row. Every record
// carries its own device and number, and the rows get their full size here.
InputManager::InputManager() : keyRows_(kInputDeviceCount), axisRows_(kInputDeviceCount) {
    for (uint16_t device = 0; device < kInputDeviceCount; ++device) {
        keyRows_[device].resize(kInputKeyCount);
        for (uint32_t key = 0; key < kInputKeyCount; ++key)
            keyRows_[device][key] = KeyRecord{device, key};
        axisRows_[device].resize(kInputAxisCount);
        for (uint32_t axis = 1; axis <= kInputAxisCount; ++axis)
            axisRows_[device][axis - 1] = AxisRecord{device, axis};
    }
}

InputManager::~InputManager() = default;

KeyRecord* InputManager::keyRecord(uint16_t device, int32_t key) {
    return const_cast<KeyRecord*>(std::as_const(*this).keyRecord(device, key));
}

const KeyRecord* InputManager::keyRecord(uint16_t device, int32_t key) const {
    // The device is unsigned and needs only an upper bound; the key is signed, so a negative one
    // must be refused before it becomes an index.
    if (device >= kInputDeviceCount || key < 0 || key >= kInputKeyCount)
        return nullptr;
    return &keyRows_[device][static_cast<size_t>(key)];
}

AxisRecord* InputManager::axisRecord(uint16_t device, int32_t axis) {
    return const_cast<AxisRecord*>(std::as_const(*this).axisRecord(device, axis));
}

const AxisRecord* InputManager::axisRecord(uint16_t device, int32_t axis) const {
    if (device >= kInputDeviceCount || !isAxisKey(axis))
        return nullptr;
    // Subtracting 1 relies on isAxisKey accepting nothing outside 1 to kInputAxisCount.
    return &axisRows_[device][static_cast<size_t>(axis - 1)];
}

void InputManager::pressKey(int32_t key, uint16_t device) {
    KeyRecord* record = keyRecord(device, key);
    if (!record)
        return;
    record->previousState = record->state;
    // Three presses from up give down, hold, hold, with previous states up, down, hold. Contexts
    // are told each time, so a repeated press can match again. A key pressed once stays down, not
    // hold, until the next press or release.
    record->state = record->state == kStateUp ? kStateDown : kStateHold;
    notifyKey(key, device);
}

void InputManager::releaseKey(int32_t key, uint16_t device) {
    KeyRecord* record = keyRecord(device, key);
    if (!record)
        return;
    record->previousState = record->state;
    // Releasing a key that is already up tells no context, but its previous state has become up as
    // well.
    if (record->state == kStateUp)
        return;
    record->state = kStateUp;
    notifyKey(key, device);
}

void InputManager::notifyKey(int32_t key, uint16_t device) {
    const LockGuard lock(contextLock_);
    // The first context that consumes the change hides it from those of lower priority.
    for (InputContext* context : activeContexts_)
        if (context->match(device, key, *this))
            return;
}

void InputManager::setAxis(float x, float y, float z, int32_t axis, uint16_t device) {
    AxisRecord* record = axisRecord(device, axis);
    // An unchanged position is dropped: no context is told, and the delta of the last real move
    // stays in the record.
    if (!record || record->value == std::array<float, 3>{x, y, z})
        return;
    setAxisWithExtras(x, y, z, x - record->value[0], y - record->value[1], z - record->value[2], axis, device);
}

void InputManager::addRelativeMotion(float dx, float dy, float dz, uint16_t device) {
    const AxisRecord* record = axisRecord(device, kKeyWheel);
    if (!record || (dx == 0 && dy == 0 && dz == 0))
        return;
    const auto& v = record->value;
    // Motion is added to the stored position: a z of 1 and a dz of 2 store 3 with a delta of 2.
    // The sums are passed by value, so they are complete before the record they came from is
    // overwritten.
    setAxisWithExtras(v[0] + dx, v[1] + dy, v[2] + dz, dx, dy, dz, kKeyWheel, device);
}

// Makes no comparison with the old value: each call shifts it to previousValue and tells the
// contexts, even if the position is the same.
void InputManager::setAxisWithExtras(float x, float y, float z, float dx, float dy, float dz, int32_t axis,
                                     uint16_t device) {
    AxisRecord* record = axisRecord(device, axis);
    if (!record)
        return;
    record->previousValue = record->value;
    record->value = {x, y, z};
    record->delta = {dx, dy, dz};
    notifyKey(axis, device);
}

void InputManager::setAxisScale(uint16_t device, int32_t axis, const std::array<float, 3>& scale) {
    // Contexts read the scale while matching under this lock, so it cannot change halfway through
    // an action's values. No context is told of the new scale.
    const LockGuard lock(contextLock_);
    if (AxisRecord* record = axisRecord(device, axis))
        record->scale = scale;
}

void InputManager::clearTransientKeys(uint16_t device) {
    if (device >= kInputDeviceCount)
        return;
    // Keys go up one at a time in ascending order, each with its own notice. While a key is
    // handled, lower keys of the row are already up and higher ones may still be pressed, which
    // chord checks can see.
    for (KeyRecord& record : keyRows_[device]) {
        if (record.state == kStateUp)
            continue;
        record.previousState = record.state;
        record.state = kStateUp;
        notifyKey(static_cast<int32_t>(record.key), device);
    }
}

void InputManager::pushContext(InputContext* context, int32_t priority) {
    if (!context)
        return;
    const LockGuard lock(contextLock_);
    context->priority_ = priority;
    // A context that already belongs to this manager is in the list, so it is not added a second
    // time.
    if (context->owner_ == this)
        return;
    context->owner_ = this;
    // Only the pointer is kept, so the context must stay alive until removeContext has taken it
    // out.
    activeContexts_.push_back(context);
    sortContexts();
}

void InputManager::removeContext(InputContext* context) {
    const LockGuard lock(contextLock_);
    // A context that was not pushed here is left untouched. Null is never in the list, so removing
    // it does nothing.
    const auto found = std::find(activeContexts_.begin(), activeContexts_.end(), context);
    if (found == activeContexts_.end())
        return;
    activeContexts_.erase(found);
    context->owner_ = nullptr;
    sortContexts();
}

std::vector<InputContext*> InputManager::activeContexts() const {
    const LockGuard lock(contextLock_);
    return activeContexts_;
}

void InputManager::sortContexts() {
    // Contexts of equal priority keep their order: pushing priorities 0, 5 and 5 gives the first
    // 5, the second 5, then 0.
    std::stable_sort(activeContexts_.begin(), activeContexts_.end(),
                     [](const InputContext* a, const InputContext* b) { return a->priority() > b->priority(); });
}

} // namespace tq
