/*
 * Runs one body on its own thread and reports its end through a promise.
 */
#include "game/frontend/loader_task.h"

#include <utility>

void LoaderTask::start(std::function<void()> body) {
    // Assigning over a joinable std::thread would call std::terminate.
    wait();
    std::promise<void> ended;
    finished_ = ended.get_future().share();
    thread_ = std::thread([body = std::move(body), ended = std::move(ended)]() mutable {
        body();
        ended.set_value();
    });
}

void LoaderTask::wait() {
    if (thread_.joinable())
        thread_.join();
}
