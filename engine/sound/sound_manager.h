#pragma once

#include "engine/core/thread_annotations.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <thread>
#include <vector>

namespace tq {

class SoundSource;

// How a source leaves the manager: at once (the caller waits while a refill runs), or deferred to
// the streaming thread's next pass (the caller never waits).
enum class Detach : uint8_t { Immediate, Deferred };

// Keeps track of the sources that play. On the game thread it follows their positions every frame,
// keeps streamed sources queued and forgets those that stopped; its streaming thread refills the
// streamed buffers of the playing sources every period (0.25 s).
//
// Threads: attach, detach, update, start and stop run on the game thread; the streaming thread
// runs passes. Changes to the streaming thread's list go through a pending list under
// pendingLock_; the list itself, and every refill, are under streamingLock_. The two locks are
// never held together, and a buffer's own lock is taken only inside streamingLock_ or alone.
class SoundManager {
public:
    static constexpr float kDefaultPeriod = 0.25f;

    // The manager in use, published by the application shell while the engine runs; a source
    // that starts playing attaches to it.
    static inline std::atomic<SoundManager*> current{nullptr};

    SoundManager() = default;
    // Stops the thread when it still runs.
    virtual ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // A playing source; a streamed one also joins the streaming thread's list at its next pass.
    // A source attached to another manager leaves it first; one whose deferred removal is still
    // pending here stays instead.
    void attach(SoundSource* source);
    // Nothing for a source attached elsewhere or nowhere. Immediate: when this returns, the
    // streaming thread no longer refills the source's buffer.
    void detach(SoundSource* source, Detach mode);
    // Once a frame: forgets the sources that stopped (a streamed one that ran dry but still has
    // chunks to come stays and restarts), places the rest and keeps their streams queued.
    void update();

    // Starts the streaming thread, which makes the OpenAL context its own. Starting while the
    // thread runs is a programming error.
    void start(void* context);
    // Stops and joins the thread; clears the manager field of every source it knew, empties its
    // lists, and clears the current manager when it is this one.
    void stop();

    bool isRunning() const { return thread_.joinable(); }

    // One pass of the streaming thread, on the calling thread: applies the pending changes, then
    // refills the buffers of the streamed sources.
    void streamingPass();
    // Passes the thread has finished; waitForPasses waits until there are at least `count`, at
    // most `limit`, and says whether there are.
    uint64_t passes() const { return passes_.load(); }
    bool waitForPasses(uint64_t count, std::chrono::milliseconds limit);

    // The sources attached (game thread), and whether the streaming thread's list holds one.
    const std::vector<SoundSource*>& attached() const { return attached_; }
    bool isStreaming(const SoundSource* source);
    size_t pendingChanges();

    // Seconds between passes.
    float period = kDefaultPeriod;

private:
    enum class Change : uint8_t { Add, Remove };
    struct PendingChange {
        SoundSource* source;
        Change change;
    };

    void streamingLoop();
    // Waits until the streaming thread has applied every batch of changes it took before
    // `taken`, so that no change of a source is still in its hands.
    void waitForBatch(UniqueLock& streaming, uint64_t taken) TQ_REQUIRES(streamingLock_);
    void applyChanges(const std::vector<PendingChange>& changes) TQ_REQUIRES(streamingLock_);
    void withdrawRemoval(SoundSource* source);

    // Game thread only.
    std::vector<SoundSource*> attached_;

    Mutex pendingLock_;
    std::vector<PendingChange> pending_ TQ_GUARDED_BY(pendingLock_);
    uint64_t takenBatches_ TQ_GUARDED_BY(pendingLock_) = 0;

    Mutex streamingLock_;
    std::vector<SoundSource*> streaming_ TQ_GUARDED_BY(streamingLock_);
    uint64_t appliedBatches_ TQ_GUARDED_BY(streamingLock_) = 0;
    std::condition_variable batchApplied_;

    std::thread thread_;
    std::atomic<bool> stopRequested_{false};
    void* context_ = nullptr;

    // Wakes the sleeping thread at stop, and waiters at each finished pass.
    Mutex wakeLock_;
    std::condition_variable wake_;
    std::condition_variable passDone_;
    std::atomic<uint64_t> passes_{0};
};

} // namespace tq
