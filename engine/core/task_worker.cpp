/*
 * A run publishes its job, item count and chunk size, wakes the helpers through their own locks
 * and then works beside them on a shared atomic counter. Each helper reports back through
 * pending_, and the caller returns when that reaches zero. Small runs skip all of this and loop on
 * the caller.
 */
#include "engine/core/task_worker.h"
#include "engine/core/log.h"

#include <sched.h>

#include <algorithm>
#include <utility>

namespace tq {
namespace {

// The cores the process may run on now (its affinity), at least 1.
uint32_t usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // If the affinity cannot be read, one core is assumed, which leaves no helpers and keeps runs
    // on the caller.
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return static_cast<uint32_t>(std::max(1, CPU_COUNT(&set)));
}

} // namespace

TaskWorker::TaskWorker() {
    start();
}

TaskWorker::~TaskWorker() {
    stop();
}

TaskWorker& TaskWorker::instance() {
    static TaskWorker worker;
    return worker;
}

void TaskWorker::start() {
    if (started_)
        return;
    // One usable core gives 0 helpers, eight give 3. All the threads are started regardless; those
    // beyond helpers_ just sleep.
    helpers_ = std::min(usableCores(), kActiveWorkers) - 1;
    for (uint32_t i = 0; i < kThreads; ++i) {
        Worker& worker = workers_[i];
        {
            LockGuard lock(worker.mutex);
            worker.go = false;
            // stop leaves quit set, so without this a restarted thread would exit at its first
            // wake.
            worker.quit = false;
        }
        worker.thread = std::thread([this, i] { workerLoop(i); });
    }
    started_ = true;
}

void TaskWorker::stop() {
    if (!started_)
        return;
    for (Worker& worker : workers_) {
        {
            LockGuard lock(worker.mutex);
            // The worker's wait tests go alone, so quit without go would leave it asleep and the
            // join below would hang.
            worker.go = true;
            worker.quit = true;
        }
        worker.wake.notify_one();
    }
    for (Worker& worker : workers_)
        worker.thread.join();
    started_ = false;
}

uint64_t TaskWorker::addJob(Job job) {
    jobs_.push_back(std::move(job));
    return jobs_.size() - 1;
}

void TaskWorker::run(uint64_t job, uint64_t n) {
    if (job >= jobs_.size()) {
        logLine("TaskWorker: refused to run unknown job %llu", static_cast<unsigned long long>(job));
        return;
    }
    if (n < kActiveWorkers || !started_ || helpers_ == 0)
        runOnCaller(jobs_[job], n);
    else
        dispatch(job, n);
}

void TaskWorker::runOnCaller(const Job& job, uint64_t n) {
    for (uint64_t item = 0; item < n; ++item)
        job(item, 0);
}

void TaskWorker::dispatch(uint64_t job, uint64_t n) {
    runJob_ = &jobs_[job];
    runItems_ = n;
    // With four participants 10000 items give chunks of 39, and 100 items give 0, raised to 1; a
    // chunk of 0 would never advance the counter.
    chunk_ = std::max<uint64_t>(1, n / ((helpers_ + 1) * kChunksPerParticipant));
    next_.store(0, std::memory_order_relaxed);
    {
        LockGuard lock(doneMutex_);
        // Set before any wake, since a quick helper may finish and decrement it before the last
        // one is woken.
        pending_ = helpers_;
    }
    for (uint32_t i = 0; i < helpers_; ++i) {
        Worker& worker = workers_[i];
        {
            LockGuard lock(worker.mutex);
            worker.go = true;
        }
        worker.wake.notify_one();
    }
    takeChunks(0);
    UniqueLock lock(doneMutex_);
    // Even with no items left a helper may be inside its last chunk or about to read the run's
    // fields, so the caller must wait before another run rewrites them.
    while (pending_ != 0)
        doneCondition_.wait(lock.native());
}

void TaskWorker::takeChunks(uint32_t number) {
    const Job& job = *runJob_;
    for (;;) {
        // Relaxed order is enough: the add alone makes the ranges distinct, and the mutexes order
        // the other data.
        const uint64_t first = next_.fetch_add(chunk_, std::memory_order_relaxed);
        if (first >= runItems_)
            return;
        // The last chunk may be short: 10000 items in chunks of 39 end with 9984 to 9999.
        const uint64_t end = std::min(runItems_, first + chunk_);
        for (uint64_t item = first; item < end; ++item)
            job(item, number);
    }
}

void TaskWorker::workerLoop(uint32_t index) {
    Worker& worker = workers_[index];
    for (;;) {
        {
            UniqueLock lock(worker.mutex);
            while (!worker.go)
                worker.wake.wait(lock.native());
            // Cleared before the work, so that the go of the next run is not lost.
            worker.go = false;
            if (worker.quit)
                return;
        }
        takeChunks(index + 1);
        LockGuard lock(doneMutex_);
        if (--pending_ == 0)
            doneCondition_.notify_one();
    }
}

} // namespace tq
