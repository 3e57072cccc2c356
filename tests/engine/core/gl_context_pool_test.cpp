#include "engine/core/gl_context_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

namespace {

using tq::GLContextPool;
using tq::GLContextPoolEntry;

// Records per thread what the pool made current; a context "takes" only after a number of
// attempts, as some drivers need.
class FakeBinder : public tq::ContextBinder {
public:
    explicit FakeBinder(int attemptsNeeded = 1) : attemptsNeeded_(attemptsNeeded) {}

    void makeGlCurrent(uint64_t, void* glContext) override {
        ++calls;
        ++threadAttempts;
        if (!glContext || threadAttempts >= attemptsNeeded_) {
            threadGl = glContext;
            threadAttempts = 0;
        }
    }
    void* currentGlContext() const override { return threadGl; }
    void setAudioContext(void* audioContext) override { threadAudio = audioContext; }

    static thread_local void* threadGl;
    static thread_local void* threadAudio;
    static thread_local int threadAttempts;
    std::atomic<int> calls{0};

private:
    int attemptsNeeded_;
};

thread_local void* FakeBinder::threadGl = nullptr;
thread_local void* FakeBinder::threadAudio = nullptr;
thread_local int FakeBinder::threadAttempts = 0;

// Handles that are distinct addresses: gl = &slots[i], audio = &slots[i] + 1 byte.
struct Slots {
    char bytes[8][2] = {};
    void* gl(int i) { return &bytes[i][0]; }
    void* audio(int i) { return &bytes[i][1]; }
};

// A pool of count entries bound through the binder, as the window fills it at start-up.
class GLContextPoolThreadsTest : public testing::Test {
protected:
    void fill(int count, tq::ContextBinder& binder) {
        pool.setBinder(&binder);
        for (int i = 0; i < count; ++i) {
            pool.reserve();
            pool.entries().push_back({static_cast<uint64_t>(100 + i), slots.gl(i), slots.audio(i), 0});
        }
    }

    GLContextPool pool;
    Slots slots;
    FakeBinder binder;
};

TEST(GLContextPoolTest, ReserveGrowsByHalfAndAtLeastByOne) {
    GLContextPool pool;
    std::vector<size_t> capacities;
    for (int i = 0; i < 5; ++i) {
        pool.reserve();
        capacities.push_back(pool.entries().capacity());
        pool.entries().push_back({});
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 3, 4, 6}));
    // With room left, reserve changes nothing.
    pool.reserve();
    EXPECT_EQ(pool.entries().capacity(), 6u);
}

TEST_F(GLContextPoolThreadsTest, EmptyPoolOrNoEntryHeldChangesNothing) {
    pool.setBinder(&binder);
    std::thread([&] {
        // acquire on an empty pool
        pool.acquire();
        EXPECT_EQ(FakeBinder::threadGl, nullptr);
        // release on a thread that holds nothing
        pool.release();
    }).join();
    EXPECT_EQ(binder.calls, 0);
}

