#pragma once

#include <atomic>
#include <thread>

namespace tq {

// The one thread allowed to run an object's single-threaded side ("game thread only"), recorded
// and checked instead of only written in a comment. Two ways to become the owner: `claim` keeps
// the first thread that asks, and a later claim from another thread is a programming error
// (asserted); `takeOver` makes the calling thread the owner, for objects whose owner is the thread
// that last ran their pass. The record itself is atomic: any thread may ask `isOwner`.
class OwnerThread {
public:
    OwnerThread() = default;
    OwnerThread(const OwnerThread&) = delete;
    OwnerThread& operator=(const OwnerThread&) = delete;

    // Records the calling thread when no thread is recorded; asserts that the caller is the owner.
    void claim();
    // The calling thread becomes the owner, whoever owned before.
    void takeOver() { owner_.store(std::this_thread::get_id(), std::memory_order_relaxed); }
    // Asserts that no thread is recorded yet or that the caller is the owner, recording nothing.
    void check() const;
    // Whether the calling thread is the recorded owner (false while none is recorded).
    bool isOwner() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    bool claimed() const { return owner_.load(std::memory_order_relaxed) != std::thread::id{}; }
    // Forgets the owner: the next claim records again.
    void release() { owner_.store(std::thread::id{}, std::memory_order_relaxed); }

private:
    std::atomic<std::thread::id> owner_{};
};

} // namespace tq
