/*
 * Runs a callback once after a delay by posting a delayed message to itself. setCallback pairs a
 * subscription with the message that restart later posts, and onMessage decides whether a delivery
 * still counts. The armed flag and the due time are what tell a current message from a stale one.
 */
#include "engine/core/message_timer.h"

#include "engine/core/message_bus.h"

#include <utility>

namespace tq {

MessageTimer::~MessageTimer() {
    callback_ = nullptr;
    subscription_.reset();
}

uint64_t MessageTimer::identity() const {
    return reinterpret_cast<uint64_t>(this);
}

MessageBus* MessageTimer::chosenBus() const { return bus_ ? bus_ : MessageBus::global.load(); }

void MessageTimer::setBus(MessageBus* bus) {
    stop();
    subscription_.reset();
    bus_ = bus;
    // The by-value parameter takes the callback out of the member before setCallback stores it
    // again.
    if (callback_)
        setCallback(std::move(callback_));
}

void MessageTimer::setCallback(MessageHandler callback) {
    callback_ = std::move(callback);
    const MessageHandler handler = [this](const Message& message) { return onMessage(message); };
    if (bus_)
        subscription_ = bus_->subscribe(ownId_, identity(), handler);
    else
        subscription_.subscribe(ownId_, identity(), handler);
    // Incremented only after subscribing, so both sides share one id: the first call uses 1 for
    // both and leaves 2 for the next.
    message_.id = ownId_++;
    message_.sender = identity();
}

void MessageTimer::start(double delay, uint32_t channel, MessageHandler callback) {
    setCallback(std::move(callback));
    restart(delay, channel);
}

void MessageTimer::restart(double delay, uint32_t channel) {
    MessageBus* bus = chosenBus();
    if (!bus)
        return;
    active_ = true;
    due_ = bus->clock().channelTime(channel) + delay;
    bus->postDelayed(message_, delay, 0.0, channel);
    setSubscriberActive(true);
}

void MessageTimer::stop() {
    setSubscriberActive(false);
    active_ = false;
}

void MessageTimer::setSubscriberActive(bool active) {
    if (MessageBus* bus = subscription_.bus())
        if (MessageSubscriber* subscriber = bus->findSubscriber(subscription_.handle()))
            subscriber->active = active;
}

bool MessageTimer::onMessage(const Message& message) {
    // Restarted at channel time 10 and again at 11, each with delay 2, the timer expects 13 and
    // ignores the message due at 12. Answering true lets later handlers have it.
    if (!active_ || message.due != due_)
        return true;
    // Disarmed before the call, so a restart made inside the callback stays in force.
    active_ = false;
    return callback_ ? callback_(message) : true;
}

} // namespace tq
