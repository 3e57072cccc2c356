/*
 * Routes messages to handlers by name id, at once through send or later through queues that pump
 * empties. New and cancelled subscriptions wait in pending lists until flush applies them to the
 * tables, which it does only while no delivery is walking them. Posted messages gather in
 * incoming_, delayed ones in a list per clock channel; pump brings both into processing_ and
 * delivers from there. deliver reads the tables without a lock, so send and pump belong on one
 * delivery thread, while subscribing, unsubscribing and posting take their own locks.
 */
#include "engine/core/message_bus.h"

#include "engine/core/assert.h"
#include "engine/core/log.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace tq {
namespace {

// A starting capacity, not a limit: the queues grow beyond it.
constexpr size_t kReservedMessages = 20;

} // namespace

std::atomic<MessageBus*> MessageBus::global{nullptr};

MessageBus::MessageBus(GameClock& clock) : clock_(clock) {
    incoming_.reserve(kReservedMessages);
    processing_.reserve(kReservedMessages);
    for (DelayedList& list : delayed_)
        list.messages.reserve(kReservedMessages);
}

MessageBus::~MessageBus() {
    MessageBus* self = this;
    // Clears the global pointer only if it still names this bus; another bus installed there
    // stays.
    global.compare_exchange_strong(self, nullptr);
    // Handlers are destroyed outside the lock: what they capture may unsubscribe elsewhere.
    std::vector<SubscriberPtr> dropped;
    {
        LockGuard lock(subscriberMutex_);
        applyRemovals(dropped);
        for (SubscriberPtr& subscriber : pendingAdditions_)
            dropped.push_back(std::move(subscriber));
        for (auto& [id, list] : subscribers_)
            for (SubscriberPtr& subscriber : list)
                dropped.push_back(std::move(subscriber));
        for (SubscriberPtr& subscriber : dropped)
            detach(*subscriber);
        pendingAdditions_.clear();
        subscribers_.clear();
        handles_.clear();
    }
}

// Without a sender the filter is 0, which matches anonymous messages only. Hearing every sender
// takes kAnySender.
Subscription MessageBus::subscribe(std::string_view name, MessageHandler handler) {
    return addSubscriber(hashString(name), 0, std::move(handler));
}

Subscription MessageBus::subscribe(std::string_view name, std::string_view senderName, MessageHandler handler) {
    return addSubscriber(hashString(name), hashString(senderName), std::move(handler));
}

Subscription MessageBus::subscribe(std::string_view name, uint64_t sender, MessageHandler handler) {
    return addSubscriber(hashString(name), sender, std::move(handler));
}

Subscription MessageBus::subscribe(NameId id, std::string_view senderName, MessageHandler handler) {
    return addSubscriber(id, hashString(senderName), std::move(handler));
}

Subscription MessageBus::subscribe(NameId id, uint64_t sender, MessageHandler handler) {
    return addSubscriber(id, sender, std::move(handler));
}

Subscription MessageBus::addSubscriber(NameId id, uint64_t senderFilter, MessageHandler handler) {
    auto subscriber = std::make_unique<MessageSubscriber>();
    subscriber->messageId = id;
    subscriber->senderFilter = senderFilter;
    subscriber->handler = std::move(handler);
    uint64_t handle = 0;
    {
        LockGuard lock(subscriberMutex_);
        handle = nextHandle_++;
        subscriber->handle = handle;
        pendingAdditions_.push_back(std::move(subscriber));
        // flush looks at this flag before locking, so a change to the pending lists that did not
        // set it would go unnoticed.
        pending_.store(true, std::memory_order_release);
    }
    return Subscription(handle, this);
}

bool MessageBus::unsubscribe(uint64_t handle) {
    return markRemoved(handle, false);
}

void MessageBus::release(uint64_t handle) {
    markRemoved(handle, true);
}

// Only flags the subscriber, since a delivery may be walking its list: deliver skips it from now
// on and the next flush takes it out. With forget, the link to the Subscription is cut too, so
// detach will not write to that object later.
bool MessageBus::markRemoved(uint64_t handle, bool forget) {
    LockGuard lock(subscriberMutex_);
    if (MessageSubscriber* subscriber = findLocked(handle)) {
        subscriber->unsubscribed.store(true, std::memory_order_relaxed);
        if (forget)
            subscriber->subscription = nullptr;
    }
    // An unknown or repeated handle does no harm here, as applyRemovals passes over handles it
    // cannot find.
    pendingRemovals_.push_back(handle);
    pending_.store(true, std::memory_order_release);
    // True only for a subscriber that flush has already registered; one still in pendingAdditions_
    // gives false, though its removal is recorded too.
    return handles_.contains(handle);
}

