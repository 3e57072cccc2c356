/*
 * Checks how input events travel from post to the listeners: posting queues an event under a
 * hashed action name, and dispatch delivers the queue to the listeners of that name, by priority
 * and then by age. Subscriptions take the same route, as they wait for a dispatch before they
 * count. The tests also cover the handles, which stay tied to their listener when moved and are
 * emptied when either side goes away, and the use of one dispatcher from two threads.
 */
#include "engine/input/input_action_dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using tq::InputActionDispatcher;
using tq::InputEvent;
using tq::InputSubscription;

// post takes the hashed name while subscribe is given the text, so an event reaches its listener
// only if both lead to the same id.
const tq::NameId kFire = tq::hashString("Fire");
const tq::NameId kJump = tq::hashString("Jump");

// What one listener saw: its tag, the action and the floats of each event.
struct Seen {
    std::string tag;
    tq::NameId action;
    std::vector<float> values;
    bool operator==(const Seen&) const = default;
};

class InputActionDispatcherTest : public ::testing::Test {
protected:
    // A listener that records what it sees and returns `pass`.
    tq::InputCallback recorder(std::string tag, bool pass = true) {
        // Copies the floats during the call, so that later checks don't depend on how long
        // e.values stays readable. The callback writes to the fixture, so it must not run after
        // the fixture is gone.
        return [this, tag, pass](const InputEvent& e) {
            seen.push_back({tag, e.actionId, std::vector<float>(e.values, e.values + e.valueCount)});
            return pass;
        };
    }
    std::vector<std::string> tags() const {
        std::vector<std::string> out;
        for (const Seen& s : seen)
            out.push_back(s.tag);
        return out;
    }

    // The handles are locals of the test bodies, so they are destroyed before this dispatcher is.
    InputActionDispatcher dispatcher;
    std::vector<Seen> seen;
};

TEST_F(InputActionDispatcherTest, DeliversOneFramesEventsInPostingOrderWithTheirFloats) {
    InputSubscription fire = dispatcher.subscribe("Fire", recorder("fire"));
    InputSubscription jump = dispatcher.subscribe("Jump", recorder("jump"));
    const float position[] = {1, 2, 3};
    dispatcher.post(kFire, position);
    dispatcher.post(kJump);
    // Nobody listens to this one. Its three floats must not shift those of the event posted after
    // it.
    dispatcher.post(tq::hashString("Nobody"), position);
    dispatcher.post(kFire, std::vector<float>{4});
    dispatcher.dispatch();
    const std::vector<Seen> expected = {
        {"fire", kFire, {1, 2, 3}}, {"jump", kJump, {}}, {"fire", kFire, {4}}};
    EXPECT_EQ(seen, expected);

    // An event is delivered once: a second dispatch with nothing new posted stays silent.
    seen.clear();
    dispatcher.dispatch();
    EXPECT_TRUE(seen.empty());
}

TEST_F(InputActionDispatcherTest, EventsCarryTheirOffsetInTheFramesValueArray) {
    std::vector<InputEvent> events;
    InputSubscription handle = dispatcher.subscribe("Fire", [&](const InputEvent& e) {
        events.push_back(e);
        return true;
    });
    dispatcher.post(kFire, std::vector<float>{1, 2});
    dispatcher.post(kFire);
    dispatcher.post(kFire, std::vector<float>{3});
    dispatcher.dispatch();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].valueOffset, 0u);
    EXPECT_EQ(events[1].valueCount, 0u);
    // An event without floats reports offset 0, although two floats were posted before it. The
    // third event starts at 2, right after the 1 and 2 of the first.
    EXPECT_EQ(events[1].valueOffset, 0u);
    EXPECT_EQ(events[2].valueOffset, 2u);
}

TEST_F(InputActionDispatcherTest, HigherPriorityRunsFirstAndMayStopTheRest) {
    int stops = 1;
    InputSubscription low = dispatcher.subscribe("Fire", recorder("low"), 0);
    InputSubscription high = dispatcher.subscribe("Fire", [&](const InputEvent&) {
        seen.push_back({"high", kFire, {}});
        // The first call compares 1 with 0 and returns false, which keeps the event from the low
        // listener. The second compares 0 with 0 and returns true, so only the second event goes
        // on: high, high, low.
        return stops-- <= 0;
    }, 200);
    dispatcher.post(kFire);
    dispatcher.post(kFire);
    dispatcher.dispatch();
    EXPECT_EQ(tags(), (std::vector<std::string>{"high", "high", "low"}));
}

