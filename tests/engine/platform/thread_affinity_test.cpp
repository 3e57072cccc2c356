#include "engine/platform/thread_affinity.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Each case on a thread of its own, so that the test's thread keeps its processors.
template <class Body>
void onOwnThread(Body body) {
    std::thread thread(body);
    thread.join();
}

TEST(ThreadAffinityTest, ASetWithinTheAllowedOnesIsReadBackAndOthersAreRefused) {
    const tq::ProcessorSet allowed = tq::threadAffinity();
    ASSERT_TRUE(allowed.any());
    EXPECT_EQ(tq::startAffinity(), allowed);
    size_t first = 0;
    while (!allowed[first])
        ++first;
    onOwnThread([&] {
        tq::ProcessorSet one;
        one[first] = true;
        ASSERT_TRUE(tq::setThreadAffinity(one));
        EXPECT_EQ(tq::threadAffinity(), one);
        // The empty set and a processor beyond the machine's change nothing.
        EXPECT_FALSE(tq::setThreadAffinity({}));
        tq::ProcessorSet beyond;
        beyond[tq::kMaxProcessors - 1] = true;
        EXPECT_FALSE(tq::setThreadAffinity(beyond));
        EXPECT_EQ(tq::threadAffinity(), one);
        // The start set is the process's, whatever this thread narrowed.
        EXPECT_EQ(tq::startAffinity(), allowed);
    });
    EXPECT_EQ(tq::threadAffinity(), allowed);
}

} // namespace
