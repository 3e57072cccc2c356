#pragma once

#include <gtest/gtest.h>

// Death tests of TQ_ASSERT: the statement must end the process with the assert's line naming the
// condition (a fragment of it, as a regular expression). Release builds have no asserts, so
// there the test is skipped instead of running the misuse.
#ifdef NDEBUG
#define TQ_EXPECT_ASSERT(statement, condition) GTEST_SKIP() << "TQ_ASSERT is off in this build"
#else
#define TQ_EXPECT_ASSERT(statement, condition) EXPECT_DEATH(statement, "Assertion failed: .*" condition)
#endif
