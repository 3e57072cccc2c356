/*
 * Turns per-frame times into two outputs: averages for the string table and periodic log lines.
 * FrameReadouts sums times until refresh divides and clears them, so addFrame has to run for each
 * frame before refresh; FrameTimeLog closes its own periods from the end times it is given.
 */
#include "game/app/frame_readouts.h"

#include "engine/core/log.h"
#include "engine/core/string_table.h"

#include <algorithm>

namespace {

constexpr int64_t kNanosecondsPerMillisecond = 1'000'000;

double milliseconds(double nanoseconds) { return nanoseconds / static_cast<double>(kNanosecondsPerMillisecond); }

} // namespace

void FrameReadouts::addFrame(int64_t cpuNanoseconds, int64_t gpuNanoseconds) {
    cpuSum_ += cpuNanoseconds;
    gpuSum_ += gpuNanoseconds;
}

bool FrameReadouts::refresh(uint64_t frameCount, tq::StringTable* table) {
    if (frameCount % kFramesPerRefresh != 0)
        return false;
    const auto frames = static_cast<int64_t>(kFramesPerRefresh);
    // Whole-number division: 166,000,000 ns over ten frames gives 16 ms.
    gpuMilliseconds_ = gpuSum_ / kNanosecondsPerMillisecond / frames;
    cpuMilliseconds_ = cpuSum_ / kNanosecondsPerMillisecond / frames;
    // A mean of 16 ms gives 62 frames per second; a mean below 1 ms has been cut to 0 and gives 0
    // instead of a division by zero.
    fps_ = gpuMilliseconds_ ? static_cast<uint32_t>(1000.0 / static_cast<double>(gpuMilliseconds_)) : 0;
    if (table) {
        table->setValue("FPS", fps_);
        table->setValue("FCPUTime", cpuMilliseconds_);
        table->setValue("FGPUTime", gpuMilliseconds_);
    }
    cpuSum_ = gpuSum_ = 0;
    return true;
}

void FrameTimeLog::addFrame(int64_t workNanoseconds, int64_t endNanoseconds) {
    // The first frame only opens the first period: there is no frame before it to measure from.
    if (periodStart_ < 0) {
        periodStart_ = previousEnd_ = endNanoseconds;
        return;
    }
    ++frames_;
    worst_ = std::max(worst_, endNanoseconds - previousEnd_);
    workSum_ += workNanoseconds;
    previousEnd_ = endNanoseconds;
    if (endNanoseconds - periodStart_ >= kPeriodNanoseconds)
        logPeriod(endNanoseconds);
}

void FrameTimeLog::logPeriod(int64_t endNanoseconds) {
    const auto frames = static_cast<double>(frames_);
    tq::logLine("Frame time: %lld frames, mean %.1f ms, worst %.1f ms, work %.1f ms", static_cast<long long>(frames_),
                milliseconds(static_cast<double>(endNanoseconds - periodStart_) / frames),
                milliseconds(static_cast<double>(worst_)), milliseconds(static_cast<double>(workSum_) / frames));
    // The closing frame's end opens the next period, so no time falls between two periods.
    periodStart_ = endNanoseconds;
    frames_ = worst_ = workSum_ = 0;
}
