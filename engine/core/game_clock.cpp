/*
 * Turns a monotonic tick counter into frame times for separately scaled channels. Each tick takes
 * the time since the last one, reduces it to whole milliseconds and adds it, scaled, to the
 * channels that are not paused. At a frame count of zero, after construction or a reset, a tick
 * only records its starting point. The times kept as relaxed atomics are each read whole, but two
 * of them need not belong to the same frame.
 */
#include "engine/core/game_clock.h"

#include <time.h>

#include <utility>

namespace tq {
namespace {

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr int64_t kNanosecondsPerMillisecond = 1'000'000;

int64_t readMonotonic() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

} // namespace

ClockCounter monotonicCounter() {
    return {readMonotonic, kNanosecondsPerSecond};
}

GameClock::GameClock(ClockCounter counter) : counter_(std::move(counter)) {
    reset();
}

GameClock& GameClock::instance() {
    static GameClock clock;
    return clock;
}

int64_t GameClock::readNanoseconds() const {
    // Split so that ticks times 10^9 cannot overflow for any realistic frequency.
    const int64_t ticks = counter_.read();
    const int64_t frequency = counter_.frequency;
    // The remainder is below the frequency, so its product fits up to about 9.2 GHz. For example,
    // 5 ticks at 2 per second give 2 s plus 500,000,000 ns.
    return (ticks / frequency) * kNanosecondsPerSecond + ((ticks % frequency) * kNanosecondsPerSecond) / frequency;
}

void GameClock::reset() {
    const int64_t now = readNanoseconds();
    elapsed.store(0.0, std::memory_order_relaxed);
    start = now;
    last = now;
    frameCount = 0;
    carry_ = 0;
    for (ClockChannel& channel : channels) {
        channel.time.store(0.0, std::memory_order_relaxed);
        channel.timeF = 0.0f;
        channel.scale = 1.0f;
    }
}

void GameClock::tick() {
    if (frameCount > 0) {
        const int64_t raw = readNanoseconds() - last;
        lastDelta = raw;
        // A counter that has not advanced leaves frame and channel times as they were, yet the
        // tick is counted.
        if (raw > 0)
            measureFrame(raw);
    }
    ++frameCount;
    last = readNanoseconds();
}

double GameClock::channelTime(uint32_t channel) const {
    return channel < kChannelCount ? channels[channel].time.load(std::memory_order_relaxed) : 0.0;
}

int64_t GameClock::takeWholeMilliseconds(int64_t raw) {
    // Two frames of 16.7 ms return 16 and carry 700,000 ns, then return 17 and carry 400,000.
    const int64_t measured = raw + carry_;
    const int64_t whole = measured / kNanosecondsPerMillisecond;
    if (whole < 1) {
        // A frame shorter than the minimum is counted as one millisecond; it leaves no debt.
        carry_ = 0;
        return 1;
    }
    carry_ = measured % kNanosecondsPerMillisecond;
    return whole;
}

void GameClock::measureFrame(int64_t raw) {
    accumulated += static_cast<uint64_t>(raw);
    frameTime = static_cast<double>(takeWholeMilliseconds(raw)) * 0.001;
    frameTimeF = static_cast<float>(frameTime);
    // Here last is still the previous tick's reading, so elapsed ends where the measured frame
    // began.
    elapsed.store(static_cast<double>((last - start) / kNanosecondsPerMillisecond) * 0.001, std::memory_order_relaxed);
    // A window of 0 turns averaging off and avoids a modulo by zero. Whole division drops the
    // rest: 167 ms over 10 frames averages 0.016 s.
    if (window > 0 && frameCount % window == 0) {
        const uint64_t wholeMilliseconds = accumulated / kNanosecondsPerMillisecond;
        averageFrameTime = static_cast<double>(wholeMilliseconds / window) * 0.001;
        averageFrameTimeF = static_cast<float>(averageFrameTime);
        accumulated = 0;
    }
    advanceChannels();
}

void GameClock::advanceChannels() {
    for (ClockChannel& channel : channels) {
        channel.delta = channel.paused ? 0.0 : static_cast<double>(channel.scale) * frameTime;
        const double time = channel.time.load(std::memory_order_relaxed) + channel.delta;
        channel.time.store(time, std::memory_order_relaxed);
        // Taken from the double sum, so float rounding does not build up over frames.
        channel.timeF = static_cast<float>(time);
        channel.deltaF = static_cast<float>(channel.delta);
    }
}

} // namespace tq
