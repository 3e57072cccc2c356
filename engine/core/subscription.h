#pragma once

#include "engine/core/message.h"

#include <cstdint>
#include <string_view>

namespace tq {

class MessageBus;

// A move-only handle to one subscriber record of a bus. Destroying or resetting it
// unsubscribes; moving it tells the bus its new address. When the bus goes first, or the record
// is removed by a direct `MessageBus::unsubscribe`, the bus clears the handle, which then does
// nothing. One thread at a time uses a subscription.
class Subscription {
public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();

    // Each form drops what the subscription holds, then subscribes on the global bus; with no
    // global bus it holds nothing.
    void subscribe(std::string_view name, MessageHandler handler);
    void subscribeFromSender(std::string_view name, uint64_t sender, MessageHandler handler);
    void subscribeFromNamedSender(std::string_view name, std::string_view senderName, MessageHandler handler);
    void subscribe(NameId id, uint64_t sender, MessageHandler handler);
    void reset();

    uint64_t handle() const { return handle_; }
    MessageBus* bus() const { return bus_; }

private:
    friend class MessageBus;
    Subscription(uint64_t handle, MessageBus* bus);
    void takeFrom(Subscription& other);

    uint64_t handle_ = 0;
    MessageBus* bus_ = nullptr;
};

} // namespace tq
