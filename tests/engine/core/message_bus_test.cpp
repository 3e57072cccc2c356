/*
 * Drives the message bus through subscribe, send, post, postDelayed and pump and checks which
 * handlers run, in what order and when. Most tests share the fixture's bus, its hand-moved clock
 * and the list of labels that recorder handlers append to. A posted message waits in a queue until
 * pump, a delayed one until its clock channel reaches the due time, while send delivers before it
 * returns. New subscriptions take effect when the bus flushes them, at the start of an outermost
 * pump or send. Later suites cover the asserted misuses and traffic from several threads.
 */
#include "engine/core/message_bus.h"

#include "tests/engine/core/message_bus_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Members of a derived class are destroyed before those of its base, so these subscriptions end
// while the fixture's bus, clock and call list still exist.
class MessageBusTest : public tq::test::MessageBusFixture {
protected:
    std::vector<tq::Subscription> subs;
};

// The subscribers are looked up without a pump or send in between, so the lookup must also find a
// subscription that has not been flushed yet.
TEST_F(MessageBusTest, SubscribeFormsSetIdAndSenderFilter) {
    const tq::NameId ping = tq::hashString("Ping");
    const tq::NameId button = tq::hashString("Button");
    subs.push_back(bus.subscribe("Ping", recorder("a")));
    subs.push_back(bus.subscribe("Ping", "Button", recorder("b")));
    subs.push_back(bus.subscribe("Ping", uint64_t{7}, recorder("c")));
    subs.push_back(bus.subscribe(ping, "Button", recorder("d")));
    subs.push_back(bus.subscribe(ping, tq::kAnySender, recorder("e")));
    // One filter per subscribe form above: no sender gives 0, a sender name gives its hash, a
    // number is kept as it is, and kAnySender passes through unchanged.
    const uint64_t filters[] = {0, button, 7, button, tq::kAnySender};
    for (size_t i = 0; i < subs.size(); ++i) {
        const tq::MessageSubscriber* subscriber = bus.findSubscriber(subs[i].handle());
        ASSERT_NE(subscriber, nullptr) << i;
        // Handles count up from 0 in the order of subscribing on a new bus.
        EXPECT_EQ(subscriber->handle, i);
        EXPECT_EQ(subscriber->messageId, ping);
        EXPECT_EQ(subscriber->senderFilter, filters[i]) << i;
        EXPECT_TRUE(subscriber->active);
        // The vector moves its elements when it grows, so the record must follow its Subscription
        // to the new address. A stale pointer here would name freed storage.
        EXPECT_EQ(subscriber->subscription, &subs[i]);
    }
}

// Send and post differ only for sender 0. Sent, such a message reaches the filters 0 and
// kAnySender; posted, it also reaches the subscribers that wait for 7 and 9.
TEST_F(MessageBusTest, SenderRulesOfSendAndPost) {
    subs.push_back(bus.subscribe("Ping", recorder("anonymous")));
    subs.push_back(bus.subscribe("Ping", tq::kAnySender, recorder("any")));
    subs.push_back(bus.subscribe("Ping", uint64_t{7}, recorder("seven")));
    subs.push_back(bus.subscribe("Ping", uint64_t{9}, recorder("nine")));
    struct Case {
        bool posted;
        uint64_t sender;
        Strings reached;
    };
    const std::vector<Case> cases = {
        {false, 0, {"anonymous", "any"}},
        {false, 7, {"any", "seven"}},
        {false, 5, {"any"}},
        // Posted anonymously, a message reaches every subscriber of its id.
        {true, 0, {"anonymous", "any", "seven", "nine"}},
        {true, 7, {"any", "seven"}},
        {true, 5, {"any"}},
    };
    for (const Case& c : cases) {
        calls.clear();
        if (c.posted) {
            tq::MessageBus::post(named("Ping", c.sender));
            bus.pump();
        } else {
            bus.send(named("Ping", c.sender));
        }
        EXPECT_EQ(calls, c.reached) << (c.posted ? "post " : "send ") << c.sender;
    }
}

