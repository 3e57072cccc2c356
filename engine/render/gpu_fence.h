#pragma once

#include <cstdint>

namespace tq {

// Lets the GPU finish what the calling thread's current context has queued, so that other
// contexts sharing its objects may use them: a fence flushed and waited for, at most timeout
// nanoseconds. Needs a current context.
void awaitGpu(uint64_t timeoutNanoseconds);

} // namespace tq
