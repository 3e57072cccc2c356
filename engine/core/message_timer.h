#pragma once

#include "engine/core/message.h"
#include "engine/core/subscription.h"

#include <cstdint>

namespace tq {

class MessageBus;

// Posts a message to itself after a delay on a clock channel, through its bus, and then runs its
// callback once. Its bus is the global bus unless it is given one (a match's timers run on the
// match's own bus). Each setCallback moves to a fresh message id, and a delivery whose due time is
// not the latest restart's, or that comes while the timer is not armed, is ignored, so a message
// left from an earlier start runs nothing and two restarts for one due time run the callback once.
// With no bus a timer does nothing. The timer's address is its sender identity, so it cannot be
// copied or moved.
class MessageTimer {
public:
    MessageTimer() = default;
    MessageTimer(const MessageTimer&) = delete;
    MessageTimer& operator=(const MessageTimer&) = delete;
    ~MessageTimer();

    // Posts and listens on the bus given from now on; null: the global bus. Disarms the timer, and
    // a callback already set moves to the new bus.
    void setBus(MessageBus* bus);
    // Keeps the callback and subscribes the timer to a new message id of its own.
    void setCallback(MessageHandler callback);
    // setCallback, then restart.
    void start(double delay, uint32_t channel, MessageHandler callback);
    // Arms the timer: due `delay` seconds from the channel's current time.
    void restart(double delay, uint32_t channel);
    // Disarms the timer; its queued message stays queued and is skipped.
    void stop();

    // From a restart until the callback runs or the timer stops.
    bool active() const { return active_; }
    double due() const { return due_; }

private:
    bool onMessage(const Message& message);
    void setSubscriberActive(bool active);
    uint64_t identity() const;
    // The bus given, else the global one (null when there is none).
    MessageBus* chosenBus() const;

    MessageBus* bus_ = nullptr;
    Message message_;
    Subscription subscription_;
    uint64_t ownId_ = 1;
    MessageHandler callback_;
    double due_ = 0.0;
    bool active_ = false;
};

} // namespace tq
