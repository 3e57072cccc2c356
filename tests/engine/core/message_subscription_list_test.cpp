/*
 * Adds handlers to a subscription list, sends messages straight through the fixture's bus and
 * reads the fixture's call log to see which handlers ran. The list subscribes on the global bus,
 * and its subscriptions last until it is cleared or destroyed. A send after clearing, destroying
 * or losing the global bus shows whether anything stayed subscribed.
 */
#include "engine/core/message_subscription_list.h"

#include "engine/core/message_bus.h"
#include "tests/engine/core/message_bus_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using MessageSubscriptionListTest = tq::test::MessageBusFixture;

TEST_F(MessageSubscriptionListTest, AddFormsSubscribeWithTheirSenderFilters) {
    const tq::NameId ping = tq::hashString("Ping");
    tq::MessageSubscriptionList list;
    list.add("Ping", recorder("anonymous"));
    list.addFromNamedSender(ping, "Button", recorder("button"));
    list.addFromSender(ping, tq::kAnySender, recorder("any"));
    bus.send(named("Ping"));
    bus.send(named("Ping", tq::hashString("Button")));
    bus.send(named("Ping", 5));
    // The plain add hears only the message without a sender, and kAnySender hears all three:
    // anonymous and any, then button and any, then any alone for sender 5.
    EXPECT_EQ(calls, (Strings{"anonymous", "any", "button", "any", "any"}));
}

TEST_F(MessageSubscriptionListTest, ClearingOrDestroyingEndsEverySubscription) {
    // Enough entries for the list to grow, moving the subscriptions it holds.
    constexpr int kEntries = 40;
    // The optional lets the test destroy the list while the bus lives on.
    std::optional<tq::MessageSubscriptionList> list(std::in_place);
    for (int i = 0; i < kEntries; ++i)
        list->add("Ping", recorder("ping"));
    bus.send(named("Ping"));
    EXPECT_EQ(calls.size(), static_cast<size_t>(kEntries));
    list->clear();
    bus.send(named("Ping"));
    EXPECT_EQ(calls.size(), static_cast<size_t>(kEntries));
    list->add("Ping", recorder("again"));
    bus.send(named("Ping"));
    list.reset();
    bus.send(named("Ping"));
    EXPECT_EQ(calls.size(), static_cast<size_t>(kEntries + 1));
}

TEST_F(MessageSubscriptionListTest, WithoutAGlobalBusNothingIsKept) {
    tq::MessageSubscriptionList list;
    {
        tq::test::ScopedGlobalBus none(nullptr);
        list.add("Ping", recorder("ping"));
    }
    bus.send(named("Ping"));
    EXPECT_TRUE(calls.empty());
}

} // namespace
