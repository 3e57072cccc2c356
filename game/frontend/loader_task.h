#pragma once

#include <functional>
#include <future>
#include <thread>

// The handle of a loader task: a thread of its own that runs one body. Starting another body
// first waits for the running one to end, and so does destroying the handle, so a handle never
// leaves a task behind. Game thread only, except that a copy of finished() may be waited on by
// any thread.
class LoaderTask {
public:
    LoaderTask() = default;
    ~LoaderTask() { wait(); }
    LoaderTask(const LoaderTask&) = delete;
    LoaderTask& operator=(const LoaderTask&) = delete;

    void start(std::function<void()> body);
    // Returns once the body has ended; at once when none runs.
    void wait();
    // Ready when the latest body has ended; invalid before the first start.
    std::shared_future<void> finished() const { return finished_; }

private:
    std::thread thread_;
    std::shared_future<void> finished_;
};