TEST_F(GLContextPoolThreadsTest, FifthThreadGetsNothingAndOthersHoldDistinctPairs) {
    fill(4, binder);
    std::barrier acquired(5);
    std::atomic<int> without{0};
    std::vector<void*> held(5), audio(5);
    std::vector<std::thread> threads;
    for (int t = 0; t < 5; ++t)
        threads.emplace_back([&, t] {
            pool.acquire();
            held[t] = FakeBinder::threadGl;
            audio[t] = FakeBinder::threadAudio;
            if (pool.heldEntry().owner == 0)
                ++without;
            acquired.arrive_and_wait();  // all five have tried before anyone releases
            pool.release();
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(without, 1);
    std::vector<void*> gl;
    for (int t = 0; t < 5; ++t) {
        if (held[t])
            gl.push_back(held[t]);
        // Each thread's audio context is the partner of its GL context.
        EXPECT_EQ(audio[t], held[t] ? static_cast<char*>(held[t]) + 1 : nullptr);
    }
    std::sort(gl.begin(), gl.end());
    EXPECT_EQ(gl, (std::vector<void*>{slots.gl(0), slots.gl(1), slots.gl(2), slots.gl(3)}));
    for (const GLContextPoolEntry& entry : pool.snapshot())
        EXPECT_EQ(entry.owner, 0u);
}

TEST_F(GLContextPoolThreadsTest, AcquireTwiceKeepsOneEntry) {
    fill(4, binder);
    std::thread([&] {
        pool.acquire();
        pool.acquire();
        int owned = 0;
        for (const GLContextPoolEntry& entry : pool.snapshot())
            owned += entry.owner == tq::currentThreadId();
        EXPECT_EQ(owned, 1);
        EXPECT_EQ(FakeBinder::threadGl, slots.gl(0));
        pool.release();
        EXPECT_EQ(FakeBinder::threadGl, nullptr);
        EXPECT_EQ(FakeBinder::threadAudio, nullptr);
    }).join();
}

TEST_F(GLContextPoolThreadsTest, ReleasedEntryGoesToTheNextThread) {
    fill(1, binder);
    std::thread([&] {
        pool.acquire();
        EXPECT_EQ(pool.heldEntry().glContext, slots.gl(0));
        pool.release();
    }).join();
    std::thread([&] {
        pool.acquire();
        EXPECT_EQ(FakeBinder::threadGl, slots.gl(0));
        EXPECT_EQ(pool.heldEntry().owner, tq::currentThreadId());
        pool.release();
    }).join();
}

// A context may be current on one thread only: the entry stays claimed until its releasing
// thread has let go of the context, so no other thread can make it current before that.
TEST_F(GLContextPoolThreadsTest, EntryStaysClaimedWhileItsContextsAreReleased) {
    struct WatchingBinder : FakeBinder {
        void makeGlCurrent(uint64_t deviceContext, void* glContext) override {
            if (!glContext)
                ownerWhileUnbinding = pool->snapshot()[0].owner;
            FakeBinder::makeGlCurrent(deviceContext, glContext);
        }
        GLContextPool* pool = nullptr;
        uint32_t ownerWhileUnbinding = 0;
    } watching;
    watching.pool = &pool;
    fill(1, watching);
    uint32_t releasingThread = 0;
    std::thread([&] {
        releasingThread = tq::currentThreadId();
        pool.acquire();
        pool.release();
    }).join();
    EXPECT_EQ(watching.ownerWhileUnbinding, releasingThread);
    EXPECT_EQ(pool.snapshot()[0].owner, 0u);
}

TEST_F(GLContextPoolThreadsTest, MakeCurrentIsRetriedAtMostAHundredTimes) {
    struct Case {
        int attemptsNeeded;
        int expectedCalls;
        bool current;
    };
    for (const Case& c : {Case{3, 3, true}, Case{1000, 100, false}}) {
        GLContextPool single;
        FakeBinder stubborn(c.attemptsNeeded);
        single.setBinder(&stubborn);
        single.entries().push_back({100, slots.gl(0), slots.audio(0), 0});
        std::thread([&] {
            single.acquire();
            EXPECT_EQ(stubborn.calls, c.expectedCalls) << c.attemptsNeeded;
            EXPECT_EQ(FakeBinder::threadGl != nullptr, c.current) << c.attemptsNeeded;
            // The audio context is set whether or not the GL context took.
            EXPECT_EQ(FakeBinder::threadAudio, slots.audio(0));
            single.release();
        }).join();
    }
}

TEST(GLContextPoolDeathTest, FillingAfterTheFirstAcquire) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are off";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GLContextPool pool;
    pool.entries().push_back({});
    pool.acquire();
    EXPECT_DEATH(pool.entries().push_back({}), "Assertion failed");
    EXPECT_DEATH(pool.reserve(), "Assertion failed");
    // Reading the entries stays open to every thread.
    EXPECT_EQ(pool.snapshot().size(), 1u);
    pool.release();
}

} // namespace
