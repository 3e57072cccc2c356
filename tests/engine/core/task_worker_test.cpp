#include "engine/core/task_worker.h"

#include <gtest/gtest.h>

#include <sched.h>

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

// Every item ran once; with fewer than four items all ran in order on the calling thread as
// worker 0. Otherwise worker 0 is the calling thread, the other numbers are below the
// participants, and each number was one thread's alone during the run.
void expectRunOnce(const ItemLog& log, uint64_t n, uint32_t participants) {
    std::vector<std::thread::id> threadOf(tq::TaskWorker::kActiveWorkers);
    for (uint64_t item = 0; item < n; ++item) {
        ASSERT_EQ(log.runs[item].load(), 1) << n << " item " << item;
        const uint32_t worker = log.workers[item];
        ASSERT_LT(worker, n < 4 ? 1u : participants) << n << " item " << item;
        ASSERT_EQ(log.threads[item] == std::this_thread::get_id(), worker == 0) << n << " item " << item;
        if (threadOf[worker] == std::thread::id())
            threadOf[worker] = log.threads[item];
        ASSERT_EQ(log.threads[item], threadOf[worker]) << n << " item " << item;
    }
}

TEST(TaskWorkerThreadsTest, EachItemRunsOnceOnTheCallerOrAWorkerOfItsOwnNumber) {
    tq::TaskWorker pool;
    EXPECT_GE(pool.participants(), 1u);
    EXPECT_LE(pool.participants(), tq::TaskWorker::kActiveWorkers);
    std::unique_ptr<ItemLog> log;
    const uint64_t job = pool.addJob(logInto(log));
    for (const uint64_t n : {0, 1, 3, 4, 5, 10, 100'003}) {
        log = std::make_unique<ItemLog>(n);
        pool.run(job, n);
        expectRunOnce(*log, n, pool.participants());
    }
}

// A process held to one core gains nothing from threads: its caller runs every item.
TEST(TaskWorkerThreadsTest, OneUsableCoreLeavesEveryItemToTheCaller) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    {
        tq::TaskWorker pool;
        std::unique_ptr<ItemLog> log = std::make_unique<ItemLog>(1000);
        pool.run(pool.addJob(logInto(log)), 1000);
        EXPECT_EQ(pool.participants(), 1u);
        for (uint64_t item = 0; item < 1000; ++item)
            ASSERT_EQ(log->threads[item], std::this_thread::get_id()) << item;
    }
    sched_setaffinity(0, sizeof saved, &saved);
}

// The items wait until a watcher lets them go, once every participant holds one: run has not
// returned meanwhile, and the caller is among those holding an item, so it takes part.
TEST(TaskWorkerThreadsTest, CallerTakesItemsAndIsBlockedUntilEveryItemRan) {
    tq::TaskWorker pool;
    const int participants = static_cast<int>(pool.participants());
    std::atomic<int> started{0};
    std::atomic<bool> release{false};
    std::atomic<bool> returned{false};
    std::atomic<int> finished{0};
    std::atomic<bool> callerHeldOne{false};
    const std::thread::id caller = std::this_thread::get_id();
    const uint64_t job = pool.addJob([&](uint64_t, uint32_t) {
        if (std::this_thread::get_id() == caller)
            callerHeldOne.store(true);
        started.fetch_add(1);
        while (!release.load())
            std::this_thread::yield();
        finished.fetch_add(1);
    });
    bool returnedWhileHeld = true;
    bool callerAmongThem = false;
    std::thread watcher([&] {
        while (started.load() < participants)
            std::this_thread::yield();
        returnedWhileHeld = returned.load();
        callerAmongThem = callerHeldOne.load();
        release.store(true);
    });
    pool.run(job, 8);
    returned.store(true);
    watcher.join();
    EXPECT_FALSE(returnedWhileHeld);
    EXPECT_TRUE(callerAmongThem);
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
        log = std::make_unique<ItemLog>(8);
        pool.run(job, 8);
        expectRunOnce(*log, 8, pool.participants());
    }
}

} // namespace
