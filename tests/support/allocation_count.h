#pragma once

// Replaces the program's operator new with one that counts, per thread, the allocations made:
//   const long before = tq::test::allocations();  ...  EXPECT_EQ(tq::test::allocations() - before, 0);
// The replacement is a definition: include this header in one file of a test program only, and
// allocations.h in the program's other files that read the count.

#include "tests/support/allocations.h"

#include <cstdlib>
#include <new>

void* operator new(std::size_t size) {
    ++tq::test::allocationCount;
    tq::test::allThreadsAllocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Standard algorithms take temporary buffers from this form; it must free alike.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++tq::test::allocationCount;
    tq::test::allThreadsAllocationCount.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

// The operator new above takes its memory from malloc, which the compiler cannot see.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop
