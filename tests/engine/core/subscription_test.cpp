/*
 * Checks that a Subscription and its MessageBus keep track of each other while either one is
 * moved, replaced, reset or destroyed. The bus records the address of the Subscription behind each
 * handle, and the Subscription points back to its bus, so both links have to change together. Most
 * tests send a message and compare the recorded calls, or look the handle up in the bus. The last
 * test lets the bus die first and expects the back pointer to be cleared.
 */
#include "engine/core/subscription.h"

#include "engine/core/message_bus.h"
#include "tests/engine/core/message_bus_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using SubscriptionTest = tq::test::MessageBusFixture;

TEST_F(SubscriptionTest, MovingTellsTheBusTheNewAddress) {
    tq::Subscription first = bus.subscribe("Ping", recorder("ping"));
    const uint64_t handle = first.handle();
    tq::Subscription second = std::move(first);
    EXPECT_EQ(first.bus(), nullptr);
    EXPECT_EQ(second.handle(), handle);
    // This move happens before the first pump and the next one after it, so the address has to
    // follow in both the pending and the registered state.
    EXPECT_EQ(bus.findSubscriber(handle)->subscription, &second);
    bus.pump();
    tq::Subscription third;
    third = std::move(second);
    EXPECT_EQ(bus.findSubscriber(handle)->subscription, &third);
    bus.send(named("Ping"));
    EXPECT_EQ(calls, (Strings{"ping"}));
}

TEST_F(SubscriptionTest, DestroyingOrResettingUnsubscribes) {
    tq::Subscription kept = bus.subscribe("Ping", recorder("kept"));
    {
        const tq::Subscription scoped = bus.subscribe("Ping", recorder("scoped"));
        bus.send(named("Ping"));
    }
    tq::Subscription reset = bus.subscribe("Ping", recorder("reset"));
    reset.reset();
    EXPECT_EQ(reset.bus(), nullptr);
    bus.send(named("Ping"));
    // The first send reaches "kept" and "scoped"; by the second, "scoped" is destroyed and "reset"
    // has let go, which leaves "kept" alone.
    EXPECT_EQ(calls, (Strings{"kept", "scoped", "kept"}));
}

TEST_F(SubscriptionTest, EachFormDropsWhatItHeldAndSubscribesOnTheGlobalBus) {
    const tq::NameId ping = tq::hashString("Ping");
    struct Case {
        const char* form;
        void (*subscribe)(tq::Subscription&, tq::MessageHandler);
        // The sender filter the bus should have stored: a sender's name is kept as its hash, and a
        // numeric id such as 7 as it is.
        uint64_t filter;
    };
    const std::vector<Case> cases = {
        {"by name", [](tq::Subscription& s, tq::MessageHandler h) { s.subscribe("Ping", std::move(h)); }, 0},
        {"from sender",
         [](tq::Subscription& s, tq::MessageHandler h) { s.subscribeFromSender("Ping", tq::kAnySender, std::move(h)); },
         tq::kAnySender},
        {"from named sender",
         [](tq::Subscription& s, tq::MessageHandler h) { s.subscribeFromNamedSender("Ping", "Button", std::move(h)); },
         tq::hashString("Button")},
        {"by id", [](tq::Subscription& s, tq::MessageHandler h) { s.subscribe(tq::hashString("Ping"), 7, std::move(h)); },
         7},
    };
    // One object serves every case, so each form has to release the subscription made by the form
    // before it.
    tq::Subscription subscription;
    // No subscription is expected under this handle, so the lookup of the previous one also holds
    // in the first round.
    uint64_t previous = ~uint64_t{0};
    for (const Case& c : cases) {
        c.subscribe(subscription, recorder(c.form));
        ASSERT_EQ(subscription.bus(), &bus) << c.form;
        const tq::MessageSubscriber* subscriber = bus.findSubscriber(subscription.handle());
        ASSERT_NE(subscriber, nullptr) << c.form;
        EXPECT_EQ(subscriber->messageId, ping) << c.form;
        EXPECT_EQ(subscriber->senderFilter, c.filter) << c.form;
        EXPECT_EQ(subscriber->subscription, &subscription) << c.form;
        // The old handle is looked up only after a pump, so the test does not depend on whether it
        // can still be found before.
        bus.pump();
        EXPECT_EQ(bus.findSubscriber(previous), nullptr) << c.form;
        previous = subscription.handle();
    }
}

TEST_F(SubscriptionTest, WithoutAGlobalBusItHoldsNothing) {
    tq::Subscription subscription = bus.subscribe("Ping", recorder("old"));
    {
        // Only the global bus is taken away; the fixture's bus lives on, so the send below can
        // show that the old handler was dropped although nothing replaced it.
        tq::test::ScopedGlobalBus none(nullptr);
        subscription.subscribe("Ping", recorder("new"));
        EXPECT_EQ(subscription.bus(), nullptr);
    }
    bus.send(named("Ping"));
    EXPECT_TRUE(calls.empty());
}

TEST(SubscriptionLifetimeTest, SubscriptionOutlivingItsBusIsCleared) {
    // Declared outside the blocks so that it outlives each bus built on it.
    tq::GameClock clock;
    {
        // Registered.
        tq::Subscription subscription;
        {
            tq::MessageBus bus(clock);
            // The temporary is moved into the outer object, so the bus must know that object's
            // address to clear it on destruction.
            subscription = bus.subscribe("Ping", [](const tq::Message&) { return true; });
            bus.pump();
        }
        EXPECT_EQ(subscription.bus(), nullptr);
    }
    {
        // Still pending when the bus goes.
        tq::Subscription subscription;
        {
            tq::MessageBus bus(clock);
            subscription = bus.subscribe("Ping", [](const tq::Message&) { return true; });
        }
        EXPECT_EQ(subscription.bus(), nullptr);
    }
    {
        // Unsubscribed through the bus by its handle, before or after a flush.
        for (const bool flushed : {false, true}) {
            tq::Subscription subscription;
            {
                tq::MessageBus bus(clock);
                subscription = bus.subscribe("Ping", [](const tq::Message&) { return true; });
                bus.pump();
                // This goes past the Subscription object, which must still end up without a bus,
                // even when the removal was never flushed.
                bus.unsubscribe(subscription.handle());
                if (flushed)
                    bus.pump();
            }
            EXPECT_EQ(subscription.bus(), nullptr) << flushed;
        }
    }
}

} // namespace