TEST_F(InputActionDispatcherTest, EqualPrioritiesRunInOrderOfSubscription) {
    InputSubscription a = dispatcher.subscribe("Fire", recorder("a"));
    InputSubscription b = dispatcher.subscribe("Fire", recorder("b"));
    InputSubscription c = dispatcher.subscribe("Fire", recorder("c"));
    InputSubscription d = dispatcher.subscribe("Fire", recorder("d"));
    // Cancelling a pending subscription keeps the others in their order.
    a.reset();
    dispatcher.post(kFire);
    dispatcher.dispatch();
    EXPECT_EQ(tags(), (std::vector<std::string>{"b", "c", "d"}));
}

TEST_F(InputActionDispatcherTest, SubscriptionResetBeforeTheNextDispatchNeverRuns) {
    InputSubscription handle = dispatcher.subscribe("Fire", recorder("fire"));
    handle.reset();
    // A handle that was reset no longer names a dispatcher; the tests use this to tell an empty
    // handle from a bound one.
    EXPECT_EQ(handle.dispatcher(), nullptr);
    dispatcher.post(kFire);
    dispatcher.dispatch();
    EXPECT_TRUE(seen.empty());
}

TEST_F(InputActionDispatcherTest, ChangesMadeDuringDeliveryWaitForTheNextDispatch) {
    InputSubscription self;
    InputSubscription late;
    self = dispatcher.subscribe("Fire", [&](const InputEvent&) {
        seen.push_back({"self", kFire, {}});
        self.reset();
        // The callback runs twice in the first dispatch. Without this check the second run would
        // subscribe again and replace the handle made by the first.
        if (!late.dispatcher())
            late = dispatcher.subscribe("Fire", recorder("late"));
        dispatcher.post(kJump);
        return true;
    });
    InputSubscription jump = dispatcher.subscribe("Jump", recorder("jump"));
    dispatcher.post(kFire);
    dispatcher.post(kFire);
    dispatcher.dispatch();
    // Unsubscribed during its first event, the listener still receives the second one; the
    // new listener and the events posted meanwhile wait.
    EXPECT_EQ(tags(), (std::vector<std::string>{"self", "self"}));

    seen.clear();
    dispatcher.post(kFire);
    dispatcher.dispatch();
    // The two jumps were posted during the first dispatch, one for each run of the callback, so
    // they come before the Fire posted afterwards. That Fire reaches only the late listener, since
    // the removal of the first one has taken effect by now.
    EXPECT_EQ(tags(), (std::vector<std::string>{"jump", "jump", "late"}));
}

TEST_F(InputActionDispatcherTest, MovedHandlesStayBoundToTheirListener) {
    std::vector<InputSubscription> handles;
    for (int i = 0; i < 20; ++i)
        handles.push_back(dispatcher.subscribe("Fire", recorder(std::to_string(i))));
    // Applies the twenty subscriptions, so that findListener below can find them.
    dispatcher.dispatch();
    // Growing the vector moved every handle; resetting one at its new place still unsubscribes.
    InputSubscription moved = std::move(handles[3]);
    EXPECT_EQ(handles[3].dispatcher(), nullptr);
    EXPECT_TRUE(dispatcher.findListener(moved.id()));
    // The listener keeps the address of its handle, which has to follow each move. A stale address
    // would point at the emptied slot in the vector.
    EXPECT_EQ(dispatcher.findListener(moved.id())->handle, &moved);
    moved.reset();
    // Erasing moves every later handle down by one place and drops the subscription that was at
    // index 10, so the move assignments must rebind the listeners as well.
    handles.erase(handles.begin() + 10);
    dispatcher.post(kFire);
    dispatcher.dispatch();
    // Twenty listeners less the one reset through moved and the one erased.
    EXPECT_EQ(seen.size(), 18u);
    EXPECT_EQ(dispatcher.findListener(moved.id()), nullptr);
}

TEST_F(InputActionDispatcherTest, UnsubscribingAnswersWhetherTheListenerWasApplied) {
    InputSubscription applied = dispatcher.subscribe("Fire", recorder("applied"));
    // Applies the first subscription only. The second is made after this dispatch and is still
    // pending when it is removed, which is why the two calls below answer differently.
    dispatcher.dispatch();
    InputSubscription pending = dispatcher.subscribe("Fire", recorder("pending"));
    const uint64_t appliedId = applied.id();
    EXPECT_TRUE(dispatcher.unsubscribe(appliedId));
    EXPECT_FALSE(dispatcher.unsubscribe(pending.id()));
    // Both handles were emptied by the removal.
    EXPECT_EQ(applied.dispatcher(), nullptr);
    EXPECT_EQ(pending.dispatcher(), nullptr);
    dispatcher.dispatch();
    // A removed listener's entry stays, without a listener.
    EXPECT_TRUE(dispatcher.unsubscribe(appliedId));
    EXPECT_EQ(dispatcher.findListener(appliedId), nullptr);
    // An id whose listener was removed can't be tied to a handle again.
    EXPECT_FALSE(dispatcher.bindHandle(appliedId, &applied));
    // Never subscribed.
    EXPECT_FALSE(dispatcher.unsubscribe(12345));
    EXPECT_FALSE(dispatcher.bindHandle(12345, &applied));
    dispatcher.post(kFire);
    dispatcher.dispatch();
    EXPECT_TRUE(seen.empty());
}

