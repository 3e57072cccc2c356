#include "engine/core/task_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Where each item of a run went: how often it ran, by which worker number and on which thread.
struct ItemLog {
    explicit ItemLog(uint64_t n) : runs(n), workers(n, 99), threads(n) {}
    std::vector<std::atomic<int>> runs;
    std::vector<uint32_t> workers;
    std::vector<std::thread::id> threads;
};

tq::TaskWorker::Job logInto(std::unique_ptr<ItemLog>& log) {
    return [&log](uint64_t item, uint32_t worker) {
        log->runs[item].fetch_add(1);
        log->workers[item] = worker;
        log->threads[item] = std::this_thread::get_id();
    };
}

// The worker numbers of items 0 to n-1: contiguous ranges, the first n mod 4 one item longer.
std::vector<uint32_t> expectedWorkers(uint64_t n) {
    if (n < 4)
        return std::vector<uint32_t>(n, 0);
    std::vector<uint32_t> workers;
    for (uint32_t w = 0; w < 4; ++w)
        workers.insert(workers.end(), n / 4 + (w < n % 4 ? 1 : 0), w);
    return workers;
}

TEST(TaskWorkerThreadsTest, ItemsAreSplitIntoRangesAndEachRunsOnce) {
    tq::TaskWorker pool;
    std::unique_ptr<ItemLog> log;
    const uint64_t job = pool.addJob(logInto(log));
    EXPECT_EQ(expectedWorkers(10), (std::vector<uint32_t>{0, 0, 0, 1, 1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(expectedWorkers(5), (std::vector<uint32_t>{0, 0, 1, 2, 3}));
    for (const uint64_t n : {0, 1, 3, 4, 5, 10, 100'003}) {
        log = std::make_unique<ItemLog>(n);
        pool.run(job, n);
        EXPECT_EQ(log->workers, expectedWorkers(n)) << n;
        for (uint64_t item = 0; item < n; ++item) {
            ASSERT_EQ(log->runs[item].load(), 1) << n << " item " << item;
            // Fewer items than workers run on the caller; otherwise the caller runs none.
            ASSERT_EQ(log->threads[item] == std::this_thread::get_id(), n < 4) << n << " item " << item;
        }
    }
}

TEST(TaskWorkerThreadsTest, FourItemsRunOnFourDistinctThreads) {
    tq::TaskWorker pool;
    std::unique_ptr<ItemLog> log = std::make_unique<ItemLog>(4);
    pool.run(pool.addJob(logInto(log)), 4);
    for (uint64_t a = 0; a < 4; ++a)
        for (uint64_t b = a + 1; b < 4; ++b)
            EXPECT_NE(log->threads[a], log->threads[b]) << a << " " << b;
}

TEST(TaskWorkerThreadsTest, CallerIsBlockedUntilEveryItemRan) {
    // The items wait until a watcher lets them go; the watcher first checks that run has not
    // returned while they were all held.
    tq::TaskWorker pool;
    std::atomic<int> started{0};
    std::atomic<bool> release{false};
    std::atomic<bool> returned{false};
    std::atomic<int> finished{0};
    const uint64_t job = pool.addJob([&](uint64_t, uint32_t) {
        started.fetch_add(1);
        while (!release.load())
            std::this_thread::yield();
        finished.fetch_add(1);
    });
    bool returnedWhileHeld = true;
    std::thread watcher([&] {
        while (started.load() < 4)
            std::this_thread::yield();
        returnedWhileHeld = returned.load();
        release.store(true);
    });
    pool.run(job, 8);
    returned.store(true);
    watcher.join();
    EXPECT_FALSE(returnedWhileHeld);
    EXPECT_EQ(finished.load(), 8);
}

TEST(TaskWorkerThreadsTest, JobsAreIndexedInRegistrationOrderAndRunRepeatedly) {
    tq::TaskWorker pool;
    std::vector<std::atomic<uint64_t>> sums(2);
    EXPECT_EQ(pool.addJob([&](uint64_t item, uint32_t) { sums[0].fetch_add(item); }), 0u);
    EXPECT_EQ(pool.addJob([&](uint64_t item, uint32_t) { sums[1].fetch_add(2 * item); }), 1u);
    for (int frame = 0; frame < 50; ++frame) {
        pool.run(0, 1000);
        pool.run(1, 7);
    }
    EXPECT_EQ(sums[0].load(), 50u * 999 * 1000 / 2);
    EXPECT_EQ(sums[1].load(), 50u * 2 * 21);
}

TEST(TaskWorkerThreadsTest, RefusesWhatItCannotRun) {
    tq::TaskWorker pool;
    std::unique_ptr<ItemLog> log = std::make_unique<ItemLog>(8);
    const uint64_t job = pool.addJob(logInto(log));
    {
        // A job index that was never registered.
        pool.run(job + 1, 8);
        EXPECT_EQ(log->runs[0].load(), 0);
    }
    {
        // After stop there are no workers to wait for: the caller runs every item.
        pool.stop();
        pool.run(job, 8);
        for (uint64_t item = 0; item < 8; ++item)
            EXPECT_EQ(log->threads[item], std::this_thread::get_id()) << item;
        pool.start();
        pool.run(job, 8);
        EXPECT_EQ(log->workers, expectedWorkers(8));
    }
}

} // namespace
