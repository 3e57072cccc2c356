/*
 * Checks a list that owns subscriptions to one dispatcher at a time. A listener is added through
 * the global dispatcher or through one the caller gives, and adding it through a different
 * dispatcher than before empties the list first. Events are posted by hashed name and reach the
 * listeners at the next dispatch, so each check follows a post and a dispatch.
 */
#include "engine/input/input_subscription.h"

#include "engine/input/input_action_dispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tq::InputActionDispatcher;
using tq::InputEvent;

// post() takes the hash while subscribe() takes the text, so both must spell the action alike.
const tq::NameId kFire = tq::hashString("Fire");

// Lists subscribe through the global dispatcher, which each test sets and clears.
class InputSubscriptionListTest : public ::testing::Test {
protected:
    // The tests point the global at dispatchers on their own stack; left set, it would dangle into
    // the next test.
    ~InputSubscriptionListTest() override { InputActionDispatcher::global = nullptr; }

    tq::InputCallback counter(int& calls) {
        // The counter is held by reference and must outlive each event delivered to the callback.
        return [&calls](const InputEvent&) { return ++calls, true; };
    }
};

TEST_F(InputSubscriptionListTest, SubscribesThroughTheGlobalDispatcherOnly) {
    // Without a global dispatcher nothing is subscribed.
    tq::InputSubscriptionList list;
    int calls = 0;
    list.subscribe("Fire", counter(calls));
    EXPECT_EQ(list.size(), 0u);

    InputActionDispatcher first;
    InputActionDispatcher second;
    InputActionDispatcher::global = &first;
    list.subscribe("Fire", counter(calls));
    list.subscribe("Jump", counter(calls));
    EXPECT_EQ(list.size(), 2u);
    // A handle of another dispatcher clears the list first.
    InputActionDispatcher::global = &second;
    list.subscribe("Fire", counter(calls));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].dispatcher(), &second);

    first.post(kFire);
    first.dispatch();
    second.post(kFire);
    second.dispatch();
    // Both dispatchers had a Fire event, but the handles on the first went when the list was
    // cleared, so only the second one counts.
    EXPECT_EQ(calls, 1);

    tq::destroyInputBindings(list);
    EXPECT_EQ(list.size(), 0u);
    second.post(kFire);
    second.dispatch();
    EXPECT_EQ(calls, 1);
}

TEST_F(InputSubscriptionListTest, AGivenDispatcherServesWithoutTheGlobalOne) {
    InputActionDispatcher own;
    InputActionDispatcher other;
    tq::InputSubscriptionList list;
    int calls = 0;
    list.subscribe(own, "Fire", counter(calls));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].dispatcher(), &own);
    own.post(kFire);
    own.dispatch();
    EXPECT_EQ(calls, 1);
    // Another dispatcher's handle clears the list first, as through the global one.
    list.subscribe(other, "Fire", counter(calls));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].dispatcher(), &other);
    own.post(kFire);
    own.dispatch();
    EXPECT_EQ(calls, 1);
}

TEST_F(InputSubscriptionListTest, SuspendedListenersKeepTheirPlace) {
    InputActionDispatcher dispatcher;
    InputActionDispatcher::global = &dispatcher;
    std::vector<std::string> order;
    tq::InputSubscriptionList list;
    list.subscribe("Fire", [&](const InputEvent&) { return order.push_back("list"), true; }, 10);
    tq::InputSubscription other =
        dispatcher.subscribe("Fire", [&](const InputEvent&) { return order.push_back("other"), true; }, 5);
    dispatcher.dispatch();
    list.suspend();
    dispatcher.post(kFire);
    dispatcher.dispatch();
    list.resume();
    dispatcher.post(kFire);
    dispatcher.dispatch();
    // The first event finds the list suspended and reaches only "other". After resume() the second
    // reaches "list" ahead of "other", the order they had before.
    EXPECT_EQ(order, (std::vector<std::string>{"other", "list", "other"}));
}

} // namespace
