/*
 * Keeps the list of playing sources on the game thread and refills their streamed buffers on a
 * thread of its own. The game thread edits attached_ directly; additions and deferred removals for
 * streaming_ go through pending_, which streamingPass swaps out, numbers as a batch and then
 * applies. detach and withdrawRemoval compare takenBatches_ with appliedBatches_ to wait out a
 * batch caught between those steps. A source's soundManager field names its owner, and a deferred
 * removal leaves it set until a pass applies it.
 */
#include "engine/sound/sound_manager.h"

#include "engine/core/assert.h"
#include "engine/sound/sound_buffer.h"
#include "engine/sound/sound_source.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>

namespace tq {
namespace {

bool isStreamed(const SoundSource* source) { return source->buffer && source->buffer->isStreamed(); }

bool contains(const std::vector<SoundSource*>& list, const SoundSource* source) {
    return std::find(list.begin(), list.end(), source) != list.end();
}

// Clears the source's manager field when it still names the manager.
void release(SoundSource* source, SoundManager* manager) {
    // The exchange fails when the source has already gone to another manager, whose claim then
    // stays.
    source->soundManager.compare_exchange_strong(manager, nullptr);
}

} // namespace

SoundManager::~SoundManager() {
    if (!stopRequested_.load())
        stop();
    TQ_ASSERT(!thread_.joinable());
}

void SoundManager::attach(SoundSource* source) {
    SoundManager* owner = source->soundManager.load();
    if (owner == this && contains(attached_, source))
        return;
    // Immediate, so that the other manager's thread has stopped refilling the buffer before this
    // one starts.
    if (owner && owner != this)
        owner->detach(source, Detach::Immediate);
    attached_.push_back(source);
    source->soundManager = this;
    if (!isStreamed(source))
        return;
    if (owner == this) {
        // Detached deferred, and its removal not applied yet: it stays instead.
        withdrawRemoval(source);
        return;
    }
    LockGuard pending(pendingLock_);
    pending_.push_back({source, Change::Add});
}

void SoundManager::withdrawRemoval(SoundSource* source) {
    uint64_t taken = 0;
    {
        LockGuard pending(pendingLock_);
        // Only removals are dropped: an Add still waiting from an earlier attach has to be
        // applied. takenBatches_ is read under the same lock, so a removal no longer in the list
        // belongs to a batch numbered taken or lower.
        std::erase_if(pending_,
                      [source](const PendingChange& c) { return c.source == source && c.change == Change::Remove; });
        taken = takenBatches_;
    }
    UniqueLock streaming(streamingLock_);
    waitForBatch(streaming, taken);
    // The thread applied the removal meanwhile: the source streams again from now on.
    if (!source->soundManager.load()) {
        source->soundManager = this;
        if (!contains(streaming_, source))
            streaming_.push_back(source);
    }
}

void SoundManager::detach(SoundSource* source, Detach mode) {
    if (source->soundManager.load() != this)
        return;
    std::erase(attached_, source);
    if (!isStreamed(source)) {
        source->soundManager = nullptr;
        return;
    }
    // The manager field stays set, which is how attach recognises a removal that is still to come.
    if (mode == Detach::Deferred) {
        LockGuard pending(pendingLock_);
        pending_.push_back({source, Change::Remove});
        return;
    }
    uint64_t taken = 0;
    {
        LockGuard pending(pendingLock_);
        // An Add left here would put the source back on the streaming list after this call
        // returned.
        std::erase_if(pending_, [source](const PendingChange& c) { return c.source == source; });
        taken = takenBatches_;
    }
    UniqueLock streaming(streamingLock_);
    waitForBatch(streaming, taken);
    source->soundManager = nullptr;
    std::erase(streaming_, source);
}

void SoundManager::waitForBatch(UniqueLock& streaming, uint64_t taken) {
    // With taken at 5 and appliedBatches_ at 4, the thread holds batch 5 and has not applied it.
    // The wait lets go of streamingLock_ meanwhile, or the pass could not get it to apply the
    // batch.
    batchApplied_.wait(streaming.native(), [this, taken]() TQ_NO_THREAD_SAFETY_ANALYSIS {
        return appliedBatches_ >= taken;
    });
}

void SoundManager::update() {
    std::erase_if(attached_, [this](SoundSource* source) {
        // A streamed source that ran dry while its buffer waited for a refill plays on.
        const bool stays = source->sounding();
        source->playing = stays;
        if (stays)
            return false;
        // Same as a deferred detach: the frame does not wait for a refill in progress.
        if (isStreamed(source)) {
            LockGuard pending(pendingLock_);
            pending_.push_back({source, Change::Remove});
        } else {
            source->soundManager = nullptr;
        }
        return true;
    });
    for (SoundSource* source : attached_) {
        const Vector3 position = source->world().position;
        alSource3f(source->source, AL_POSITION, position.x, position.y, position.z);
        source->updateStream();
    }
}

void SoundManager::start(void* context) {
    TQ_ASSERT(!thread_.joinable());
    context_ = context;
    stopRequested_ = false;
    thread_ = std::thread([this] { streamingLoop(); });
}

void SoundManager::streamingLoop() {
    // Worked out once, 0.25 s giving 250 ms; a new period takes effect at the next start.
    const auto pause = std::chrono::milliseconds(static_cast<int64_t>(period * 1000.0f));
    while (!stopRequested_.load()) {
        streamingPass();
        UniqueLock wake(wakeLock_);
        wake_.wait_for(wake.native(), pause, [this] { return stopRequested_.load(); });
    }
    alcSetThreadContext(nullptr);
}

void SoundManager::streamingPass() {
    alcSetThreadContext(static_cast<ALCcontext*>(context_));
    std::vector<PendingChange> changes;
    uint64_t batch = 0;
    {
        LockGuard pending(pendingLock_);
        if (!pending_.empty()) {
            changes.swap(pending_);
            batch = ++takenBatches_;
        }
    }
    {
        LockGuard streaming(streamingLock_);
        if (batch != 0) {
            applyChanges(changes);
            appliedBatches_ = batch;
            batchApplied_.notify_all();
        }
        for (SoundSource* source : streaming_)
            if (isStreamed(source))
                source->buffer->refill();
    }
    LockGuard wake(wakeLock_);
    // Raised under wakeLock_, so that a waiter cannot miss the notice between testing the count
    // and going to sleep.
    ++passes_;
    passDone_.notify_all();
}

void SoundManager::applyChanges(const std::vector<PendingChange>& changes) {
    for (const PendingChange& c : changes) {
        if (c.change == Change::Add) {
            if (!contains(streaming_, c.source))
                streaming_.push_back(c.source);
            continue;
        }
        release(c.source, this);
        std::erase(streaming_, c.source);
    }
}

bool SoundManager::waitForPasses(uint64_t count, std::chrono::milliseconds limit) {
    UniqueLock wake(wakeLock_);
    return passDone_.wait_for(wake.native(), limit, [this, count] { return passes_.load() >= count; });
}

void SoundManager::stop() {
    {
        LockGuard wake(wakeLock_);
        stopRequested_ = true;
        wake_.notify_all();
    }
    // Joined before the lists are emptied, as a running pass could still add to streaming_.
    if (thread_.joinable())
        thread_.join();
    SoundManager* self = this;
    current.compare_exchange_strong(self, nullptr);
    // Three lists are gone through because a source whose removal was deferred has left attached_
    // but may still be in pending_ or streaming_ with its manager field set.
    for (SoundSource* source : attached_)
        release(source, this);
    attached_.clear();
    {
        LockGuard pending(pendingLock_);
        for (const PendingChange& c : pending_)
            release(c.source, this);
        pending_.clear();
    }
    LockGuard streaming(streamingLock_);
    for (SoundSource* source : streaming_)
        release(source, this);
    streaming_.clear();
}

bool SoundManager::isStreaming(const SoundSource* source) {
    LockGuard streaming(streamingLock_);
    return contains(streaming_, source);
}

size_t SoundManager::pendingChanges() {
    LockGuard pending(pendingLock_);
    return pending_.size();
}

} // namespace tq
