#include "engine/core/gl_context_pool.h"

#include "engine/core/assert.h"

#include <unistd.h>

#include <algorithm>

namespace tq {
namespace {

// A driver may need more than one call before the context reports itself current.
constexpr int kMakeCurrentAttempts = 100;

} // namespace

uint32_t currentThreadId() { return static_cast<uint32_t>(gettid()); }

GLContextPool& GLContextPool::instance() {
    static GLContextPool pool;
    return pool;
}

std::vector<GLContextPoolEntry>& GLContextPool::entries() {
    TQ_ASSERT(!inUse_.load(std::memory_order_relaxed));
    return entries_;
}

void GLContextPool::reserve() {
    TQ_ASSERT(!inUse_.load(std::memory_order_relaxed));
    LockGuard lock(mutex_);
    const size_t capacity = entries_.capacity();
    if (entries_.size() < capacity)
        return;
    entries_.reserve(std::max(capacity + capacity / 2, entries_.size() + 1));
}

GLContextPoolEntry* GLContextPool::findByOwner(uint32_t thread) {
    for (GLContextPoolEntry& entry : entries_)
        if (entry.owner == thread)
            return &entry;
    return nullptr;
}

GLContextPoolEntry* GLContextPool::claim(uint32_t thread) {
    inUse_.store(true, std::memory_order_relaxed);
    LockGuard lock(mutex_);
    GLContextPoolEntry* entry = findByOwner(thread);
    if (!entry)
        entry = findByOwner(0);
    if (entry)
        entry->owner = thread;
    return entry;
}

void GLContextPool::acquire() {
    GLContextPoolEntry* entry = claim(currentThreadId());
    if (!entry || !binder_)
        return;
    // Only this thread writes the entry's owner back to 0, so its handles stay ours here.
    for (int attempt = 0; attempt < kMakeCurrentAttempts; ++attempt) {
        binder_->makeGlCurrent(entry->deviceContext, entry->glContext);
        if (binder_->currentGlContext() == entry->glContext)
            break;
    }
    binder_->setAudioContext(entry->audioContext);
}

void GLContextPool::release() {
    const uint32_t thread = currentThreadId();
    GLContextPoolEntry* entry = nullptr;
    {
        LockGuard lock(mutex_);
        entry = findByOwner(thread);
    }
    if (!entry)
        return;
    // Unbind before freeing: a context may be current on one thread only, and the next owner
    // makes it current as soon as it can claim the entry.
    if (binder_) {
        binder_->makeGlCurrent(0, nullptr);
        binder_->setAudioContext(nullptr);
    }
    LockGuard lock(mutex_);
    entry->owner = 0;
}

GLContextPoolEntry GLContextPool::heldEntry() const {
    LockGuard lock(mutex_);
    for (const GLContextPoolEntry& entry : entries_)
        if (entry.owner == currentThreadId())
            return entry;
    return {};
}

std::vector<GLContextPoolEntry> GLContextPool::snapshot() const {
    LockGuard lock(mutex_);
    return entries_;
}

} // namespace tq