bool MessageBus::bindSubscription(uint64_t handle, Subscription* subscription) {
    LockGuard lock(subscriberMutex_);
    MessageSubscriber* subscriber = findLocked(handle);
    if (!subscriber)
        return false;
    subscriber->subscription = subscription;
    return true;
}

MessageSubscriber* MessageBus::findSubscriber(uint64_t handle) {
    LockGuard lock(subscriberMutex_);
    return findLocked(handle);
}

// The caller holds subscriberMutex_. The pending list is searched as well because handles_ knows a
// subscriber only after a flush.
MessageSubscriber* MessageBus::findLocked(uint64_t handle) {
    if (const auto it = handles_.find(handle); it != handles_.end())
        return it->second;
    for (const SubscriberPtr& subscriber : pendingAdditions_)
        if (subscriber->handle == handle)
            return subscriber.get();
    return nullptr;
}

void MessageBus::detach(MessageSubscriber& subscriber) {
    // The exchange makes a second call do nothing: the destructor detaches records that
    // applyRemovals has already detached.
    if (Subscription* subscription = std::exchange(subscriber.subscription, nullptr)) {
        subscription->bus_ = nullptr;
        subscription->handle_ = 0;
    }
}

bool MessageBus::deliveryInProgress() const {
    return pumping_ || nesting_.load(std::memory_order_relaxed) > 0;
}

void MessageBus::flush() {
    if (!pending_.load(std::memory_order_acquire))
        return;
    // Declared before the lock so that it is destroyed after the unlock: a handler's captures may
    // unsubscribe as they die, which takes the same mutex.
    std::vector<SubscriberPtr> dropped;
    LockGuard lock(subscriberMutex_);
    applyRemovals(dropped);
    for (SubscriberPtr& subscriber : pendingAdditions_) {
        // The raw pointer stays valid after the move below, which transfers ownership but leaves
        // the subscriber where it is. Appending keeps subscription order, and so the order of
        // delivery.
        handles_[subscriber->handle] = subscriber.get();
        subscribers_[subscriber->messageId].push_back(std::move(subscriber));
    }
    pendingAdditions_.clear();
    pending_.store(false, std::memory_order_relaxed);
}

void MessageBus::applyRemovals(std::vector<SubscriberPtr>& dropped) {
    for (const uint64_t handle : pendingRemovals_) {
        removeRegistered(handle, dropped);
        for (auto it = pendingAdditions_.begin(); it != pendingAdditions_.end();) {
            if ((*it)->handle == handle) {
                detach(**it);
                dropped.push_back(std::move(*it));
                it = pendingAdditions_.erase(it);
            } else {
                ++it;
            }
        }
    }
    pendingRemovals_.clear();
}

void MessageBus::removeRegistered(uint64_t handle, std::vector<SubscriberPtr>& dropped) {
    const auto found = handles_.find(handle);
    if (found == handles_.end())
        return;
    MessageSubscriber* subscriber = found->second;
    handles_.erase(found);
    // A subscription still bound here was unsubscribed by someone else: it must not reach this
    // bus again, which may be gone by the time it is destroyed.
    detach(*subscriber);
    const auto list = subscribers_.find(subscriber->messageId);
    // flush fills handles_ and subscribers_ together, so a registered handle must have a list.
    TQ_ASSERT(list != subscribers_.end());
    auto& records = list->second;
    const auto at = std::find_if(records.begin(), records.end(),
                                 [subscriber](const SubscriberPtr& record) { return record.get() == subscriber; });
    TQ_ASSERT(at != records.end());
    // Moved out before the erase, so the handler is not destroyed under the lock.
    dropped.push_back(std::move(*at));
    records.erase(at);
    if (records.empty())
        subscribers_.erase(list);
}

void MessageBus::checkDeliveryThread(bool pumping) {
    if (pumping)
        deliveryThread_.claim();
    else
        deliveryThread_.check();
}

bool MessageBus::onDeliveryThread() const {
    return deliveryThread_.claimed() ? deliveryThread_.isOwner() : creatorThread_ == std::this_thread::get_id();
}

void MessageBus::send(const Message& message) {
    checkDeliveryThread(false);
    // A send made from inside a handler must not flush: the outer delivery is still iterating over
    // a list that would change.
    if (!deliveryInProgress())
        flush();
    nesting_.fetch_add(1, std::memory_order_relaxed);
    // Sent directly, an anonymous message reaches only filters 0 and kAnySender; pumped, it
    // reaches every filter.
    deliver(message, false);
    nesting_.fetch_sub(1, std::memory_order_relaxed);
}

// Without a global bus the message is dropped.
void MessageBus::post(const Message& message) {
    if (MessageBus* bus = global.load(std::memory_order_acquire))
        bus->enqueue(message);
}