// Each Ping ends at the first handler, so "after" is never noted. The second Ping starts again
// from the first handler and Pong is untouched, which gives stop, stop, pong from the pump and one
// more stop from the send.
TEST_F(MessageBusTest, HandlerAnsweringFalseStopsOnlyThatMessage) {
    subs.push_back(bus.subscribe("Ping", recorder("stop", false)));
    subs.push_back(bus.subscribe("Ping", recorder("after")));
    subs.push_back(bus.subscribe("Pong", recorder("pong")));
    tq::MessageBus::post(named("Ping"));
    tq::MessageBus::post(named("Ping"));
    tq::MessageBus::post(named("Pong"));
    bus.pump();
    bus.send(named("Ping"));
    EXPECT_EQ(calls, (Strings{"stop", "stop", "pong", "stop"}));
}

// The second pump shows that the message was not kept for a subscriber that came later.
TEST_F(MessageBusTest, MessageWithoutSubscribersIsDropped) {
    tq::MessageBus::post(named("Nobody"));
    bus.pump();
    subs.push_back(bus.subscribe("Nobody", recorder("late")));
    bus.pump();
    EXPECT_TRUE(calls.empty());
}

// A pump delivers only what was queued when it took the queue. Without that limit, two handlers
// that post to each other would keep one pump running forever.
TEST_F(MessageBusTest, MessagePostedDuringPumpWaitsForTheNextPump) {
    subs.push_back(bus.subscribe("Ping", [this](const tq::Message&) {
        calls.push_back("ping");
        tq::MessageBus::post(named("Pong"));
        return true;
    }));
    subs.push_back(bus.subscribe("Pong", recorder("pong")));
    tq::MessageBus::post(named("Ping"));
    bus.pump();
    EXPECT_EQ(calls, (Strings{"ping"}));
    bus.pump();
    EXPECT_EQ(calls, (Strings{"ping", "pong"}));
}

TEST_F(MessageBusTest, PostedMessagesComeFirstThenDueOnesChannelByChannelEarliestFirst) {
    for (const char* name : {"P1", "P2", "A", "B", "C", "D"})
        subs.push_back(bus.subscribe(name, recorder(name)));
    tq::MessageBus::post(named("P1"));
    bus.postDelayed(named("A"), 0.5, 0.0, 3);
    bus.postDelayed(named("B"), 0.25, 0.0, 1);
    bus.postDelayed(named("C"), 0.25, 0.0, 1);
    bus.postDelayed(named("D"), 0.125, 0.0, 1);
    tq::MessageBus::post(named("P2"));
    // At 0.5 all four delayed messages are due. Channel 1 gives D (0.125), then C and B (both
    // 0.25), and channel 3 follows with A. P2 still precedes them although it was posted last.
    advance(0.5);
    bus.pump();
    // Among equal due times the one posted later comes first.
    EXPECT_EQ(calls, (Strings{"P1", "P2", "D", "C", "B", "A"}));
}

TEST_F(MessageBusTest, DelayedMessageComesDueWhenItsChannelTimeReachesIt) {
    subs.push_back(bus.subscribe("Now", recorder("now")));
    subs.push_back(bus.subscribe("Later", [this](const tq::Message& message) {
        calls.push_back("later");
        // Due is an absolute time on the channel: posted at 0.125 with a delay of 0.25, it is
        // 0.375. These fractions are exact in binary, so the frame that reaches the due time is
        // not a matter of rounding.
        EXPECT_DOUBLE_EQ(message.due, 0.375);
        EXPECT_EQ(message.channel, 4u);
        return true;
    }));
    advance(0.125);
    // Delay 0: due at the channel's current time, so the next pump delivers it.
    bus.postDelayed(named("Now"), 0.0, 0.0, 4);
    bus.postDelayed(named("Later"), 0.25, 0.0, 4);
    bus.pump();
    EXPECT_EQ(calls, (Strings{"now"}));
    advance(0.125);
    bus.pump();
    EXPECT_EQ(calls, (Strings{"now"}));
    advance(0.125);
    bus.pump();
    // A second pump at the same time must not deliver it again, because its interval is 0.
    bus.pump();
    EXPECT_EQ(calls, (Strings{"now", "later"}));
}

