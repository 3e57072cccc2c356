/*
 * Reads the system's monotonic clock and hands it out in nanoseconds, so the frequency is a fixed
 * billion ticks per second.
 */
#include "engine/platform/performance_counter.h"

#include <time.h>

namespace tq {
namespace {

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

} // namespace

int64_t performanceCounter() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

int64_t performanceFrequency() { return kNanosecondsPerSecond; }

} // namespace tq
