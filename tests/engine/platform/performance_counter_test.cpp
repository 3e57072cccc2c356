/*
 * Checks that the counter's frequency is a billion per second and that a second read, which may
 * equal the first, is not smaller.
 */
#include "engine/platform/performance_counter.h"

#include <gtest/gtest.h>

namespace {

TEST(PerformanceCounterTest, CountsNanosecondsForward) {
    EXPECT_EQ(tq::performanceFrequency(), 1'000'000'000);
    const int64_t first = tq::performanceCounter();
    const int64_t second = tq::performanceCounter();
    EXPECT_GT(first, 0);
    EXPECT_GE(second, first);
}

} // namespace
