/*
 * Keeps a listener tied to one handle while handles are moved, assigned, reset and stored in a
 * list. A move passes the listener on and re-binds it, which also happens to the stored handles
 * when the list's vector grows.
 */
#include "engine/input/input_subscription.h"

#include "engine/input/input_action_dispatcher.h"

namespace tq {

InputSubscription::InputSubscription(InputSubscription&& other) noexcept { takeFrom(other); }

InputSubscription& InputSubscription::operator=(InputSubscription&& other) noexcept {
    if (this != &other) {
        reset();
        takeFrom(other);
    }
    return *this;
}

void InputSubscription::takeFrom(InputSubscription& other) {
    id_ = other.id_;
    dispatcher_ = other.dispatcher_;
    // Emptied at once, so that the source's destructor does not unsubscribe the listener this
    // handle has taken over. If the binding fails, this handle ends up empty too, with id 0.
    other.dispatcher_ = nullptr;
    if (dispatcher_ && !dispatcher_->bindHandle(id_, this)) {
        id_ = 0;
        dispatcher_ = nullptr;
    }
}

void InputSubscription::reset() {
    if (dispatcher_)
        dispatcher_->unsubscribe(id_);
    dispatcher_ = nullptr;
}

void InputSubscriptionList::subscribe(std::string_view actionName, InputCallback callback, uint64_t priority) {
    if (InputActionDispatcher* dispatcher = InputActionDispatcher::global.load())
        subscribe(*dispatcher, actionName, std::move(callback), priority);
}

void InputSubscriptionList::subscribe(InputActionDispatcher& dispatcher, std::string_view actionName,
                                      InputCallback callback, uint64_t priority) {
    InputSubscription handle = dispatcher.subscribe(actionName, std::move(callback), priority);
    // Looking at the front handle is enough, because this check keeps handles of two dispatchers
    // from mixing.
    if (!handles_.empty() && handles_.front().dispatcher() != handle.dispatcher())
        clear();
    handles_.push_back(std::move(handle));
}

void InputSubscriptionList::setActive(bool active) {
    for (const InputSubscription& handle : handles_)
        if (handle.dispatcher())
            if (InputListener* listener = handle.dispatcher()->findListener(handle.id()))
                listener->active = active;
}

// Assigning a fresh list also gives up the vector's storage, which clear() would keep.
void destroyInputBindings(InputSubscriptionList& list) { list = InputSubscriptionList(); }

} // namespace tq
