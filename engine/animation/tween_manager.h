#pragma once

#include "engine/animation/tween_task_base.h"
#include "engine/core/game_clock.h"
#include "engine/core/owner_thread.h"
#include "engine/core/thread_annotations.h"

#include <atomic>
#include <vector>

namespace tq {

// Steps every registered tween once a frame. It never owns a tween: the tween's user does, and
// the tween is only registered here while it runs.
//
// The owner thread is the one that last ran update (the game thread). Registrations and removals
// made there apply at once; those from other threads wait in locked pending lists until the
// start of the next update, removals before additions. The lock is never held while tweens are
// stepped, so their callbacks may add and remove freely.
class TweenManager {
public:
    // The manager of tweens started without one of their own; set by the owner of the engine
    // services at start-up, null before and after.
    static inline std::atomic<TweenManager*> global{nullptr};

    // Its tasks read their times from the clock given.
    explicit TweenManager(GameClock& clock = GameClock::instance()) : clock_(clock) {}
    // Clears the manager of every tween still registered, pending ones included.
    ~TweenManager();
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    // Registers the task and records this manager in it. No check for a task already present:
    // adding it twice steps it twice.
    void add(TweenTaskBase* task) TQ_EXCLUDES(mutex);
    // Clears the task's manager and takes every occurrence of it out, pending additions included.
    void remove(TweenTaskBase* task) TQ_EXCLUDES(mutex);
    // Applies what other threads asked for, then steps each registered task once and drops those
    // that finished. A task a callback registers is stepped in the same pass.
    void update();

    GameClock& clock() const { return clock_; }

private:
    bool onOwnerThread() const;
    void flushPending() TQ_EXCLUDES(mutex);
    void flushRemovals() TQ_REQUIRES(mutex);
    // Steps the task in slot index; true when that slot now holds a task not stepped yet.
    bool stepSlot(size_t index);

    GameClock& clock_;
    // The owner thread's alone.
    std::vector<TweenTaskBase*> active;
    Mutex mutex;
    std::vector<TweenTaskBase*> pendingAdd TQ_GUARDED_BY(mutex);
    std::vector<TweenTaskBase*> pendingRemove TQ_GUARDED_BY(mutex);
    OwnerThread ownerThread;
};

} // namespace tq
