#pragma once

#include "engine/animation/easing_curve.h"
#include "engine/animation/tween_manager.h"
#include "engine/animation/tween_task_base.h"
#include "engine/core/assert.h"
#include "engine/core/quaternion.h"
#include "engine/core/transform.h"
#include "engine/core/vector.h"

#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace tq {

enum class LoopMode : uint8_t { None = 0, Repeat = 1, PingPong = 2 };

template <class T>
using TweenUpdateCallback = std::function<void(const T& value, float progress)>;
// Called with (progress, true) when the task finishes and with (whole cycles, false) when a loop
// wraps.
using TweenFinishCallback = std::function<void(float progress, bool finished)>;

// Everything a start of a tween takes, filled with designated initialisers:
//   task.start({.target = &alpha, .from = 0, .to = 1, .duration = 0.25f, .channel = 5});
// A target is written every new value, and `from` at once; an update callable is given every
// new value instead. Give one or neither, never both. Empty callables do nothing and an empty
// curve is the linear one.
template <class T>
struct TweenDesc {
    T* target = nullptr;
    TweenUpdateCallback<T> onUpdate;
    T from{};
    T to{};
    // Seconds per cycle.
    float duration = 1.0f;
    // Cycles after which a looping task finishes; 0 or less loops without end.
    float loopLimit = 1.0f;
    LoopMode loopMode = LoopMode::None;
    EasingCurve easing;
    TweenFinishCallback onFinish;
    // Seconds of the channel before the progress leaves 0.
    float delay = 0.0f;
    uint32_t channel = 1;
};

// Moves one value from `from` to `to` over `duration` seconds of a clock channel, shaped by an
// easing curve, optionally repeating or bouncing, and hands every new value to `onUpdate`.
// The task is a plain member of whatever uses it; starting it registers it with a tween manager,
// which steps it once a frame on the game thread until it finishes. A restart re-initialises the
// task in place, so stepping and restarting never allocate for the task itself.
//
// A task may be started from another thread, but not while the game thread may step it: its
// fields are written at once on the calling thread. Callbacks run on the game thread.
template <class T>
class TweenTask final : public TweenTaskBase {
public:
    using UpdateCallback = TweenUpdateCallback<T>;
    using FinishCallback = TweenFinishCallback;

    T value{};
    T previous{};
    T from{};
    T to{};
    // Channel time, in seconds, at which the progress is 0.
    float startTime = 0.0f;
    // Seconds per cycle.
    float duration = 1.0f;
    // Cycles after which a looping task finishes; 0 or less loops without end.
    float loopLimit = 1.0f;
    LoopMode loopMode = LoopMode::None;
    // Set by the owner: steps then only shift startTime, so the progress resumes where it stood.
    bool paused = false;
    bool finished = true;
    float lastTime = 0.0f;
    // Progress of the last step past the first cycle of a looping task.
    float lastProgress = 0.0f;
    EasingCurve easing;
    uint32_t channel = 1;
    UpdateCallback onUpdate;
    FinishCallback onFinish;

    // Idle and unregistered: finished, with empty callables.
    TweenTask() = default;
    // Records `manager` without registering the task there; start() uses it.
    TweenTask(TweenDesc<T> desc, TweenManager* manager);
    // The named forms of the desc's constructor: the callback forms, then the target forms,
    // with and without a finish callable.
    TweenTask(UpdateCallback onUpdate, const T& from, const T& to, float duration, float loopLimit,
              LoopMode loopMode, EasingCurve easing, FinishCallback onFinish, float delay, uint32_t channel,
              TweenManager* manager);
    TweenTask(UpdateCallback onUpdate, const T& from, const T& to, float duration, float loopLimit,
              LoopMode loopMode, EasingCurve easing, float delay, uint32_t channel, TweenManager* manager);
    // The target forms write every new value into the target (not owned), and `from` at once.
    TweenTask(T* target, const T& from, const T& to, float duration, float loopLimit, LoopMode loopMode,
              EasingCurve easing, FinishCallback onFinish, float delay, uint32_t channel, TweenManager* manager);
    TweenTask(T* target, const T& from, const T& to, float duration, float loopLimit, LoopMode loopMode,
              EasingCurve easing, float delay, uint32_t channel, TweenManager* manager);
    // Leaves the manager it is registered with.
    ~TweenTask() override;
    TweenTask(const TweenTask&) = delete;
    TweenTask& operator=(const TweenTask&) = delete;

    // Re-initialises every field in place, as the constructor does; registers nothing.
    // launchTween and start build on it.
    void assign(TweenDesc<T> desc, TweenManager* manager);

    // Restart on the task's own manager, else on TweenManager::global; with neither, nothing
    // happens.
    void start(TweenDesc<T> desc);
    // The named forms of start, as those of the constructor less the manager.
    void start(UpdateCallback onUpdate, const T& from, const T& to, float duration, float loopLimit,
               LoopMode loopMode, EasingCurve easing, FinishCallback onFinish, float delay, uint32_t channel);
    void start(UpdateCallback onUpdate, const T& from, const T& to, float duration, float loopLimit,
               LoopMode loopMode, EasingCurve easing, float delay, uint32_t channel);
    void start(T* target, const T& from, const T& to, float duration, float loopLimit, LoopMode loopMode,
               EasingCurve easing, FinishCallback onFinish, float delay, uint32_t channel);
    void start(T* target, const T& from, const T& to, float duration, float loopLimit, LoopMode loopMode,
               EasingCurve easing, float delay, uint32_t channel);
    // The callback form without a finish callable, under the name the user interface calls.
    void startWithoutFinish(UpdateCallback onUpdate, const T& from, const T& to, float duration,
                            float loopLimit, LoopMode loopMode, EasingCurve easing, float delay,
                            uint32_t channel);

