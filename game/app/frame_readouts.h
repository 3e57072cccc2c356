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