void MessageBus::enqueue(const Message& message) {
    LockGuard lock(queueMutex_);
    incoming_.push_back(message);
}

void MessageBus::postDelayed(const Message& message, double delay, double interval, uint32_t channel) {
    // Also keeps the array index and the bit shift below within range.
    if (channel >= GameClock::kChannelCount) {
        logLine("MessageBus: refused a delayed message on clock channel %u", channel);
        return;
    }
    // A due time that is not a number would never come due and would hold back the whole channel.
    if (std::isnan(delay)) {
        logLine("MessageBus: refused a delayed message whose delay is not a number");
        return;
    }
    DelayedList& list = delayed_[channel];
    LockGuard lock(list.mutex);
    // Measured on the channel's own clock: at time 10 a delay of 2.5 is due at 12.5. A zero or
    // negative delay is due at the next pump.
    const double due = clock_.channelTime(channel) + delay;
    // Descending by due time, so the earliest is last; a later post goes after equal ones.
    const auto at = std::partition_point(list.messages.begin(), list.messages.end(),
                                         [due](const Message& queued) { return queued.due >= due; });
    const auto copy = list.messages.insert(at, message);
    copy->due = due;
    copy->interval = interval;
    copy->channel = channel;
    // Mirrors the last entry's due time, so collectDue can pass over a channel without locking it.
    list.earliestDue.store(list.messages.back().due, std::memory_order_release);
    delayedChannels_.fetch_or(uint32_t{1} << channel, std::memory_order_release);
}

void MessageBus::pump() {
    checkDeliveryThread(true);
    // A pump or send already delivering is walking the tables a flush would change.
    if (!deliveryInProgress())
        flush();
    // A pump called by a handler of a running pump ends here; the outer one goes on with the
    // batch.
    if (pumping_)
        return;
    pumping_ = true;
    {
        LockGuard lock(queueMutex_);
        // processing_ is empty at this point, so the swap takes the whole batch and leaves an
        // empty buffer for new posts. Handlers can post freely during delivery; their messages
        // wait for the next pump.
        incoming_.swap(processing_);
    }
    collectDue();
    for (const Message& message : processing_) {
        deliver(message, true);
        // Rearmed after delivery from the current channel time, not from the old due time: due at
        // 10 with interval 5 but delivered at 12, it comes next at 17.
        if (message.interval > 0.0)
            postDelayed(message, message.interval, message.interval, message.channel);
    }
    processing_.clear();
    pumping_ = false;
}

void MessageBus::collectDue() {
    // A message posted meanwhile by another thread waits for the next pump, as one posted just
    // after this pump would.
    uint32_t channels = delayedChannels_.load(std::memory_order_acquire);
    while (channels != 0) {
        const auto channel = static_cast<uint32_t>(std::countr_zero(channels));
        // Clears the lowest set bit: from binary 110, channel 1 is taken and 100 remains for
        // channel 2.
        channels &= channels - 1;
        DelayedList& list = delayed_[channel];
        const double earliest = list.earliestDue.load(std::memory_order_acquire);
        if (earliest == kNothingDue || clock_.channelTime(channel) < earliest)
            continue;
        LockGuard lock(list.mutex);
        const double now = clock_.channelTime(channel);
        while (!list.messages.empty() && now >= list.messages.back().due) {
            processing_.push_back(list.messages.back());
            list.messages.pop_back();
        }
        list.earliestDue.store(list.messages.empty() ? kNothingDue : list.messages.back().due,
                               std::memory_order_release);
        // Done under the list's mutex, because postDelayed sets the bit under it: otherwise a
        // message added between the test and the clearing would lose its bit and be stranded.
        if (list.messages.empty())
            delayedChannels_.fetch_and(~(uint32_t{1} << channel), std::memory_order_release);
    }
}

void MessageBus::deliver(const Message& message, bool anonymousReachesAll) {
    const auto found = subscribers_.find(message.id);
    if (found == subscribers_.end())
        return;
    const bool reachesAll = anonymousReachesAll && message.sender == 0;
    for (const SubscriberPtr& subscriber : found->second) {
        // Checked for each subscriber at its turn, as an earlier handler of this same message may
        // have unsubscribed a later one.
        if (!subscriber->active.load(std::memory_order_relaxed) ||
            subscriber->unsubscribed.load(std::memory_order_relaxed))
            continue;
        const uint64_t filter = subscriber->senderFilter;
        if (!reachesAll && filter != message.sender && filter != kAnySender)
            continue;
        // A false answer keeps the message from the subscribers after this one.
        if (!subscriber->handler(message))
            break;
    }
}

} // namespace tq
