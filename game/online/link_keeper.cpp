/*
 * A watcher thread wakes at intervals, measures the age of the owner's last time stamp and runs
 * the callback once that age passes the bound.
 */
#include "game/online/link_keeper.h"

namespace {

std::chrono::steady_clock::rep now() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

} // namespace

LinkKeeper::LinkKeeper(std::function<void()> keep)
    : keep_(std::move(keep)), lastServiced_(now()), thread_([this] { run(); }) {}

LinkKeeper::~LinkKeeper() {
    {
        tq::LockGuard lock(mutex_);
        stopping_ = true;
    }
    stopRequested_.notify_all();
    thread_.join();
}

void LinkKeeper::serviced() { lastServiced_.store(now()); }

bool LinkKeeper::ownerQuiet() const {
    const std::chrono::steady_clock::duration quiet(now() - lastServiced_.load());
    return quiet > kQuietBound;
}

void LinkKeeper::run() {
    tq::UniqueLock lock(mutex_);
    while (!stopping_) {
        stopRequested_.wait_for(lock.native(), kCheckInterval);
        if (stopping_ || !ownerQuiet())
            continue;
        // The mutex is free while the callback runs, so the destructor can set stopping_
        // meanwhile; its join still waits for the callback to return.
        lock.unlock();
        keep_();
        ++kept_;
        lock.lock();
    }
}
