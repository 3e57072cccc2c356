#pragma once

#include "engine/core/message.h"
#include "engine/core/subscription.h"

#include <cstdint>

namespace tq {

// Posts a message to itself after a delay on a clock channel, through the global bus, and then
// runs its callback once. Each setCallback moves to a fresh message id, and a delivery whose due
// time is not the latest restart's is ignored, so a message left from an earlier start runs
// nothing. With no global bus a timer does nothing. The timer's address is its sender identity,
// so it cannot be copied or moved.
class MessageTimer {
public:
    MessageTimer() = default;
    MessageTimer(const MessageTimer&) = delete;
    MessageTimer& operator=(const MessageTimer&) = delete;
    ~MessageTimer();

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

    Message message_;
    Subscription subscription_;
    uint64_t ownId_ = 1;
    MessageHandler callback_;
    double due_ = 0.0;
    bool active_ = false;
};

} // namespace tq
