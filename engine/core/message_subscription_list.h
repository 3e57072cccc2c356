#pragma once

#include "engine/core/message.h"
#include "engine/core/subscription.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace tq {

// The subscriptions of one owner on the global bus; clearing or destroying the list ends them
// all. With no global bus the adding operations keep nothing.
class MessageSubscriptionList {
public:
    // Sender filter 0: anonymous messages only.
    void add(std::string_view name, MessageHandler handler);
    void addFromNamedSender(NameId id, std::string_view senderName, MessageHandler handler);
    // `sender` may be kAnySender.
    void addFromSender(NameId id, uint64_t sender, MessageHandler handler);
    // Unsubscribes every subscription and empties the list, keeping its storage.
    void clear();

private:
    void append(Subscription subscription);

    std::vector<Subscription> subscriptions_;
};

} // namespace tq