TEST_F(MessageBusTest, RepeatingMessageFollowsItsChannelAndWaitsWhileItIsPaused) {
    std::vector<double> deliveredAt;
    subs.push_back(bus.subscribe("Beat", [&](const tq::Message&) {
        // The channel's own time is noted, and it stands still during a pause.
        deliveredAt.push_back(clock.channels[3].time);
        return false; // stopping delivery does not stop the repeat
    }));
    bus.postDelayed(named("Beat"), 0.5, 0.5, 3);
    auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            advance(0.125);
            bus.pump();
        }
    };
    // 16 frames of 0.125 reach 2.0, so four beats fall due. The 8 paused frames add nothing, and
    // the last 4 bring the channel to 2.5 for the fifth beat, with no burst for the time spent
    // paused.
    frames(16);
    EXPECT_EQ(deliveredAt, (std::vector<double>{0.5, 1.0, 1.5, 2.0}));
    clock.channels[3].paused = true;
    frames(8);
    EXPECT_EQ(deliveredAt.size(), 4u);
    clock.channels[3].paused = false;
    frames(4);
    EXPECT_EQ(deliveredAt, (std::vector<double>{0.5, 1.0, 1.5, 2.0, 2.5}));
}

TEST_F(MessageBusTest, SubscriptionMadeInsideAHandlerWaitsForTheNextFlush) {
    // Room up front keeps the push_back inside the handler from reallocating and moving a
    // Subscription while its own handler runs.
    subs.reserve(4);
    subs.push_back(bus.subscribe("Ping", [this](const tq::Message&) {
        calls.push_back("first");
        // Holds only on the first call, so the nested send does not recurse without end. That send
        // runs inside the pump and must not flush, so it reaches "first" alone: two calls for the
        // first Ping and one for the second.
        if (subs.size() == 1) {
            subs.push_back(bus.subscribe("Ping", recorder("late")));
            bus.send(named("Ping"));
        }
        return true;
    }));
    tq::MessageBus::post(named("Ping"));
    tq::MessageBus::post(named("Ping"));
    bus.pump();
    EXPECT_EQ(calls, (Strings{"first", "first", "first"}));
    calls.clear();
    bus.send(named("Ping"));
    EXPECT_EQ(calls, (Strings{"first", "late"}));
}

TEST_F(MessageBusTest, HandlerUnsubscribedDuringDeliveryIsNeverCalledAgain) {
    // Each case runs two Pings in one pump through: a handler that unsubscribes in the first one,
    // then the handler `victim`, which must not run after that.
    struct Owner {
        int hits = 0;
        tq::Subscription subscription;
    };
    {
        // The handler unsubscribes itself.
        tq::Subscription self;
        // Declared outside the handler along with self, so the count can still be read after the
        // handler has unsubscribed itself.
        int hits = 0;
        self = bus.subscribe("Ping", [&](const tq::Message&) {
            ++hits;
            self.reset();
            return true;
        });
        tq::MessageBus::post(named("Ping"));
        tq::MessageBus::post(named("Ping"));
        bus.pump();
        EXPECT_EQ(hits, 1);
    }
    {
        // An earlier handler destroys the owner of a later one.
        auto owner = std::make_unique<Owner>();
        const tq::Subscription killer = bus.subscribe("Ping", [&](const tq::Message&) {
            owner.reset();
            return true;
        });
        // A plain pointer that dangles once the owner is destroyed. Calling this handler after
        // that would write to freed memory, so the bus has to check each subscriber again just
        // before calling it.
        Owner* victim = owner.get();
        owner->subscription = bus.subscribe("Ping", [victim](const tq::Message&) {
            ++victim->hits;
            return true;
        });
        tq::MessageBus::post(named("Ping"));
        tq::MessageBus::post(named("Ping"));
        bus.pump();
        EXPECT_EQ(owner, nullptr);
    }
    {
        // An earlier handler unsubscribes a later one by its handle, inside a send.
        int hits = 0;
        tq::Subscription later;
        const tq::Subscription first = bus.subscribe("Pong", [&](const tq::Message&) {
            // On the second send the handler is already unsubscribed and its bus is null, so the
            // handle is not given back twice.
            if (later.bus()) {
                EXPECT_TRUE(bus.unsubscribe(later.handle()));
            }
            return true;
        });
        later = bus.subscribe("Pong", [&](const tq::Message&) {
            ++hits;
            return true;
        });
        bus.send(named("Pong"));
        EXPECT_EQ(hits, 0);
        bus.send(named("Pong"));
        EXPECT_EQ(hits, 0);
        EXPECT_EQ(later.bus(), nullptr);
    }
}

