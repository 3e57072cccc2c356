#pragma once

#include "engine/core/thread_annotations.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace tq {

// The engine's parallel-for pool. Jobs are registered once and then run over items 0 to n-1;
// `run` blocks its caller until every item is done. The items are handed out in chunks from one
// shared counter, to the calling thread (worker number 0) and to as many of the three worker
// threads (numbers 1 to 3) as the cores the process may use allow: with two cores, the caller
// and one worker share the items, so a slow item or a busy core holds back no fixed range. With
// fewer than four items, or after stop, they run in order on the calling thread as worker 0.
//
// Threads: addJob and run are called from one thread (the game thread); registration comes before
// the first run. run is not re-entrant: a job must not call it. A job touches only the data of its
// own item, or data indexed by its worker number (0 to 3), which no two threads share at once.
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

    // Starts the worker threads and counts the cores the process may use now.
    void start();
    // The index of the new job, for run.
    uint64_t addJob(Job job);
    // Runs items 0 to n-1 of the job and returns when all are done. Refuses an unknown job index.
    void run(uint64_t job, uint64_t n);
    void stop();
    // How many threads take part in a run of four items or more: the caller and the workers it
    // wakes, as many as the usable cores, at most kActiveWorkers.
    uint32_t participants() const { return helpers_ + 1; }

private:
    static constexpr uint32_t kThreads = kActiveWorkers - 1;
    // Chunks per participant: enough that the last chunk leaves the others idle only briefly.
    static constexpr uint64_t kChunksPerParticipant = 64;

    struct Worker {
        Mutex mutex;
        bool go TQ_GUARDED_BY(mutex) = false;
        bool quit TQ_GUARDED_BY(mutex) = false;
        std::condition_variable wake;
        std::thread thread;
    };

    void runOnCaller(const Job& job, uint64_t n);
    void dispatch(uint64_t job, uint64_t n) TQ_EXCLUDES(doneMutex_);
    // Runs chunks of the current run as the given worker number until none is left.
    void takeChunks(uint32_t number);
    void workerLoop(uint32_t index) TQ_EXCLUDES(doneMutex_);

    // Filled before the first run and only read afterwards, so not locked.
    std::vector<Job> jobs_;
    std::array<Worker, kThreads> workers_;
    // The current run: written by the caller while no worker runs, before it wakes any (the
    // wake's lock orders them), read by the woken workers.
    const Job* runJob_ = nullptr;
    uint64_t runItems_ = 0;
    uint64_t chunk_ = 1;
    std::atomic<uint64_t> next_{0};
    std::condition_variable doneCondition_;
    Mutex doneMutex_;
    // Woken workers still taking chunks of the current run.
    uint32_t pending_ TQ_GUARDED_BY(doneMutex_) = 0;
    // The calling thread's own: the threads woken per run, and whether they run.
    uint32_t helpers_ = 0;
    bool started_ = false;
};

} // namespace tq
