/*
 * Runs a thread that alternates between polling a window's source descriptors and, after waking
 * the window thread, waiting for rearm. An eventfd in the same poll lets rearm and the destructor
 * interrupt it, while a condition variable ends the wait between polls.
 */
#include "engine/platform/message_source_watcher.h"

#include "engine/platform/message_source.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace tq {

MessageSourceWatcher::MessageSourceWatcher(WindowHandle window, std::function<void()> wake)
    : window_(window), wake_(std::move(wake)), interrupt_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    thread_ = std::thread([this] { run(); });
}

MessageSourceWatcher::~MessageSourceWatcher() {
    {
        LockGuard lock(mutex_);
        stopping_ = true;
    }
    // The thread may be in either of its two waits, so both are ended before the join.
    rearmed_.notify_all();
    interruptPoll();
    thread_.join();
    if (interrupt_ >= 0)
        close(interrupt_);
}

void MessageSourceWatcher::rearm() {
    {
        LockGuard lock(mutex_);
        armed_ = true;
    }
    rearmed_.notify_all();
    // An unchanged version means the running poll already covers the right descriptors and can be
    // left alone.
    if (polledVersion_.load() != messageSourceVersion())
        interruptPoll();
}

void MessageSourceWatcher::interruptPoll() const {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(interrupt_, &one, sizeof one);
}

void MessageSourceWatcher::run() {
    std::vector<pollfd> fds;
    for (;;) {
        // Taken before the descriptors: a change in between leaves an old version here, so the
        // next rearm interrupts the poll. Read afterwards, it could hide that change.
        polledVersion_ = messageSourceVersion();
        fds.assign(1, {interrupt_, POLLIN, 0});
        for (int fd : messageSourceDescriptors(window_))
            fds.push_back({fd, POLLIN, 0});
        const int ready = poll(fds.data(), fds.size(), -1);
        {
            LockGuard lock(mutex_);
            if (stopping_)
                return;
        }
        if (ready <= 0)
            continue;
        if (fds[0].revents) {
            uint64_t count = 0;
            // Resets the counter; otherwise the eventfd would stay readable and each later poll
            // would return at once.
            [[maybe_unused]] const ssize_t read = ::read(interrupt_, &count, sizeof count);
            continue;
        }
        // A descriptor the window thread closed meanwhile reports POLLNVAL: take them again.
        const bool readable = std::any_of(fds.begin() + 1, fds.end(), [](const pollfd& p) {
            return (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        });
        if (!readable)
            continue;
        {
            LockGuard lock(mutex_);
            // Drops any rearm from before this wake. It must come before wake_, since the window
            // thread may answer before the wait below begins, and that rearm has to count.
            armed_ = false;
        }
        wake_();
        if (!waitForRearm())
            return;
    }
}

// False when the watcher stops.
bool MessageSourceWatcher::waitForRearm() {
    UniqueLock lock(mutex_);
    rearmed_.wait(lock.native(), [this]() TQ_NO_THREAD_SAFETY_ANALYSIS { return armed_ || stopping_; });
    armed_ = false;
    return !stopping_;
}

} // namespace tq
