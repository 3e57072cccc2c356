#pragma once

#include "engine/core/name_id.h"
#include "engine/core/thread_annotations.h"
#include "engine/input/input_event.h"
#include "engine/input/input_subscription.h"

#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tq {

// One subscription as the dispatcher keeps it.
struct InputListener {
    uint64_t priority = 0;
    uint64_t id = 0;
    NameId actionId = 0;
    // False while suspended: delivery skips the listener.
    bool active = true;
    // The handle that holds this listener, null when none.
    InputSubscription* handle = nullptr;
    InputCallback callback;
};

// Carries fired actions from the window thread to the game thread. Any thread posts into one
// queue; once a frame the game thread swaps it with the other under the queue lock and delivers
// with no lock held, to each action's listeners in descending priority until one returns false.
// Subscription changes wait in pending lists (under the listener lock) and take effect at the
// next dispatch, so delivery never walks a vector that is changing. The two locks are never held
// together.
class InputActionDispatcher {
public:
    // The dispatcher that InputSubscriptionList subscribes through; null outside the engine's
    // start-up and shutdown.
    static inline std::atomic<InputActionDispatcher*> global{nullptr};

    InputActionDispatcher() = default;
    // Handles still bound to listeners are left empty, so they no longer refer to it.
    ~InputActionDispatcher();
    InputActionDispatcher(const InputActionDispatcher&) = delete;
    InputActionDispatcher& operator=(const InputActionDispatcher&) = delete;

    // Any thread: queues the action with a copy of its floats for the next dispatch.
    void post(NameId actionId, std::span<const float> values = {}) TQ_EXCLUDES(queueLock_);

    // Game thread, once a frame: applies pending subscription changes, then delivers everything
    // posted before the swap. Events posted meanwhile wait for the next dispatch.
    void dispatch() TQ_EXCLUDES(queueLock_, listenerLock_);

    // A listener of the action's name id; it starts receiving at the next dispatch.
    InputSubscription subscribe(std::string_view actionName, InputCallback callback, uint64_t priority = 0);

    // Adds a pending listener and binds it to the handle (emptied first).
    void addListener(InputSubscription& handle, NameId actionId, InputCallback callback, uint64_t priority)
        TQ_EXCLUDES(listenerLock_);

    // Queues the removal of a listener for the next dispatch and empties its handle; whether the
    // id was ever applied.
    bool unsubscribe(uint64_t listenerId) TQ_EXCLUDES(listenerLock_);

    // Removals first (also cancelling pending additions of the same id), then additions.
    void applyPending() TQ_EXCLUDES(listenerLock_);

    // Records where the handle of a listener lives; false when no such listener exists.
    bool bindHandle(uint64_t listenerId, InputSubscription* handle) TQ_EXCLUDES(listenerLock_);

    // The listener, pending or applied; null once removed or when unknown. The pointer is valid
    // until the next dispatch.
    InputListener* findListener(uint64_t listenerId) TQ_EXCLUDES(listenerLock_);

private:
    void deliver(InputEvent& event);
    void removeListener(uint64_t listenerId) TQ_REQUIRES(listenerLock_);
    void insertListener(InputListener&& listener) TQ_REQUIRES(listenerLock_);
    void refreshIds(std::vector<InputListener>& vector) TQ_REQUIRES(listenerLock_);
    InputListener* findLocked(uint64_t listenerId) TQ_REQUIRES(listenerLock_);

    Mutex queueLock_;
    std::vector<InputEvent> postQueue_ TQ_GUARDED_BY(queueLock_);
    std::vector<float> postValues_ TQ_GUARDED_BY(queueLock_);
    // The game thread's: swapped with the post lists under the queue lock, delivered without it.
    std::vector<InputEvent> deliverQueue_;
    std::vector<float> deliverValues_;
    Mutex listenerLock_;
    // Changed under the listener lock; delivery reads them without it on the game thread, which
    // alone applies the pending changes.
    std::unordered_map<NameId, std::vector<InputListener>> listeners_;
    uint64_t nextListenerId_ TQ_GUARDED_BY(listenerLock_) = 0;
    // A removed listener's entry stays, holding null.
    std::unordered_map<uint64_t, InputListener*> listenerById_ TQ_GUARDED_BY(listenerLock_);
    std::vector<InputListener> pendingAdds_ TQ_GUARDED_BY(listenerLock_);
    std::vector<uint64_t> pendingRemovals_ TQ_GUARDED_BY(listenerLock_);
};

} // namespace tq
