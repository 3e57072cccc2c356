#include "engine/core/task_worker.h"
#include "engine/core/log.h"

#include <utility>

namespace tq {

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
    for (uint32_t i = 0; i < kActiveWorkers; ++i) {
        Worker& worker = workers_[i];
        {
            LockGuard lock(worker.mutex);
            worker.go = false;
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
    if (n < kActiveWorkers || !started_)
        runOnCaller(jobs_[job], n);
    else
        dispatch(job, n);
}

void TaskWorker::runOnCaller(const Job& job, uint64_t n) {
    for (uint64_t item = 0; item < n; ++item)
        job(item, 0);
}

void TaskWorker::dispatch(uint64_t job, uint64_t n) {
    const uint64_t per = n / kActiveWorkers;
    const uint64_t rem = n % kActiveWorkers;
    {
        // No worker is running now, so the count can be cleared before any is woken.
        LockGuard lock(doneMutex_);
        doneCount_ = 0;
    }
    uint64_t first = 0;
    for (uint32_t i = 0; i < kActiveWorkers; ++i) {
        Worker& worker = workers_[i];
        const uint64_t end = first + per + (i < rem ? 1 : 0);
        {
            LockGuard lock(worker.mutex);
            worker.job = job;
            worker.next = first;
            worker.end = end;
            worker.go = true;
        }
        worker.wake.notify_one();
        first = end;
    }
    UniqueLock lock(doneMutex_);
    while (doneCount_ != static_cast<int32_t>(kActiveWorkers))
        doneCondition_.wait(lock.native());
}

void TaskWorker::workerLoop(uint32_t number) {
    Worker& worker = workers_[number];
    UniqueLock lock(worker.mutex);
    for (;;) {
        while (!worker.go)
            worker.wake.wait(lock.native());
        if (worker.quit)
            return;
        const Job& job = jobs_[worker.job];
        while (worker.next < worker.end)
            job(worker.next++, number);
        worker.go = false;
        {
            LockGuard done(doneMutex_);
            ++doneCount_;
        }
        doneCondition_.notify_one();
    }
}

} // namespace tq
