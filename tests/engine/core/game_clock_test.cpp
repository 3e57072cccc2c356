/*
 * Drives the game clock with a counter moved by hand, so each frame length is exact and no test
 * waits on real time. A test sets scales or pause flags, ticks once to start the count, then
 * advances the counter and ticks again, reading frame, average, elapsed and channel values from
 * the clock's public fields. Expected values follow one rule: time is handed out in whole
 * milliseconds, and what is left over waits for a later frame. The last two tests leave the
 * fixture to check a counter of another frequency and the platform's own.
 */
#include "engine/core/game_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int64_t kMs = 1'000'000;

// A clock on a counter that the test moves by hand, in nanoseconds unless told otherwise.
class GameClockTest : public ::testing::Test {
protected:
    // The first tick after a reset only starts the count.
    void startCount() { clock.tick(); }
    // Moves the counter before ticking, so the tick sees exactly this step; zero or a negative
    // step makes a counter that stalls or runs back.
    void frame(int64_t nanoseconds) {
        ticks += nanoseconds;
        clock.tick();
    }

    // Declared before the clock because members are initialised in this order and the clock's
    // lambda reads it. The start is far from zero, so a raw reading taken for a frame length would
    // show.
    int64_t ticks = 5'000 * kMs;
    tq::GameClock clock{{[this] { return ticks; }, 1'000'000'000}};
};

TEST_F(GameClockTest, FirstTickAfterResetOnlyStartsTheCount) {
    ticks += 40 * kMs;
    clock.tick();
    EXPECT_EQ(clock.frameCount, 1u);
    EXPECT_EQ(clock.frameTime, 0.0);
    EXPECT_EQ(clock.channels[0].time, 0.0);
    EXPECT_EQ(clock.last, ticks);
    frame(20 * kMs);
    EXPECT_EQ(clock.frameCount, 2u);
    EXPECT_DOUBLE_EQ(clock.frameTime, 0.020);
}

TEST_F(GameClockTest, FrameTimeIsWholeMillisecondsAndAtLeastOne) {
    struct Case {
        int64_t raw;
        double frameTime;
    };
    for (const Case& c : std::vector<Case>{{400'000, 0.001}, {999'999, 0.001}, {1 * kMs, 0.001},
                                           {16'900'000, 0.016}, {17 * kMs, 0.017}, {250 * kMs, 0.25}}) {
        // A new clock per case keeps one case's remainder out of the next.
        tq::GameClock fresh({[&] { return ticks; }, 1'000'000'000});
        fresh.tick();
        ticks += c.raw;
        fresh.tick();
        EXPECT_DOUBLE_EQ(fresh.frameTime, c.frameTime) << c.raw;
        EXPECT_FLOAT_EQ(fresh.frameTimeF, static_cast<float>(c.frameTime)) << c.raw;
        EXPECT_EQ(fresh.lastDelta, c.raw);
        EXPECT_DOUBLE_EQ(fresh.channels[4].time, c.frameTime) << c.raw;
    }
}

TEST_F(GameClockTest, SubMillisecondRemainderIsCarriedSoChannelTimeFollowsRealTime) {
    startCount();
    // Sixty frames at 60 Hz are one second of real time; whole milliseconds alone would give 0.96 s.
    std::vector<double> frameTimes;
    for (int i = 0; i < 60; ++i) {
        frame(16'666'667);
        frameTimes.push_back(clock.frameTime);
    }
    // The tolerance covers rounding from summing sixty doubles.
    EXPECT_NEAR(clock.channels[0].time, 1.0, 1e-9);
    // 16.666667 ms gives 16 and leaves 0.666667; the second frame has 17.333334 to spend and gives
    // 17, the third 17.000001.
    EXPECT_DOUBLE_EQ(frameTimes[0], 0.016);
    EXPECT_DOUBLE_EQ(frameTimes[1], 0.017);
    EXPECT_DOUBLE_EQ(frameTimes[2], 0.017);
}

TEST_F(GameClockTest, ShortFrameCountsAsOneMillisecondAndLeavesNoDebt) {
    startCount();
    frame(400'000);
    EXPECT_DOUBLE_EQ(clock.frameTime, 0.001);
    // Gives 16 only if the short frame's 0.4 ms was dropped: carried over, it would make 17.3.
    frame(16'900'000);
    EXPECT_DOUBLE_EQ(clock.frameTime, 0.016);
    // The 0.9 ms left before makes 17.1. Had the short frame's extra 0.6 ms been owed, this would
    // be 16.5 and give 16.
    frame(16'200'000);
    EXPECT_DOUBLE_EQ(clock.frameTime, 0.017);
}

TEST_F(GameClockTest, CounterThatDidNotAdvanceChangesNothingButCountsTheFrame) {
    startCount();
    frame(16 * kMs);
    for (const int64_t step : {int64_t{0}, -3 * kMs}) {
        const double time = clock.channels[2].time;
        const uint64_t count = clock.frameCount;
        frame(step);
        EXPECT_EQ(clock.frameCount, count + 1) << step;
        EXPECT_EQ(clock.channels[2].time, time) << step;
        EXPECT_DOUBLE_EQ(clock.frameTime, 0.016) << step;
        EXPECT_EQ(clock.lastDelta, step);
    }
}

TEST_F(GameClockTest, AverageIsTakenOverTheWindowInWholeMilliseconds) {
    startCount();
    for (int i = 0; i < 9; ++i) {
        frame((i % 2 == 0 ? 16 : 17) * kMs);
        // The average holds its initial step until the tenth measured frame; the starting tick is
        // not one of them.
        EXPECT_DOUBLE_EQ(clock.averageFrameTime, tq::GameClock::kStep) << i;
    }
    frame(17 * kMs);
    // 165 ms over ten frames, truncated to whole milliseconds.
    EXPECT_DOUBLE_EQ(clock.averageFrameTime, 0.016);
    EXPECT_FLOAT_EQ(clock.averageFrameTimeF, 0.016f);
    EXPECT_EQ(clock.accumulated, 0u);
    for (int i = 0; i < 10; ++i)
        frame(40 * kMs);
    EXPECT_DOUBLE_EQ(clock.averageFrameTime, 0.040);
}

TEST_F(GameClockTest, ElapsedCountsWholeMillisecondsToThePreviousTick) {
    startCount();
    frame(10'500'000);
    EXPECT_EQ(clock.elapsed.load(), 0.0);
    frame(20 * kMs);
    EXPECT_DOUBLE_EQ(clock.elapsed.load(), 0.010);
}

TEST_F(GameClockTest, EveryChannelFollowsItsOwnScaleAndPauseFlag) {
    for (uint32_t i = 0; i < tq::GameClock::kChannelCount; ++i) {
        // Quarter steps are exact in a float, so the expected doubles need no tolerance. Channel
        // 3, at 0.75 and running, gains 0.015 s per 20 ms frame.
        clock.channels[i].scale = 0.25f * static_cast<float>(i % 5);
        clock.channels[i].paused = i % 3 == 1;
    }
    startCount();
    frame(20 * kMs);
    frame(20 * kMs);
    for (uint32_t i = 0; i < tq::GameClock::kChannelCount; ++i) {
        const tq::ClockChannel& channel = clock.channels[i];
        const double delta = channel.paused ? 0.0 : 0.25 * (i % 5) * 0.020;
        EXPECT_DOUBLE_EQ(channel.delta, delta) << i;
        EXPECT_FLOAT_EQ(channel.deltaF, static_cast<float>(delta)) << i;
        EXPECT_DOUBLE_EQ(channel.time, 2 * delta) << i;
        EXPECT_FLOAT_EQ(channel.timeF, static_cast<float>(2 * delta)) << i;
        EXPECT_DOUBLE_EQ(clock.channelTime(i), 2 * delta) << i;
    }
    // An index one past the last channel reads as zero.
    EXPECT_EQ(clock.channelTime(tq::GameClock::kChannelCount), 0.0);
}

TEST_F(GameClockTest, UnpausedChannelResumesFromItsTime) {
    startCount();
    frame(30 * kMs);
    clock.channels[7].paused = true;
    frame(30 * kMs);
    EXPECT_DOUBLE_EQ(clock.channels[7].time, 0.030);
    clock.channels[7].paused = false;
    frame(30 * kMs);
    // The 30 ms spent paused are not caught up: channel 7 stands at 60 ms while channel 0 has 90.
    EXPECT_DOUBLE_EQ(clock.channels[7].time, 0.060);
    EXPECT_DOUBLE_EQ(clock.channels[0].time, 0.090);
}

TEST_F(GameClockTest, ResetClearsTimesAndScalesButKeepsPauseFlagsAndDeltas) {
    clock.channels[3].scale = 2.0f;
    clock.channels[5].paused = true;
    startCount();
    frame(10 * kMs);
    clock.reset();
    EXPECT_EQ(clock.frameCount, 0u);
    EXPECT_EQ(clock.elapsed.load(), 0.0);
    EXPECT_EQ(clock.start, ticks);
    EXPECT_EQ(clock.channels[3].time, 0.0);
    EXPECT_EQ(clock.channels[3].timeF, 0.0f);
    EXPECT_EQ(clock.channels[3].scale, 1.0f);
    // The delta is still that of the last frame, 10 ms at scale 2, though the scale is back at 1.
    EXPECT_DOUBLE_EQ(clock.channels[3].delta, 0.020);
    EXPECT_TRUE(clock.channels[5].paused);
}

TEST(GameClockCounterTest, TicksOfAnyFrequencyAreReadAsNanoseconds) {
    // A ten-megahertz counter far from zero: a frame of 166 667 ticks is 16.6667 ms.
    int64_t ticks = (int64_t{1} << 52) + 3;
    tq::GameClock clock({[&] { return ticks; }, 10'000'000});
    clock.tick();
    ticks += 166'667;
    clock.tick();
    // Each tick is 100 ns, so the difference must be exact. At this distance from zero,
    // multiplying the reading by a billion would overflow 64 bits, and a double holding
    // nanoseconds would round to steps of 64.
    EXPECT_EQ(clock.lastDelta, 16'666'700);
    EXPECT_DOUBLE_EQ(clock.frameTime, 0.016);
}

TEST(GameClockCounterTest, PlatformCounterIsMonotonicNanoseconds) {
    const tq::ClockCounter counter = tq::monotonicCounter();
    EXPECT_EQ(counter.frequency, 1'000'000'000);
    const int64_t first = counter.read();
    // Two reads in a row may be equal, so only going back fails.
    EXPECT_GE(counter.read(), first);
    EXPECT_GT(first, 0);
}

} // namespace
