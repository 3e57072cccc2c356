#pragma once

#include "engine/input/input_event.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace tq {

class InputActionDispatcher;

// Holds one listener of an InputActionDispatcher: resetting or destroying the handle unsubscribes
// it. The dispatcher keeps the handle's address, so moving the handle re-binds the listener to
// the new address. A handle is empty (no dispatcher), bound, or detached (its dispatcher was
// destroyed first, which left it empty).
class InputSubscription {
public:
    InputSubscription() = default;
    ~InputSubscription() { reset(); }
    InputSubscription(InputSubscription&& other) noexcept;
    InputSubscription& operator=(InputSubscription&& other) noexcept;
    InputSubscription(const InputSubscription&) = delete;
    InputSubscription& operator=(const InputSubscription&) = delete;

    // Unsubscribes (taking effect at the dispatcher's next dispatch) and empties the handle; the
    // listener id stays readable.
    void reset();

    uint64_t id() const { return id_; }
    InputActionDispatcher* dispatcher() const { return dispatcher_; }

private:
    friend class InputActionDispatcher;

    void takeFrom(InputSubscription& other);

    uint64_t id_ = 0;
    InputActionDispatcher* dispatcher_ = nullptr;
};

// The subscriptions of one game object, all through the global dispatcher, released together.
class InputSubscriptionList {
public:
    InputSubscriptionList() = default;
    InputSubscriptionList(InputSubscriptionList&&) = default;
    InputSubscriptionList& operator=(InputSubscriptionList&&) = default;

    // Subscribes through InputActionDispatcher::global; without one the callback is dropped. A
    // list whose handles belong to another dispatcher is cleared first.
    void subscribe(std::string_view actionName, InputCallback callback, uint64_t priority = 0);
    // The same through the given dispatcher (a match's own, which need not be the global one).
    void subscribe(InputActionDispatcher& dispatcher, std::string_view actionName, InputCallback callback,
                   uint64_t priority = 0);

    // Inactive listeners are skipped by delivery but keep their place. Game thread only, as the
    // flags are read by dispatch without a lock.
    void suspend() { setActive(false); }
    void resume() { setActive(true); }

    // Unsubscribes everything and empties the list.
    void clear() { handles_.clear(); }

    size_t size() const { return handles_.size(); }
    const InputSubscription& operator[](size_t i) const { return handles_[i]; }

private:
    void setActive(bool active);

    std::vector<InputSubscription> handles_;
};

// Unsubscribes everything in the list and frees its storage.
void destroyInputBindings(InputSubscriptionList& list);

} // namespace tq