TEST_F(MessageBusTest, PumpCalledFromAHandlerDoesNothing) {
    // The handler below refers to subs and the bus while the list is being walked, so the vector
    // gets its room before any delivery starts.
    subs.reserve(4);
    tq::Subscription late;
    subs.push_back(bus.subscribe("Ping", [&](const tq::Message&) {
        calls.push_back("ping");
        // Subscribes on the first call only. The nested pump must not flush this new subscriber
        // into the list that the outer pump is still walking.
        if (!late.bus())
            late = bus.subscribe("Ping", recorder("late"));
        tq::MessageBus::post(named("Pong"));
        // Were this to pump, Pong would be delivered before "second". Instead it waits for the
        // next outer pump, as the two expected lists show.
        bus.pump();
        return true;
    }));
    // A handler after the pumping one: the walk must go on over an unchanged list.
    subs.push_back(bus.subscribe("Ping", recorder("second")));
    subs.push_back(bus.subscribe("Pong", recorder("pong")));
    tq::MessageBus::post(named("Ping"));
    bus.pump();
    EXPECT_EQ(calls, (Strings{"ping", "second"}));
    bus.pump();
    EXPECT_EQ(calls, (Strings{"ping", "second", "pong"}));
}

TEST_F(MessageBusTest, UnsubscribeAnswersWhetherTheHandleWasRegistered) {
    tq::Subscription a = bus.subscribe("Ping", recorder("a"));
    tq::Subscription b = bus.subscribe("Ping", recorder("b"));
    // Nothing has been flushed yet, so the handle is not registered and the answer is false. The
    // request still counts: the pump that follows drops the subscription, and only then does its
    // bus become null.
    EXPECT_FALSE(bus.unsubscribe(a.handle()));
    EXPECT_EQ(a.bus(), &bus);
    bus.pump();
    EXPECT_EQ(bus.findSubscriber(a.handle()), nullptr);
    EXPECT_EQ(a.bus(), nullptr);
    // The pump above registered b, so this answer is true. The send below reaches neither handler.
    EXPECT_TRUE(bus.unsubscribe(b.handle()));
    EXPECT_FALSE(bus.unsubscribe(1234));
    bus.send(named("Ping"));
    EXPECT_TRUE(calls.empty());
}

TEST_F(MessageBusTest, InactiveSubscriberIsSkippedButKept) {
    tq::Subscription a = bus.subscribe("Ping", recorder("a"));
    tq::Subscription b = bus.subscribe("Ping", recorder("b"));
    // Set before the first flush, so the flag must survive the move into the registered list. Once
    // it is set again, "a" runs ahead of "b", because skipping does not cost a subscriber its
    // place.
    bus.findSubscriber(a.handle())->active = false;
    bus.send(named("Ping"));
    bus.findSubscriber(a.handle())->active = true;
    bus.send(named("Ping"));
    EXPECT_EQ(calls, (Strings{"b", "a", "b"}));
}

