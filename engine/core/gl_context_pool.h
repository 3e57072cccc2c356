#pragma once

#include "engine/core/thread_annotations.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace tq {

// What the pool needs of the platform to bind a context pair to the calling thread. The pool
// itself knows nothing of the graphics or audio libraries behind the handles.
class ContextBinder {
public:
    virtual ~ContextBinder() = default;
    // Makes the rendering context current on the drawable for the calling thread; a null
    // context (with drawable 0) leaves the thread without one.
    virtual void makeGlCurrent(uint64_t deviceContext, void* glContext) = 0;
    virtual void* currentGlContext() const = 0;
    // Makes the audio context the calling thread's own; null clears it.
    virtual void setAudioContext(void* audioContext) = 0;
};

// One rendering context that shares objects with the window's others, its drawable and the
// audio context paired with it. Owner 0 means free.
struct GLContextPoolEntry {
    uint64_t deviceContext = 0;
    void* glContext = nullptr;
    void* audioContext = nullptr;
    uint32_t owner = 0;
};

// Context pairs for the threads that create graphics or audio objects. The window fills the
// entries once at start-up, before any other thread runs; afterwards any thread may acquire
// and release, and two threads never hold the same entry. Filling the pool after its first
// acquire is a programming error (asserted).
class GLContextPool {
public:
    // The process-wide pool.
    static GLContextPool& instance();

    // For filling at start-up only, before the first acquire: the vector never changes size
    // once threads use the pool.
    std::vector<GLContextPoolEntry>& entries() TQ_NO_THREAD_SAFETY_ANALYSIS;
    // Makes room for at least one more entry when the vector is full: the capacity grows by
    // half, and at least to the size + 1. Start-up only, like entries.
    void reserve() TQ_EXCLUDES(mutex_);
    void setBinder(ContextBinder* binder) { binder_ = binder; }

    // Binds the calling thread's pair, or else the first free one, to the calling thread. With
    // no entry left the thread stays without contexts and nothing changes.
    void acquire() TQ_EXCLUDES(mutex_);
    // Frees the calling thread's entry and leaves the thread without contexts; does nothing
    // for a thread that holds none.
    void release() TQ_EXCLUDES(mutex_);
    // A copy of the calling thread's entry; owner 0 when it holds none.
    GLContextPoolEntry heldEntry() const TQ_EXCLUDES(mutex_);
    // A copy of every entry as it stands, for any thread at any time.
    std::vector<GLContextPoolEntry> snapshot() const TQ_EXCLUDES(mutex_);

private:
    GLContextPoolEntry* findByOwner(uint32_t thread) TQ_REQUIRES(mutex_);
    GLContextPoolEntry* claim(uint32_t thread) TQ_EXCLUDES(mutex_);

    mutable Mutex mutex_;
    // The entries' handles are fixed after start-up; their owners change under the mutex.
    std::vector<GLContextPoolEntry> entries_ TQ_GUARDED_BY(mutex_);
    // Set by the first acquire: from then on the entries are no longer filled.
    std::atomic<bool> inUse_{false};
    ContextBinder* binder_ = nullptr;
};

// The calling thread's id as the pool records it; never 0.
uint32_t currentThreadId();

} // namespace tq
