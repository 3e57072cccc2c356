#pragma once

#include "engine/core/thread_annotations.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <thread>

// Keeps a network link answered while the thread that services it is held up (a long frame, a
// screen loading on the game thread): its own thread looks every check interval, and when the
// owner last reported servicing longer ago than the quiet bound, it runs `keep` itself. A peer
// counts silence on the real clock, so a stalled owner would otherwise be dropped by the peer,
// and would drop the peer itself as it comes back, before reading the answers that wait for it.
// `keep` must take whatever lock the link shares with its owner.
class LinkKeeper {
public:
    static constexpr std::chrono::milliseconds kCheckInterval{200};
    static constexpr std::chrono::milliseconds kQuietBound{1000};

    explicit LinkKeeper(std::function<void()> keep);
    ~LinkKeeper();
    LinkKeeper(const LinkKeeper&) = delete;
    LinkKeeper& operator=(const LinkKeeper&) = delete;

    // The owner serviced the link now.
    void serviced();
    // Times `keep` ran.
    uint64_t kept() const { return kept_.load(); }

private:
    void run();
    bool ownerQuiet() const;

    std::function<void()> keep_;
    std::atomic<std::chrono::steady_clock::rep> lastServiced_;
    std::atomic<uint64_t> kept_{0};
    tq::Mutex mutex_;
    std::condition_variable stopRequested_;
    bool stopping_ TQ_GUARDED_BY(mutex_) = false;
    // Last: it starts once the rest is made.
    std::thread thread_;
};