    // One step at the channel's current time; true when the task has finished.
    bool update() override;
    void setManager(TweenManager* m) override { manager = m; }
    void clearManager() override { manager = nullptr; }
    TweenManager* getManager() const override { return manager; }

private:
    // The manager this task goes to when started without one.
    TweenManager* chosenManager() const;

    TweenManager* manager = nullptr;
};

// Writes the value at eased fraction e between from and to: linear for numbers and vectors (an
// int truncated toward zero), the shorter arc for quaternions, interpolate() for transforms.
void interpolateTween(float& out, float from, float to, float e);
void interpolateTween(int& out, int from, int to, float e);
void interpolateTween(Vector2T<float>& out, const Vector2T<float>& from, const Vector2T<float>& to, float e);
void interpolateTween(Vector3T<float>& out, const Vector3T<float>& from, const Vector3T<float>& to, float e);
void interpolateTween(Quaternion& out, const Quaternion& from, const Quaternion& to, float e);
void interpolateTween(Transform& out, const Transform& from, const Transform& to, float e);

// The current time of a clock channel as the tasks of the manager see it (the manager's clock, the
// process's without a manager): 32-bit seconds, 0 for a channel outside the clock.
float tweenChannelTime(const TweenManager* manager, uint32_t channel);

namespace detail {

// The one road every restart takes: out of the task's current manager, re-initialised in place,
// into the new one. A null manager leaves the task as it was.
template <class T, class Assign>
void relaunch(TweenManager* manager, TweenTask<T>& task, Assign&& assign) {
    if (!manager)
        return;
    if (TweenManager* current = task.getManager())
        current->remove(&task);
    assign();
    manager->add(&task);
}

template <class T>
using Same = std::type_identity_t<T>;

} // namespace detail

// Restarts the task in place on the manager.
template <class T>
void launchTween(TweenManager* manager, TweenTask<T>& task, detail::Same<TweenDesc<T>> desc) {
    detail::relaunch(manager, task, [&] { task.assign(std::move(desc), manager); });
}

// The named forms of launchTween, as those of the constructor less the manager.
template <class T>
void launchTween(TweenManager* manager, TweenTask<T>& task, typename TweenTask<T>::UpdateCallback onUpdate,
                 const detail::Same<T>& from, const detail::Same<T>& to, float duration, float loopLimit,
                 LoopMode loopMode, EasingCurve easing, typename TweenTask<T>::FinishCallback onFinish,
                 float delay, uint32_t channel) {
    launchTween(manager, task,
                {.onUpdate = std::move(onUpdate), .from = from, .to = to, .duration = duration, .loopLimit = loopLimit,
                 .loopMode = loopMode, .easing = std::move(easing), .onFinish = std::move(onFinish), .delay = delay,
                 .channel = channel});
}

template <class T>
void launchTween(TweenManager* manager, TweenTask<T>& task, typename TweenTask<T>::UpdateCallback onUpdate,
                 const detail::Same<T>& from, const detail::Same<T>& to, float duration, float loopLimit,
                 LoopMode loopMode, EasingCurve easing, float delay, uint32_t channel) {
    launchTween(manager, task,
                {.onUpdate = std::move(onUpdate), .from = from, .to = to, .duration = duration, .loopLimit = loopLimit,
                 .loopMode = loopMode, .easing = std::move(easing), .delay = delay, .channel = channel});
}

template <class T>
void launchTween(TweenManager* manager, TweenTask<T>& task, detail::Same<T>* target, const detail::Same<T>& from,
                 const detail::Same<T>& to, float duration, float loopLimit, LoopMode loopMode, EasingCurve easing,
                 typename TweenTask<T>::FinishCallback onFinish, float delay, uint32_t channel) {
    launchTween(manager, task,
                {.target = target, .from = from, .to = to, .duration = duration, .loopLimit = loopLimit,
                 .loopMode = loopMode, .easing = std::move(easing), .onFinish = std::move(onFinish), .delay = delay,
                 .channel = channel});
}

// Without a finish callable; channel 1 unless given.
template <class T>
void launchTween(TweenManager* manager, TweenTask<T>& task, detail::Same<T>* target, const detail::Same<T>& from,
                 const detail::Same<T>& to, float duration, float loopLimit, LoopMode loopMode, EasingCurve easing,
                 float delay, uint32_t channel = 1) {
    launchTween(manager, task,
                {.target = target, .from = from, .to = to, .duration = duration, .loopLimit = loopLimit,
                 .loopMode = loopMode, .easing = std::move(easing), .delay = delay, .channel = channel});
}

// One cycle on channel 1 at once, with a finish callable.
template <class T>
void launchTween(TweenManager* manager, TweenTask<T>& task, detail::Same<T>* target, const detail::Same<T>& from,
                 const detail::Same<T>& to, float duration, EasingCurve easing,
                 typename TweenTask<T>::FinishCallback onFinish) {
    launchTween(manager, task,
                {.target = target, .from = from, .to = to, .duration = duration, .easing = std::move(easing),
                 .onFinish = std::move(onFinish)});
}

// A number written into a target on channel 1.
void startFloatTween(TweenManager* manager, TweenTask<float>& task, float* target, float from, float to,
                     float duration, float loopLimit, LoopMode loopMode, EasingCurve easing, float delay);

extern template class TweenTask<float>;
extern template class TweenTask<int>;
extern template class TweenTask<Vector2T<float>>;
extern template class TweenTask<Vector3T<float>>;
extern template class TweenTask<Quaternion>;
extern template class TweenTask<Transform>;

} // namespace tq
