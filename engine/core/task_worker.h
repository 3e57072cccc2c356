#pragma once

#include "engine/core/thread_annotations.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace tq {

// The engine's parallel-for pool. Jobs are registered once and then run over items 0 to n-1;
// `run` blocks its caller until every item is done. Items are split into contiguous ranges over
// four worker threads, the first n mod 4 workers taking one item more; with fewer than four
// items they run in order on the calling thread as worker 0.
//
// Threads: addJob and run are called from one thread (the game thread); registration comes before
// the first run. run is not re-entrant: a job must not call it. A job touches only the data of its
// own item, or data indexed by its worker number (0 to 3).
class TaskWorker {
public:
    // Processes one item; `worker` is the number of the worker running it.
    using Job = std::function<void(uint64_t item, uint32_t worker)>;
    static constexpr uint32_t kActiveWorkers = 4;

    // Starts the workers.
    TaskWorker();
    TaskWorker(const TaskWorker&) = delete;
    TaskWorker& operator=(const TaskWorker&) = delete;
    // Stops the workers.
    ~TaskWorker();

    // The pool of the process, built on first use and stopped at exit.
    static TaskWorker& instance();

    void start();
    // The index of the new job, for run.
    uint64_t addJob(Job job);
    // Runs items 0 to n-1 of the job and returns when all are done. Refuses an unknown job index.
    // After stop, every item runs on the calling thread.
    void run(uint64_t job, uint64_t n);
    void stop();

private:
    struct Worker {
        Mutex mutex;
        uint64_t job TQ_GUARDED_BY(mutex) = 0;
        uint64_t next TQ_GUARDED_BY(mutex) = 0;
        uint64_t end TQ_GUARDED_BY(mutex) = 0;
        bool go TQ_GUARDED_BY(mutex) = false;
        bool quit TQ_GUARDED_BY(mutex) = false;
        std::condition_variable wake;
        std::thread thread;
    };

    void runOnCaller(const Job& job, uint64_t n);
    void dispatch(uint64_t job, uint64_t n) TQ_EXCLUDES(doneMutex_);
    void workerLoop(uint32_t number) TQ_EXCLUDES(doneMutex_);

    // Filled before the first run and only read afterwards, so not locked.
    std::vector<Job> jobs_;
    std::array<Worker, kActiveWorkers> workers_;
    std::condition_variable doneCondition_;
    Mutex doneMutex_;
    int32_t doneCount_ TQ_GUARDED_BY(doneMutex_) = 0;
    // The calling thread's own.
    bool started_ = false;
};

} // namespace tq