TEST_F(MessageBusTest, RefusesWhatItCannotDeliver) {
    subs.push_back(bus.subscribe("Ping", recorder("ping")));
    {
        // A clock channel out of range.
        bus.postDelayed(named("Ping"), 0.0, 0.0, tq::GameClock::kChannelCount);
        advance(1.0);
        bus.pump();
        EXPECT_TRUE(calls.empty());
    }
    {
        // A delay that is not a number, which would hold back the channel's later messages.
        bus.postDelayed(named("Ping"), std::nan(""), 0.0, 2);
        bus.postDelayed(named("Ping"), 0.5, 0.0, 2);
        advance(1.0);
        bus.pump();
        // Exactly one call: the message with the valid delay arrives, and the one without a usable
        // due time is dropped.
        EXPECT_EQ(calls, (Strings{"ping"}));
    }
    {
        // No global bus: posting does nothing.
        calls.clear();
        {
            // Hides the fixture's bus for this block only, so the pump below would deliver the
            // message had it been queued anyway.
            tq::test::ScopedGlobalBus none(nullptr);
            tq::MessageBus::post(named("Ping"));
        }
        bus.pump();
        EXPECT_TRUE(calls.empty());
    }
}

TEST_F(MessageBusTest, PayloadAndFieldsTravelWholeThroughTheQueues) {
    tq::Message sent = named("Data", 0);
    const char text[] = "payload bytes";
    std::memcpy(sent.payload, text, sizeof text);
    // The size counts the trailing zero: 13 characters and 1 make 14 bytes.
    sent.size = sizeof text;
    sent.interval = 0.0;
    subs.push_back(bus.subscribe("Data", [&](const tq::Message& received) {
        EXPECT_EQ(received.size, sizeof text);
        EXPECT_EQ(std::memcmp(received.payload, text, sizeof text), 0);
        calls.push_back("data");
        return true;
    }));
    tq::MessageBus::post(sent);
    bus.postDelayed(sent, 0.0, 0.0, 0);
    bus.pump();
    // One call comes from the posted queue and one from channel 0, where a delay of 0 is due in
    // the same pump.
    EXPECT_EQ(calls.size(), 2u);
}

// Uses no fixture, because the fixture publishes a bus of its own through the same global pointer.
// A bus may clear that pointer only if it names that bus; otherwise destroying a second bus would
// silence posts to the first.
TEST(MessageBusGlobalTest, DestroyedBusClearsTheGlobalPointerThatNamesIt) {
    tq::GameClock clock;
    tq::MessageBus other(clock);
    {
        tq::MessageBus bus(clock);
        tq::MessageBus::global = &bus;
    }
    EXPECT_EQ(tq::MessageBus::global, nullptr);
    tq::MessageBus::global = &other;
    {
        tq::MessageBus bus(clock);
    }
    EXPECT_EQ(tq::MessageBus::global, &other);
    tq::MessageBus::global = nullptr;
}

