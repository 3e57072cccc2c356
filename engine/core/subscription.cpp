/*
 * A subscription pairs a record's handle with its bus, while the bus is told through
 * bindSubscription where the object lives. Each move therefore rebinds the record, and reset is
 * the one place here that releases it, used by destruction, move assignment and each new
 * subscribe.
 */
#include "engine/core/subscription.h"

#include "engine/core/message_bus.h"

#include <utility>

namespace tq {

Subscription::Subscription(uint64_t handle, MessageBus* bus) : handle_(handle), bus_(bus) {
    bus_->bindSubscription(handle_, this);
}

Subscription::Subscription(Subscription&& other) noexcept {
    takeFrom(other);
}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        // Releasing first matters: takeFrom overwrites the handle, and the old record would stay
        // subscribed.
        reset();
        takeFrom(other);
    }
    return *this;
}

Subscription::~Subscription() {
    reset();
}

void Subscription::takeFrom(Subscription& other) {
    // Emptying the source keeps its destructor from releasing the record that now belongs here.
    handle_ = std::exchange(other.handle_, 0);
    bus_ = std::exchange(other.bus_, nullptr);
    if (bus_)
        bus_->bindSubscription(handle_, this);
}

void Subscription::reset() {
    if (bus_)
        bus_->release(handle_);
    handle_ = 0;
    bus_ = nullptr;
}

void Subscription::subscribe(std::string_view name, MessageHandler handler) {
    subscribe(hashString(name), 0, std::move(handler));
}

void Subscription::subscribeFromSender(std::string_view name, uint64_t sender, MessageHandler handler) {
    subscribe(hashString(name), sender, std::move(handler));
}

void Subscription::subscribeFromNamedSender(std::string_view name, std::string_view senderName,
                                            MessageHandler handler) {
    subscribe(hashString(name), hashString(senderName), std::move(handler));
}

void Subscription::subscribe(NameId id, uint64_t sender, MessageHandler handler) {
    reset();
    // The returned temporary holds the record until the move assignment rebinds it to this object.
    if (MessageBus* bus = MessageBus::global)
        *this = bus->subscribe(id, sender, std::move(handler));
}

} // namespace tq
