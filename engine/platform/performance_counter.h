#pragma once

#include <cstdint>

namespace tq {

// A monotonic high-resolution counter: ticks since an arbitrary start, never going back.
int64_t performanceCounter();
// Ticks per second of the counter.
int64_t performanceFrequency();

} // namespace tq
