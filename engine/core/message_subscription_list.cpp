/*
 * Ties bus subscriptions to one owner: the adding calls turn text names into ids and end in
 * addFromSender, which subscribes on the global bus and stores the result, so dropping the stored
 * objects ends the subscriptions.
 */
#include "engine/core/message_subscription_list.h"

#include "engine/core/message_bus.h"

#include <utility>

namespace tq {

void MessageSubscriptionList::add(std::string_view name, MessageHandler handler) {
    addFromSender(hashString(name), 0, std::move(handler));
}

void MessageSubscriptionList::addFromNamedSender(NameId id, std::string_view senderName, MessageHandler handler) {
    addFromSender(id, hashString(senderName), std::move(handler));
}

void MessageSubscriptionList::addFromSender(NameId id, uint64_t sender, MessageHandler handler) {
    // The pointer is read once, so the null test and the call see the same bus.
    if (MessageBus* bus = MessageBus::global)
        append(bus->subscribe(id, sender, std::move(handler)));
}

void MessageSubscriptionList::append(Subscription subscription) {
    subscriptions_.push_back(std::move(subscription));
}

void MessageSubscriptionList::clear() {
    subscriptions_.clear();
}

} // namespace tq
