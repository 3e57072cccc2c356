/*
 * Drives a cooldown through a message bus: starting it fixes an end on the match clock, and it
 * turns inactive only when the bus is pumped at or past that end. The tests move time with frame()
 * and read the public fields between frames.
 */
#include "game/rules/cooldown.h"

#include "tests/engine/core/message_bus_fixture.h"

#include <gtest/gtest.h>

namespace {

class CooldownTest : public tq::test::MessageBusFixture {
protected:
    // The clocks advance before the pump, so an end falling exactly on the new time, such as 6.0,
    // is handled within this frame.
    void frame(double seconds) {
        advance(seconds);
        bus.pump();
    }
    double matchTime() const { return clock.channels[Cooldown::kMatchChannel].time; }
};

TEST_F(CooldownTest, StartsOnceAndEndsInTheFirstPumpAtItsEnd) {
    Cooldown cooldown(bus);
    // No duration: nothing runs.
    EXPECT_TRUE(cooldown.start(0));
    EXPECT_FALSE(cooldown.active);

    frame(1.0);
    EXPECT_TRUE(cooldown.start(5));
    EXPECT_TRUE(cooldown.active);
    EXPECT_EQ(cooldown.startTime, 1.0);
    EXPECT_EQ(cooldown.endTime, 6.0);
    // A running cooldown is neither restarted nor lengthened.
    frame(0.5);
    EXPECT_FALSE(cooldown.start(20));
    EXPECT_EQ(cooldown.endTime, 6.0);

    frame(4.0);
    EXPECT_TRUE(cooldown.active);  // 5.5
    frame(0.5);
    EXPECT_FALSE(cooldown.active);  // 6.0
}

TEST_F(CooldownTest, AnEarlierStartsMessageChangesNothing) {
    Cooldown cooldown(bus);
    cooldown.start(4);
    frame(1.0);
    EXPECT_TRUE(cooldown.reset());
    EXPECT_FALSE(cooldown.active);
    EXPECT_EQ(cooldown.startTime, 1.0);
    EXPECT_EQ(cooldown.endTime, 1.0);
    frame(1.0);
    // Starts at 2 and ends at 12: the next frames reach 5, past the first end, and then exactly
    // 12.
    cooldown.start(10);
    // The first start's message arrives at 4, the reset's at once: neither ends the new start.
    frame(3.0);
    EXPECT_TRUE(cooldown.active);
    frame(7.0);
    EXPECT_FALSE(cooldown.active);
}

TEST_F(CooldownTest, StandsStillWhileTheMatchClockIsPaused) {
    Cooldown cooldown(bus);
    cooldown.start(2);
    clock.channels[Cooldown::kMatchChannel].paused = true;
    frame(5.0);
    EXPECT_TRUE(cooldown.active);
    clock.channels[Cooldown::kMatchChannel].paused = false;
    frame(1.0);
    EXPECT_TRUE(cooldown.active);
    EXPECT_EQ(matchTime(), 1.0);
    frame(1.0);
    EXPECT_FALSE(cooldown.active);
}

} // namespace
