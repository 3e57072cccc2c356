#include "engine/animation/tween_manager.h"

#include <algorithm>

namespace tq {
namespace {

using TaskList = std::vector<TweenTaskBase*>;

// The order of the list is not kept: the last entry fills the freed slot.
void eraseAt(TaskList& list, size_t index) {
    list[index] = list.back();
    list.pop_back();
}

bool contains(const TaskList& list, const TweenTaskBase* task) {
    return std::find(list.begin(), list.end(), task) != list.end();
}

// True when the task was in the list.
bool eraseAll(TaskList& list, const TweenTaskBase* task) {
    bool found = false;
    for (size_t i = 0; i < list.size();) {
        if (list[i] == task) {
            eraseAt(list, i);
            found = true;
        } else {
            ++i;
        }
    }
    return found;
}

} // namespace

TweenManager::~TweenManager() {
    const LockGuard lock(mutex);
    // Tasks removed from other threads may be gone already: drop them without touching them.
    flushRemovals();
    for (TweenTaskBase* task : active)
        task->clearManager();
    for (TweenTaskBase* task : pendingAdd)
        task->clearManager();
}

void TweenManager::add(TweenTaskBase* task) {
    task->setManager(this);
    const LockGuard lock(mutex);
    if (!onOwnerThread()) {
        pendingAdd.push_back(task);
        return;
    }
    // A removal another thread asked for earlier must not undo this later registration.
    if (eraseAll(pendingRemove, task))
        eraseAll(active, task);
    active.push_back(task);
}

void TweenManager::remove(TweenTaskBase* task) {
    task->clearManager();
    const LockGuard lock(mutex);
    // Also on the owner thread: a pending addition of a task about to be destroyed would
    // otherwise be stepped after its destruction.
    eraseAll(pendingAdd, task);
    if (onOwnerThread())
        eraseAll(active, task);
    else
        pendingRemove.push_back(task);
}

void TweenManager::update() {
    ownerThread.takeOver();
    flushPending();
    // The size is read again on every pass: callbacks may add and remove tasks.
    for (size_t i = 0; i < active.size();) {
        if (!stepSlot(i))
            ++i;
    }
}

bool TweenManager::onOwnerThread() const { return ownerThread.isOwner(); }

void TweenManager::flushPending() {
    const LockGuard lock(mutex);
    flushRemovals();
    active.insert(active.end(), pendingAdd.begin(), pendingAdd.end());
    pendingAdd.clear();
}

void TweenManager::flushRemovals() {
    if (pendingRemove.empty())
        return;
    for (size_t i = 0; i < active.size();) {
        if (contains(pendingRemove, active[i]))
            eraseAt(active, i);
        else
            ++i;
    }
    pendingRemove.clear();
}

bool TweenManager::stepSlot(size_t index) {
    TweenTaskBase* task = active[index];
    const bool finished = task->update();
    // A callback that removed the task moved an entry not stepped yet into its slot.
    if (index >= active.size() || active[index] != task)
        return true;
    if (!finished)
        return false;
    task->clearManager();
    eraseAt(active, index);
    return true;
}

} // namespace tq
