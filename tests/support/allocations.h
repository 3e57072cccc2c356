#pragma once

// The count of allocations that allocation_count.h keeps; any file of a test program whose one
// file includes allocation_count.h may read it.

namespace tq::test {

inline thread_local long allocationCount = 0;

// The allocations this thread has made so far.
inline long allocations() { return allocationCount; }

} // namespace tq::test