// Programming errors the bus asserts (Debug and sanitizer builds).
class MessageBusDeathTest : public tq::test::MessageBusFixture {
protected:
    void SetUp() override {
#ifdef NDEBUG
        // A skip in SetUp also keeps the test body from running, which matters here because the
        // misuse would go ahead without an assertion to stop it.
        GTEST_SKIP() << "assertions are off";
#endif
        // In this style the child process starts the test program afresh instead of carrying on
        // from a fork, which is unreliable once threads exist.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(MessageBusDeathTest, SendFromAThreadOtherThanThePumpingOne) {
    // The first pump records the calling thread as the one that may send from then on.
    bus.pump();
    EXPECT_DEATH(std::thread([&] { bus.send(named("Ping")); }).join(), "Assertion failed");
    // Before any pump no thread is recorded, and the pumping one may always send.
    tq::MessageBus fresh(clock);
    std::thread([&] { fresh.send(named("Ping")); }).join();
    bus.send(named("Ping"));
}

TEST_F(MessageBusDeathTest, RegisteredRecordMovedToAnotherMessage) {
    tq::Subscription subscription = bus.subscribe("Ping", recorder("ping"));
    bus.pump();
    // The record's fields are open to handlers; its message id is not theirs to change.
    bus.findSubscriber(subscription.handle())->messageId = tq::hashString("Pong");
    EXPECT_DEATH(
        {
            subscription.reset();
            bus.pump();
        },
        "Assertion failed");
    // The death statement runs in a child process, so here the subscription is still registered
    // under the changed id. Putting the id back lets its destructor and the bus clean up without
    // the same assertion.
    bus.findSubscriber(subscription.handle())->messageId = tq::hashString("Ping");
}

class MessageBusThreadsTest : public tq::test::MessageBusFixture {};

TEST_F(MessageBusThreadsTest, PostsFromSeveralThreadsAreEachDeliveredOnceInOrder) {
    constexpr uint32_t kThreads = 4;
    constexpr uint32_t kPosts = 2000;
    constexpr uint32_t kDelayed = 500;
    std::vector<std::vector<uint32_t>> posted(kThreads);
    // Both tallies are written only by handlers, which run on the pumping thread, so they need no
    // lock.
    std::vector<uint32_t> delayed(kThreads, 0);
    tq::Subscription onPost = bus.subscribe("Posted", [&](const tq::Message& message) {
        uint32_t thread = 0, sequence = 0;
        std::memcpy(&thread, message.payload, 4);
        std::memcpy(&sequence, message.payload + 4, 4);
        posted[thread].push_back(sequence);
        return true;
    });
    tq::Subscription onDelayed = bus.subscribe("Delayed", [&](const tq::Message& message) {
        // Each thread uses its own number as the clock channel, so the channel tells who posted.
        ++delayed[message.channel];
        return true;
    });
    // One more than the threads, because the main thread waits here too and begins pumping as they
    // begin posting.
    std::latch ready(kThreads + 1);
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.arrive_and_wait();
            for (uint32_t i = 0; i < kPosts; ++i) {
                tq::Message message = named("Posted");
                std::memcpy(message.payload, &t, 4);
                std::memcpy(message.payload + 4, &i, 4);
                message.size = 8;
                tq::MessageBus::post(message);
                if (i < kDelayed)
                    bus.postDelayed(named("Delayed"), 0.0, 0.0, t);
            }
        });
    }
    ready.arrive_and_wait();
    auto received = [&] {
        size_t total = 0;
        for (uint32_t t = 0; t < kThreads; ++t)
            total += posted[t].size() + delayed[t];
        return total;
    };
    // Runs until 4 * (2000 + 500) = 10000 messages have arrived. The clock never moves in this
    // test, and a delay of 0 needs no tick to come due.
    while (received() < kThreads * (kPosts + kDelayed)) {
        bus.pump();
        std::this_thread::yield();
    }
    for (std::thread& thread : threads)
        thread.join();
    // Picks up anything still queued, so a message delivered twice would show in the counts below.
    bus.pump();
    for (uint32_t t = 0; t < kThreads; ++t) {
        ASSERT_EQ(posted[t].size(), kPosts) << t;
        // Sequence numbers must be unbroken within one thread; the order between threads is left
        // open.
        for (uint32_t i = 0; i < kPosts; ++i)
            ASSERT_EQ(posted[t][i], i) << t;
        EXPECT_EQ(delayed[t], kDelayed) << t;
    }
}

TEST_F(MessageBusThreadsTest, SubscribersComeAndGoFromOtherThreadsWhileThePumpRuns) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    std::atomic<int> delivered{0};
    std::atomic<int> finished{0};
    std::vector<uint64_t> lastHandles(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Lives for one round, so its destructor unsubscribes on this thread while the
                // main thread may be delivering. The handler uses only the atomic counter, which
                // outlives the threads.
                tq::Subscription subscription = bus.subscribe("Ping", tq::kAnySender, [&](const tq::Message&) {
                    delivered.fetch_add(1, std::memory_order_relaxed);
                    return true;
                });
                tq::MessageBus::post(named("Ping"));
                // Each thread writes its own slot, and the slots are read only after the join.
                lastHandles[t] = subscription.handle();
            }
            finished.fetch_add(1);
        });
    }
    while (finished.load() < kThreads) {
        bus.pump();
        bus.send(named("Ping", 3));
    }
    for (std::thread& thread : threads)
        thread.join();
    // Carries out the removals still waiting. How many Pings were delivered before this depends on
    // timing, so the test checks only that no more arrive and that the last handles are gone.
    bus.pump();
    const int before = delivered.load();
    bus.send(named("Ping"));
    EXPECT_EQ(delivered.load(), before);
    for (const uint64_t handle : lastHandles)
        EXPECT_EQ(bus.findSubscriber(handle), nullptr);
}

} // namespace
