#pragma once

// The count of allocations that allocation_count.h keeps; any file of a test program whose one
// file includes allocation_count.h may read it.

#include <atomic>

namespace tq::test {

inline thread_local long allocationCount = 0;
inline std::atomic<long> allThreadsAllocationCount{0};

// The allocations this thread has made so far.
inline long allocations() { return allocationCount; }

// The allocations every thread of the program has made so far: what a pool's workers allocate,
// whichever of them ran the items.
inline long allThreadsAllocations() { return allThreadsAllocationCount.load(); }

} // namespace tq::test
