/*
 * Drives one-shot timers through simulated time. Starting or restarting a timer posts a delayed
 * message on its bus, and the callback runs when a pump delivers that message and it still matches
 * the timer's state. Advancing the clock alone fires nothing: frame() does both steps for the
 * fixture's bus, while another bus needs its own pump. Superseded, stopped and destroyed timers
 * may leave messages queued, and the fired count shows that these run nothing.
 */
#include "engine/core/message_timer.h"

#include "engine/core/message_bus.h"
#include "tests/engine/core/message_bus_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class MessageTimerTest : public tq::test::MessageBusFixture {
protected:
    // The clock moves before the pump, so a message that falls due within the step is delivered in
    // this same frame.
    void frame(double seconds) {
        advance(seconds);
        bus.pump();
    }
    tq::MessageHandler counter() {
        return [this](const tq::Message&) {
            ++fired;
            return true;
        };
    }
    int fired = 0;
};

TEST_F(MessageTimerTest, RunsItsCallbackOnceWhenDue) {
    tq::MessageTimer timer;
    advance(0.25);
    timer.start(0.5, 1, counter());
    EXPECT_TRUE(timer.active());
    // The due time is a point on the clock, not a delay: 0.25 already elapsed plus 0.5 gives 0.75.
    EXPECT_DOUBLE_EQ(timer.due(), 0.75);
    frame(0.25);
    EXPECT_EQ(fired, 0);
    frame(0.25);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer.active());
    frame(1.0);
    EXPECT_EQ(fired, 1);
}

TEST_F(MessageTimerTest, MessageOfAnEarlierRestartIsIgnored) {
    tq::MessageTimer timer;
    timer.start(0.5, 1, counter());
    frame(0.25);
    // Restarting at 0.25 moves the due time from 0.5 to 0.75, while the message for 0.5 stays
    // queued.
    timer.restart(0.5, 1);
    frame(0.25);
    // The first message came due now but carries the old due time.
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(timer.active());
    frame(0.25);
    EXPECT_EQ(fired, 1);
}

TEST_F(MessageTimerTest, NewCallbackMovesToAFreshMessage) {
    tq::MessageTimer timer;
    int first = 0;
    timer.start(0.25, 1, [&](const tq::Message&) {
        ++first;
        return true;
    });
    timer.start(0.25, 1, counter());
    frame(0.25);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(fired, 1);
}

TEST_F(MessageTimerTest, TwoRestartsForOneDueTimeRunTheCallbackOnce) {
    tq::MessageTimer timer;
    timer.start(0.5, 1, counter());
    // The clock has not moved, so both messages are due at 0.5 and the due time cannot tell them
    // apart; the first to arrive must disarm the timer.
    timer.restart(0.5, 1);
    frame(0.5);
    EXPECT_EQ(fired, 1);
    frame(0.5);
    EXPECT_EQ(fired, 1);
}

TEST_F(MessageTimerTest, ATimerGivenABusPostsAndListensThereAlone) {
    tq::MessageBus own{clock};
    tq::MessageTimer timer;
    // A callback set before the bus moves with it.
    timer.setCallback(counter());
    timer.setBus(&own);
    timer.restart(0.25, 1);
    frame(0.5);
    EXPECT_EQ(fired, 0);
    own.pump();
    EXPECT_EQ(fired, 1);
    // Another bus disarms it; back on the global bus it runs there.
    timer.restart(0.25, 1);
    timer.setBus(nullptr);
    EXPECT_FALSE(timer.active());
    timer.restart(0.25, 1);
    advance(0.25);
    own.pump();
    EXPECT_EQ(fired, 1);
    bus.pump();
    EXPECT_EQ(fired, 2);
}

TEST_F(MessageTimerTest, StoppedTimerRunsNothingUntilRestarted) {
    tq::MessageTimer timer;
    timer.start(0.25, 1, counter());
    timer.stop();
    EXPECT_FALSE(timer.active());
    frame(0.5);
    EXPECT_EQ(fired, 0);
    timer.restart(0.25, 1);
    frame(0.25);
    EXPECT_EQ(fired, 1);
}

TEST_F(MessageTimerTest, PausedChannelHoldsTheTimer) {
    tq::MessageTimer timer;
    timer.start(0.25, 7, counter());
    clock.channels[7].paused = true;
    frame(1.0);
    EXPECT_EQ(fired, 0);
    clock.channels[7].paused = false;
    frame(0.25);
    EXPECT_EQ(fired, 1);
}

TEST_F(MessageTimerTest, DestroyedTimerLeavesItsQueuedMessageHarmless) {
    auto timer = std::make_unique<tq::MessageTimer>();
    timer->start(0.25, 1, counter());
    bus.pump();
    timer.reset();
    frame(0.5);
    EXPECT_EQ(fired, 0);
}

TEST_F(MessageTimerTest, WithoutAGlobalBusATimerDoesNothing) {
    tq::MessageTimer timer;
    {
        tq::test::ScopedGlobalBus none(nullptr);
        // With no delay, a message posted here would come due by the next frame and show in the
        // count.
        timer.start(0.0, 1, counter());
        EXPECT_FALSE(timer.active());
    }
    frame(0.5);
    EXPECT_EQ(fired, 0);
}

} // namespace