// Covers the three states a subscription can be in when its dispatcher is destroyed: applied by a
// dispatch, still pending, and already reset by its owner.
TEST(InputActionDispatcherLifetimeTest, HandlesOutlivingTheirDispatcherAreLeftEmpty) {
    auto dispatcher = std::make_unique<InputActionDispatcher>();
    InputSubscription applied = dispatcher->subscribe("Fire", [](const InputEvent&) { return true; });
    dispatcher->dispatch();
    InputSubscription pending = dispatcher->subscribe("Fire", [](const InputEvent&) { return true; });
    InputSubscription released = dispatcher->subscribe("Fire", [](const InputEvent&) { return true; });
    released.reset();
    dispatcher.reset();
    EXPECT_EQ(applied.dispatcher(), nullptr);
    EXPECT_EQ(pending.dispatcher(), nullptr);
    // Resetting afterwards does nothing (and touches no freed memory).
    applied.reset();
    pending.reset();
}

// The window thread posts while the game thread dispatches frame after frame.
TEST(InputActionDispatcherThreadsTest, PostsFromAnotherThreadArriveInOrder) {
    constexpr int kCount = 5000;
    InputActionDispatcher dispatcher;
    // Needs no lock: the callback runs inside dispatch, so only this thread touches it, and the
    // other thread only posts.
    std::vector<float> received;
    InputSubscription handle = dispatcher.subscribe("Fire", [&](const InputEvent& e) {
        received.insert(received.end(), e.values, e.values + e.valueCount);
        return true;
    });
    std::atomic<bool> done = false;
    std::thread window([&] {
        for (int i = 0; i < kCount; ++i) {
            const float values[] = {static_cast<float>(i), static_cast<float>(-i)};
            dispatcher.post(kFire, values);
        }
        done = true;
    });
    while (!done)
        dispatcher.dispatch();
    window.join();
    // The loop may see done just after a dispatch that missed the last posts. With the thread
    // joined, this one collects whatever is left.
    dispatcher.dispatch();
    // Each event brings two floats, i and -i, so 5000 events give 10000. The pairs must be in
    // posting order with nothing lost, doubled or split.
    ASSERT_EQ(received.size(), 2u * kCount);
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(received[2 * i], static_cast<float>(i));
        ASSERT_EQ(received[2 * i + 1], static_cast<float>(-i));
    }
}

// Another thread subscribes, moves and resets handles while the game thread dispatches.
TEST(InputActionDispatcherThreadsTest, SubscriptionsFromAnotherThreadTakeEffectAtADispatch) {
    constexpr int kCount = 200;
    InputActionDispatcher dispatcher;
    int calls = 0;
    // Touched only by the loader until it is joined, just as calls is touched only by the
    // dispatching thread. What the threads share is the dispatcher and the done flag.
    std::vector<InputSubscription> handles;
    std::atomic<bool> done = false;
    std::thread loader([&] {
        for (int i = 0; i < kCount; ++i) {
            // Growing the vector moves the handles already in it, so listeners are rebound while
            // the other thread may be dispatching. The comma expression counts the call and
            // returns true, which lets the event go on to the other listeners.
            handles.push_back(dispatcher.subscribe("Fire", [&](const InputEvent&) { return ++calls, true; }));
            // Each odd step drops the handle made just before it: step 1 resets handle 0, step 3
            // resets handle 2. The 100 odd ones remain.
            if (i % 2)
                handles[i - 1].reset();
        }
        done = true;
    });
    while (!done) {
        dispatcher.post(kFire);
        dispatcher.dispatch();
    }
    loader.join();
    // Applies the changes that came after the loop's last dispatch. The count starts afresh below
    // because the calls made during the loop depend on timing.
    dispatcher.dispatch();
    calls = 0;
    dispatcher.post(kFire);
    dispatcher.dispatch();
    EXPECT_EQ(calls, kCount / 2);
}

} // namespace
