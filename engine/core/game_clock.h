#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace tq {

// A monotonic tick source: `read` answers ticks, `frequency` is ticks per second (above 0).
struct ClockCounter {
    std::function<int64_t()> read;
    int64_t frequency = 1'000'000'000;
};

// The platform's high-resolution counter: CLOCK_MONOTONIC in nanoseconds.
ClockCounter monotonicCounter();

// One independently paused and scaled time line of the clock. Users set `paused` and `scale`
// directly on the game thread.
struct ClockChannel {
    bool paused = false;
    float timeF = 0.0f;
    // Atomic because other threads read it when they post delayed messages; only the game thread
    // writes it.
    std::atomic<double> time{0.0};
    double delta = 0.0;
    float deltaF = 0.0f;
    float scale = 1.0f;
};

// The engine's clock, ticked once per frame on the game thread. Frame times are whole
// milliseconds (at least one); the fraction of a millisecond left over is carried into the next
// frame so that channel time keeps up with real time. Fields are read directly by their users.
class GameClock {
public:
    static constexpr uint32_t kChannelCount = 17;
    static constexpr double kStep = 1.0 / 60.0;
    static constexpr float kStepF = 1.0f / 60.0f;

    explicit GameClock(ClockCounter counter = monotonicCounter());
    GameClock(const GameClock&) = delete;
    GameClock& operator=(const GameClock&) = delete;

    // The process-wide clock, built on first use.
    static GameClock& instance();

    // Restarts elapsed time, the frame count and every channel's time and scale; pause flags and
    // deltas stay.
    void reset();
    // Measures the frame since the previous tick and advances the channels. The first tick after
    // a reset only starts the count.
    void tick();
    // The channel's current time; 0 for a channel number out of range. Safe from any thread.
    double channelTime(uint32_t channel) const;

    // Seconds since the reset; texts laid out on loader tasks read it too.
    std::atomic<double> elapsed = 0.0;
    double averageFrameTime = kStep;
    float averageFrameTimeF = kStepF;
    double frameTime = 0.0;
    float frameTimeF = 0.0f;
    uint64_t frameCount = 0;
    uint64_t window = 10;
    ClockChannel channels[kChannelCount];
    int64_t start = 0;
    int64_t last = 0;
    int64_t lastDelta = 0;
    uint64_t accumulated = 0;

private:
    int64_t readNanoseconds() const;
    // Whole milliseconds of the measured frame, carrying the rest; at least one.
    int64_t takeWholeMilliseconds(int64_t raw);
    void measureFrame(int64_t raw);
    void advanceChannels();

    ClockCounter counter_;
    int64_t carry_ = 0;
};

} // namespace tq
