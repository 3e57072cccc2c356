#pragma once

#include "engine/core/thread_annotations.h"
#include "engine/input/input_names.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace tq {

class InputActionDispatcher;
class InputContext;

// The state of one key of one device.
struct KeyRecord {
    uint16_t device = 0;
    uint32_t key = 0;
    int32_t state = kStateUp;
    int32_t previousState = kStateUp;
    // Not written by the feeds; actions that ask for this key's feedback carry them.
    float value = 0;
    float value2 = 0;
    float scale = 1;
};

// The state of one axis (keys 1 to 6) of one device.
struct AxisRecord {
    uint16_t device = 0;
    uint32_t axis = 0;
    std::array<float, 3> value{};
    std::array<float, 3> previousValue{};
    std::array<float, 3> delta{};
    std::array<float, 3> scale{1, 1, 1};
};

// The current state of every key and axis of every device row, and the active input contexts.
// The feeds write a change into the table on the window thread and the change is offered to the
// contexts from the highest priority down until one consumes it; matching contexts post their
// actions to the dispatcher, where the game thread picks them up. The game thread pushes and
// removes contexts, so the context list has a lock of its own, held while a change is offered.
class InputManager {
public:
    InputManager();
    ~InputManager();
    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    // The record of a device row's key or axis (axis 1 to 6); null for ids outside the table.
    KeyRecord* keyRecord(uint16_t device, int32_t key);
    const KeyRecord* keyRecord(uint16_t device, int32_t key) const;
    AxisRecord* axisRecord(uint16_t device, int32_t axis);
    const AxisRecord* axisRecord(uint16_t device, int32_t axis) const;

    // The feeds' key updates. A press makes an Up key Down and any other key Hold, and always
    // notifies; a release makes a pressed key Up and notifies, and does nothing to an Up key.
    // A feed that reports levels presses for a pressed level and releases otherwise.
    void pressKey(int32_t key, uint16_t device);
    void releaseKey(int32_t key, uint16_t device);

    // Offers a change to the active contexts, highest priority first, until one consumes it.
    void notifyKey(int32_t key, uint16_t device) TQ_EXCLUDES(contextLock_);

    // Sets an axis and notifies, unless the value is the current one.
    void setAxis(float x, float y, float z, int32_t axis, uint16_t device);
    // Adds a motion to the wheel axis and notifies, unless the motion is zero.
    void addRelativeMotion(float dx, float dy, float dz, uint16_t device);
    // Sets an axis with a delta of the caller's and always notifies.
    void setAxisWithExtras(float x, float y, float z, float dx, float dy, float dz, int32_t axis, uint16_t device);

    // Game thread. Sets the scale that actions carry for an axis (1 to 6); the contexts read it
    // on the window thread, so it is written under the context lock.
    void setAxisScale(uint16_t device, int32_t axis, const std::array<float, 3>& scale) TQ_EXCLUDES(contextLock_);

    // Releases every pressed key of the row, in key order (when the window loses the focus).
    void clearTransientKeys(uint16_t device);

    // Game thread. Sets the context's priority (negative disables it) and, unless this manager
    // already holds it, adds it to the list, which stays sorted by descending priority with equal
    // priorities in order of pushing. Null is ignored. The manager does not own the context.
    void pushContext(InputContext* context, int32_t priority) TQ_EXCLUDES(contextLock_);
    // Game thread. Takes the context out of the list.
    void removeContext(InputContext* context) TQ_EXCLUDES(contextLock_);
    // A copy of the list, highest priority first.
    std::vector<InputContext*> activeContexts() const TQ_EXCLUDES(contextLock_);

    // Where matching contexts post; null until the engine sets it, and then actions are dropped.
    InputActionDispatcher* dispatcher() const { return dispatcher_.load(); }
    void setDispatcher(InputActionDispatcher* dispatcher) { dispatcher_.store(dispatcher); }

private:
    void sortContexts() TQ_REQUIRES(contextLock_);

    // Row d holds device d's records; both are allocated once and never change size. The window
    // thread writes them, except each axis's scale, which the game thread writes under
    // contextLock_ while the contexts read it under the same lock.
    std::vector<std::vector<KeyRecord>> keyRows_;
    std::vector<std::vector<AxisRecord>> axisRows_;
    mutable Mutex contextLock_;
    std::vector<InputContext*> activeContexts_ TQ_GUARDED_BY(contextLock_);
    std::atomic<InputActionDispatcher*> dispatcher_{nullptr};
};

} // namespace tq
