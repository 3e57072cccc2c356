#pragma once

#include <cstdint>

namespace tq {
class StringTable;
}

// The frame-rate readouts of the info block: the mean CPU and GPU time of the last ten frames
// in whole milliseconds, and the frames per second that the GPU time gives. CPU time covers a
// frame's work before the swap, GPU time includes the swap.
class FrameReadouts {
public:
    static constexpr uint64_t kFramesPerRefresh = 10;

    void addFrame(int64_t cpuNanoseconds, int64_t gpuNanoseconds);
    // On a frame whose count is a multiple of ten: computes the readouts, stores "FPS",
    // "FCPUTime" and "FGPUTime" in the table (when there is one) and starts new sums. False on
    // every other frame.
    bool refresh(uint64_t frameCount, tq::StringTable* table);

    uint32_t fps() const { return fps_; }
    int64_t cpuMilliseconds() const { return cpuMilliseconds_; }
    int64_t gpuMilliseconds() const { return gpuMilliseconds_; }

private:
    int64_t cpuSum_ = 0;
    int64_t gpuSum_ = 0;
    uint32_t fps_ = 0;
    int64_t cpuMilliseconds_ = 0;
    int64_t gpuMilliseconds_ = 0;
};

// The frame time as the log records it for people measuring the game: every period, one line with
// the frames the period held, the mean and the worst time between two frames' ends (pacing
// included, as a player sees it) and the mean work of a frame up to its swap, in milliseconds.
class FrameTimeLog {
public:
    static constexpr int64_t kPeriodNanoseconds = 5'000'000'000;

    // A frame whose work took workNanoseconds ended at endNanoseconds (the performance counter).
    void addFrame(int64_t workNanoseconds, int64_t endNanoseconds);

private:
    void logPeriod(int64_t endNanoseconds);

    int64_t periodStart_ = -1;
    int64_t previousEnd_ = 0;
    int64_t frames_ = 0;
    int64_t worst_ = 0;
    int64_t workSum_ = 0;
};
