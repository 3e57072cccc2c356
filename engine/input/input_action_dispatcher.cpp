/*
 * Holds the posted events with their floats, and the listeners that receive them. An event travels
 * from post through the swap in dispatch to deliver, which turns its offset into a pointer just
 * before the callbacks run. A listener travels from addListener through pendingAdds_ to
 * insertListener, and unsubscribe only queues its id for removeListener. listenerById_ points
 * straight into the vectors of listeners_, so whatever moves elements in one of them must call
 * refreshIds before the listener lock is released.
 */
#include "engine/input/input_action_dispatcher.h"

#include <algorithm>

namespace tq {

// Events still queued are dropped, not delivered. The listener lock is held throughout, because
// removeListener and the lists it changes need it.
InputActionDispatcher::~InputActionDispatcher() {
    const LockGuard lock(listenerLock_);
    for (uint64_t id : pendingRemovals_)
        removeListener(id);
    pendingRemovals_.clear();
    // Pending listeners hold handles too: leaving those bound would let them call into a
    // destroyed dispatcher.
    for (InputListener& listener : pendingAdds_)
        if (listener.handle)
            listener.handle->dispatcher_ = nullptr;
    for (auto& [action, vector] : listeners_)
        for (InputListener& listener : vector)
            if (listener.handle)
                listener.handle->dispatcher_ = nullptr;
}

void InputActionDispatcher::post(NameId actionId, std::span<const float> values) {
    const LockGuard lock(queueLock_);
    // An offset is stored rather than a pointer because postValues_ may reallocate while more
    // events are posted. With 9 floats already queued, an event of 3 gets offset 9 and owns
    // indices 9 to 11.
    const uint64_t offset = values.empty() ? 0 : postValues_.size();
    postQueue_.push_back({actionId, values.size(), nullptr, offset});
    postValues_.insert(postValues_.end(), values.begin(), values.end());
}

void InputActionDispatcher::dispatch() {
    // Runs even when nothing was posted, so subscription changes do not wait for the next event.
    applyPending();
    {
        const LockGuard lock(queueLock_);
        if (postQueue_.empty())
            return;
        // The deliver lists are empty here, since each dispatch clears them at its end; after the
        // swap the post lists start empty and offsets count from 0 again. A listener must not call
        // dispatch itself: that would change the queue and vectors being walked.
        postQueue_.swap(deliverQueue_);
        postValues_.swap(deliverValues_);
    }
    for (InputEvent& event : deliverQueue_)
        deliver(event);
    deliverQueue_.clear();
    deliverValues_.clear();
}

void InputActionDispatcher::deliver(InputEvent& event) {
    // The pointer can be set now because deliverValues_ does not grow while events are delivered.
    event.values = event.valueCount ? deliverValues_.data() + event.valueOffset : nullptr;
    const auto it = listeners_.find(event.actionId);
    if (it == listeners_.end())
        return;
    // Listeners may subscribe or unsubscribe here; that only fills the pending lists, so the
    // vector stays as it is until the next dispatch.
    const std::vector<InputListener>& vector = it->second;
    // An inactive listener is passed over without ending the event; a callback that returns false
    // ends it for the listeners behind.
    for (const InputListener& listener : vector)
        if (listener.active && !listener.callback(event))
            return;
}

InputSubscription InputActionDispatcher::subscribe(std::string_view actionName, InputCallback callback,
                                                   uint64_t priority) {
    InputSubscription handle;
    addListener(handle, hashString(actionName), std::move(callback), priority);
    return handle;
}

void InputActionDispatcher::addListener(InputSubscription& handle, NameId actionId, InputCallback callback,
                                        uint64_t priority) {
    handle.reset();
    const LockGuard lock(listenerLock_);
    // Ids count up from 0 and are not reused, so 0 is a valid id and an old id cannot reach a
    // newer listener.
    const uint64_t id = nextListenerId_++;
    pendingAdds_.push_back({priority, id, actionId, true, &handle, std::move(callback)});
    handle.id_ = id;
    handle.dispatcher_ = this;
}

// An unknown id is queued too and later matches nothing. A listener already applied stays in its
// vector until the next dispatch, so it can still be called for events delivered before then.
bool InputActionDispatcher::unsubscribe(uint64_t listenerId) {
    const LockGuard lock(listenerLock_);
    pendingRemovals_.push_back(listenerId);
    // The handle may be gone before the removal is applied: empty it and forget it now, so that
    // nothing refers from one to the other any more.
    InputListener* listener = findLocked(listenerId);
    if (listener && listener->handle) {
        listener->handle->dispatcher_ = nullptr;
        listener->handle = nullptr;
    }
    // Removed ids keep an entry, so an id removed several dispatches ago still gives true, while
    // one waiting in pendingAdds_ gives false.
    return listenerById_.contains(listenerId);
}

void InputActionDispatcher::applyPending() {
    const LockGuard lock(listenerLock_);
    for (uint64_t id : pendingRemovals_)
        removeListener(id);
    for (InputListener& listener : pendingAdds_)
        insertListener(std::move(listener));
    pendingRemovals_.clear();
    pendingAdds_.clear();
}

void InputActionDispatcher::removeListener(uint64_t listenerId) {
    const auto found = listenerById_.find(listenerId);
    // A null entry marks an id that was removed before, which makes a second removal do nothing.
    if (found != listenerById_.end() && found->second) {
        std::vector<InputListener>& vector = listeners_[found->second->actionId];
        // The index comes from the stored pointer: one equal to data() + 1 erases the second
        // element. This holds only while every pointer into the vector is current.
        vector.erase(vector.begin() + (found->second - vector.data()));
        found->second = nullptr;
        // Erasing shifted the later listeners down by one, so their pointers are taken again. The
        // removed id is no longer in the vector and keeps its null.
        refreshIds(vector);
    }
    // Order is kept so that equal priorities still run in order of subscription.
    std::erase_if(pendingAdds_, [listenerId](const InputListener& l) { return l.id == listenerId; });
}

void InputActionDispatcher::insertListener(InputListener&& listener) {
    std::vector<InputListener>& vector = listeners_[listener.actionId];
    vector.push_back(std::move(listener));
    // With priorities 5 and 1 present, a new 5 lands between them: behind the older 5, ahead of
    // the 1.
    std::stable_sort(vector.begin(), vector.end(),
                     [](const InputListener& a, const InputListener& b) { return a.priority > b.priority; });
    // Appending may reallocate and sorting moves elements, so the pointers of the whole vector are
    // renewed, not just the new one.
    refreshIds(vector);
}

void InputActionDispatcher::refreshIds(std::vector<InputListener>& vector) {
    for (InputListener& listener : vector)
        listenerById_[listener.id] = &listener;
}

bool InputActionDispatcher::bindHandle(uint64_t listenerId, InputSubscription* handle) {
    const LockGuard lock(listenerLock_);
    InputListener* listener = findLocked(listenerId);
    if (!listener)
        return false;
    listener->handle = handle;
    return true;
}

InputListener* InputActionDispatcher::findListener(uint64_t listenerId) {
    const LockGuard lock(listenerLock_);
    return findLocked(listenerId);
}

// An entry in listenerById_ decides even when it is null; pendingAdds_ is searched only for ids
// that were never applied.
InputListener* InputActionDispatcher::findLocked(uint64_t listenerId) {
    const auto found = listenerById_.find(listenerId);
    if (found != listenerById_.end())
        return found->second;
    for (InputListener& listener : pendingAdds_)
        if (listener.id == listenerId)
            return &listener;
    return nullptr;
}

} // namespace tq
