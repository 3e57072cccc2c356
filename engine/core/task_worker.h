#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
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
        uint64_t job = 0;
        uint64_t next = 0;
        uint64_t end = 0;
        std::thread thread;
        std::condition_variable wake;
        std::mutex mutex;
        bool go = false;
        bool quit = false;
    };

    void runOnCaller(const Job& job, uint64_t n);
    void dispatch(uint64_t job, uint64_t n);
    void workerLoop(uint32_t number);

    std::vector<Job> jobs_;
    std::array<Worker, kActiveWorkers> workers_;
    std::condition_variable doneCondition_;
    std::mutex doneMutex_;
    std::atomic<int32_t> doneCount_{0};
    bool started_ = false;
};

} // namespace tq
