#pragma once

#include "engine/core/game_clock.h"
#include "engine/core/message.h"
#include "engine/core/subscription.h"
#include "engine/core/owner_thread.h"
#include "engine/core/thread_annotations.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tq {

// One handler registered with a bus, and how it filters senders: 0 takes anonymous messages,
// kAnySender every sender, any other value that sender only.
struct MessageSubscriber {
    uint64_t handle = 0;
    NameId messageId = 0;
    uint64_t senderFilter = 0;
    // Callers may clear it (through findSubscriber) to skip the handler without removing it.
    std::atomic<bool> active{true};
    // The handle object that currently represents this record, or null.
    Subscription* subscription = nullptr;
    MessageHandler handler;
    // Set by unsubscribe: the record stays until the next flush, but its owner may already be
    // gone, so it is never called again.
    std::atomic<bool> unsubscribed{false};
};

// Carries named messages between parts of the program that do not know each other. A message is
// sent (delivered at once on the calling thread) or posted (delivered by the next pump), possibly
// delayed on a clock channel and possibly repeating.
//
// Threads: post, postDelayed, subscribing and unsubscribe may be called from any thread.
// pump and send run on the game thread only: the first thread that pumps is recorded, and a pump
// or send from any other thread afterwards is a programming error (asserted). They read the
// subscriber tables without a lock, because only a flush on that thread changes them. New
// subscriptions and removals take effect at the next flush (the start of a pump, or of a send
// made outside any delivery).
class MessageBus {
public:
    // The bus of the process, published by its owner; null when there is none.
    static std::atomic<MessageBus*> global;

    explicit MessageBus(GameClock& clock = GameClock::instance());
    MessageBus(const MessageBus&) = delete;
    MessageBus& operator=(const MessageBus&) = delete;
    // Clears every subscription still bound to this bus, and the global pointer when it names
    // this bus.
    ~MessageBus();

    // The returned subscription is bound to the new record. Without a sender the filter is 0.
    Subscription subscribe(std::string_view name, MessageHandler handler);
    Subscription subscribe(std::string_view name, std::string_view senderName, MessageHandler handler);
    Subscription subscribe(std::string_view name, uint64_t sender, MessageHandler handler);
    Subscription subscribe(NameId id, std::string_view senderName, MessageHandler handler);
    Subscription subscribe(NameId id, uint64_t sender, MessageHandler handler);
    // Whether the handle was registered (pending additions do not count). From the moment this is
    // called the handler is no longer called.
    bool unsubscribe(uint64_t handle);
    // Records where the subscription of a handle now lives; whether the handle is known.
    bool bindSubscription(uint64_t handle, Subscription* subscription);
    // The registered record of the handle, else the pending one, else null.
    MessageSubscriber* findSubscriber(uint64_t handle);

    // Delivers at once to the active records of the id whose filter is the sender or kAnySender,
    // in subscription order, until a handler answers false.
    void send(const Message& message);
    // Queues a copy on the global bus for its next pump; nothing when there is no global bus.
    static void post(const Message& message);
    // Queues a copy on this bus for its next pump, as post does on the global one.
    void enqueue(const Message& message);
    // Queues a copy due `delay` seconds from the channel's current time, repeating every
    // `interval` seconds when that is above 0. Refuses a channel out of range or a delay that is
    // not a number.
    void postDelayed(const Message& message, double delay, double interval, uint32_t channel);
    // Once per frame: delivers the messages posted before it, then the delayed ones that are due.
    // A posted message with sender 0 reaches every active record of its id.
    void pump();

    GameClock& clock() const { return clock_; }
    // Whether the calling thread is the one that delivers this bus: the one that pumps it, and
    // before any pump the one that made it.
    bool onDeliveryThread() const;

private:
    friend class Subscription;
    using SubscriberPtr = std::unique_ptr<MessageSubscriber>;
    struct DelayedList {
        Mutex mutex;
        std::vector<Message> messages TQ_GUARDED_BY(mutex);
        // The due time of the earliest message, infinity when there is none: written under the
        // mutex, read by the pump without it, so that a channel with nothing due costs no lock.
        std::atomic<double> earliestDue{kNothingDue};
    };
    static constexpr double kNothingDue = std::numeric_limits<double>::infinity();

    Subscription addSubscriber(NameId id, uint64_t senderFilter, MessageHandler handler);
    // Unsubscribes for a subscription that is going away: it must not be touched again.
    void release(uint64_t handle);
    bool markRemoved(uint64_t handle, bool forget) TQ_EXCLUDES(subscriberMutex_);
    MessageSubscriber* findLocked(uint64_t handle) TQ_REQUIRES(subscriberMutex_);
    // Clears the subscription bound to the record, if any.
    static void detach(MessageSubscriber& subscriber);
    bool deliveryInProgress() const;
    // Records the first pumping thread; asserts that every later pump and send comes from it.
    void checkDeliveryThread(bool pumping);
    void flush() TQ_EXCLUDES(subscriberMutex_);
    // Removed records go to `dropped`, to be destroyed once the lock is released.
    void applyRemovals(std::vector<SubscriberPtr>& dropped) TQ_REQUIRES(subscriberMutex_);
    void removeRegistered(uint64_t handle, std::vector<SubscriberPtr>& dropped) TQ_REQUIRES(subscriberMutex_);
    void collectDue();
    void deliver(const Message& message, bool anonymousReachesAll);

    GameClock& clock_;
    Mutex queueMutex_;
    std::vector<Message> incoming_ TQ_GUARDED_BY(queueMutex_);
    // The pumping thread's own.
    std::vector<Message> processing_;
    std::array<DelayedList, GameClock::kChannelCount> delayed_;
    // Bit c is set while channel c's delayed list holds a message: changed under that list's
    // mutex, read by the pump without a lock, so that a pump with nothing delayed looks at no
    // list at all.
    std::atomic<uint32_t> delayedChannels_{0};
    static_assert(GameClock::kChannelCount <= 32, "one bit per channel");
    Mutex subscriberMutex_;
    // The thread that pumped first; pump and send belong to it.
    OwnerThread deliveryThread_;
    // Stands for the delivering thread until the first pump.
    const std::thread::id creatorThread_ = std::this_thread::get_id();
    bool pumping_ = false;
    std::atomic<int32_t> nesting_{0};
    // Set under the subscriber mutex when anything is pending, so that a send need not lock.
    std::atomic<bool> pending_{false};
    // Read by the delivering thread without a lock; changed only by its flush, under the
    // subscriber mutex.
    std::unordered_map<NameId, std::vector<SubscriberPtr>> subscribers_;
    std::unordered_map<uint64_t, MessageSubscriber*> handles_ TQ_GUARDED_BY(subscriberMutex_);
    std::vector<SubscriberPtr> pendingAdditions_ TQ_GUARDED_BY(subscriberMutex_);
    std::vector<uint64_t> pendingRemovals_ TQ_GUARDED_BY(subscriberMutex_);
    uint64_t nextHandle_ TQ_GUARDED_BY(subscriberMutex_) = 0;
};

} // namespace tq
