#include "game/app/frame_readouts.h"

#include "engine/core/string_table.h"

namespace {

constexpr int64_t kNanosecondsPerMillisecond = 1'000'000;

} // namespace

void FrameReadouts::addFrame(int64_t cpuNanoseconds, int64_t gpuNanoseconds) {
    cpuSum_ += cpuNanoseconds;
    gpuSum_ += gpuNanoseconds;
}

bool FrameReadouts::refresh(uint64_t frameCount, tq::StringTable* table) {
    if (frameCount % kFramesPerRefresh != 0)
        return false;
    const auto frames = static_cast<int64_t>(kFramesPerRefresh);
    gpuMilliseconds_ = gpuSum_ / kNanosecondsPerMillisecond / frames;
    cpuMilliseconds_ = cpuSum_ / kNanosecondsPerMillisecond / frames;
    fps_ = gpuMilliseconds_ ? static_cast<uint32_t>(1000.0 / static_cast<double>(gpuMilliseconds_)) : 0;
    if (table) {
        table->setValue("FPS", fps_);
        table->setValue("FCPUTime", cpuMilliseconds_);
        table->setValue("FGPUTime", gpuMilliseconds_);
    }
    cpuSum_ = gpuSum_ = 0;
    return true;
}
