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

void MessageTimer::setCallback(MessageHandler callback) {
    callback_ = std::move(callback);
    subscription_.subscribe(ownId_, identity(), [this](const Message& message) { return onMessage(message); });
    message_.id = ownId_++;
    message_.sender = identity();
}

void MessageTimer::start(double delay, uint32_t channel, MessageHandler callback) {
    setCallback(std::move(callback));
    restart(delay, channel);
}

void MessageTimer::restart(double delay, uint32_t channel) {
    MessageBus* bus = MessageBus::global;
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
    if (message.due != due_)
        return true;
    active_ = false;
    return callback_ ? callback_(message) : true;
}

} // namespace tq
