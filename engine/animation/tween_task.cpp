/*
 * Turns clock time into a moving value. The constructors and start forms pack their arguments into
 * a TweenDesc that ends up in assign; a start also takes the task out of its old manager first and
 * registers it afterwards. From then on the manager calls update, which divides the time since
 * startTime by the duration, folds loops into a fraction of one cycle, eases it, interpolates and
 * calls onUpdate, then onFinish on a wrap or at the end. assign and update must read the same
 * clock, so both go through tweenChannelTime with the task's manager and channel.
 */
#include "engine/animation/tween_task.h"

#include "engine/animation/tween_manager.h"
#include "engine/core/game_clock.h"

#include <cmath>
#include <utility>

namespace tq {
namespace {

float linearCurve(float t) { return t; }

// A truncation toward zero, as the stored numbers expect.
int truncated(float x) { return static_cast<int>(x); }

} // namespace

float tweenChannelTime(const TweenManager* manager, uint32_t channel) {
    const GameClock& clock = manager ? manager->clock() : GameClock::instance();
    return static_cast<float>(clock.channelTime(channel));
}

void interpolateTween(float& out, float from, float to, float e) { out = from + (to - from) * e; }

// The fraction is dropped, not rounded, on both sides of 0: at e 0.39, going from 0 to 10 gives 3
// and from 0 to -10 gives -3.
void interpolateTween(int& out, int from, int to, float e) {
    const float a = static_cast<float>(from);
    const float b = static_cast<float>(to);
    out = truncated(a + (b - a) * e);
}

void interpolateTween(Vector2T<float>& out, const Vector2T<float>& from, const Vector2T<float>& to, float e) {
    interpolateTween(out.x, from.x, to.x, e);
    interpolateTween(out.y, from.y, to.y, e);
}

void interpolateTween(Vector3T<float>& out, const Vector3T<float>& from, const Vector3T<float>& to, float e) {
    interpolateTween(out.x, from.x, to.x, e);
    interpolateTween(out.y, from.y, to.y, e);
    interpolateTween(out.z, from.z, to.z, e);
}

void interpolateTween(Quaternion& out, const Quaternion& from, const Quaternion& to, float e) {
    // q and -q are the same rotation: blending toward the nearer of the two keeps the turn short
    // and never passes through a zero quaternion.
    const float toward = dot(from, to) < 0.0f ? -e : e;
    out = from * (1.0f - e) + to * toward;
    // A blend of two different unit quaternions is shorter than 1: halfway between two whose dot
    // is 0, its length is about 0.707. Scaling it back keeps it a rotation.
    out.normalize();
}

void interpolateTween(Transform& out, const Transform& from, const Transform& to, float e) {
    out.interpolate(from, to, e);
}

template <class T>
TweenTask<T>::TweenTask(TweenDesc<T> desc, TweenManager* manager) {
    assign(std::move(desc), manager);
}

template <class T>
TweenTask<T>::TweenTask(UpdateCallback onUpdate, const T& from, const T& to, float duration, float loopLimit,
                        LoopMode loopMode, EasingCurve easing, FinishCallback onFinish, float delay,
                        uint32_t channel, TweenManager* manager)
    : TweenTask({.onUpdate = std::move(onUpdate), .from = from, .to = to, .duration = duration, .loopLimit = loopLimit,
                 .loopMode = loopMode, .easing = std::move(easing), .onFinish = std::move(onFinish), .delay = delay,
                 .channel = channel},
                manager) {}

template <class T>
TweenTask<T>::TweenTask(UpdateCallback onUpdate, const T& from, const T& to, float duration, float loopLimit,
                        LoopMode loopMode, EasingCurve easing, float delay, uint32_t channel, TweenManager* manager)
    : TweenTask({.onUpdate = std::move(onUpdate), .from = from, .to = to, .duration = duration, .loopLimit = loopLimit,
                 .loopMode = loopMode, .easing = std::move(easing), .delay = delay, .channel = channel},
                manager) {}

template <class T>
TweenTask<T>::TweenTask(T* target, const T& from, const T& to, float duration, float loopLimit, LoopMode loopMode,
                        EasingCurve easing, FinishCallback onFinish, float delay, uint32_t channel,
                        TweenManager* manager)
    : TweenTask({.target = target, .from = from, .to = to, .duration = duration, .loopLimit = loopLimit,
                 .loopMode = loopMode, .easing = std::move(easing), .onFinish = std::move(onFinish), .delay = delay,
                 .channel = channel},
                manager) {}

template <class T>
TweenTask<T>::TweenTask(T* target, const T& from, const T& to, float duration, float loopLimit, LoopMode loopMode,
                        EasingCurve easing, float delay, uint32_t channel, TweenManager* manager)
    : TweenTask({.target = target, .from = from, .to = to, .duration = duration, .loopLimit = loopLimit,
                 .loopMode = loopMode, .easing = std::move(easing), .delay = delay, .channel = channel},
                manager) {}

template <class T>
TweenTask<T>::~TweenTask() {
    // Finishing under the manager and the manager's own destruction both clear this pointer. While
    // it is set, the manager may hold the task's address, which must be taken out before the
    // memory goes.
    if (manager)
        manager->remove(this);
}

template <class T>
void TweenTask<T>::assign(TweenDesc<T> desc, TweenManager* registry) {
    // If both are given and the assertion lets it pass, the target wins below and the callable is
    // dropped.
    TQ_ASSERT(!(desc.target && desc.onUpdate));
    value = desc.from;
    previous = desc.from;
    from = desc.from;
    to = desc.to;
    duration = desc.duration;
    loopLimit = desc.loopLimit;
    loopMode = desc.loopMode;
    paused = false;
    finished = false;
    lastTime = 0.0f;
    lastProgress = 0.0f;
    channel = desc.channel;
    // Must precede the startTime line: the time is read from this manager's clock, on the channel
    // set above.
    manager = registry;
    // Steps call all three without checking: empty ones are replaced here, once per start. A null
    // target tweens nothing rather than writing through it.
    easing = desc.easing ? std::move(desc.easing) : EasingCurve(linearCurve);
    if (T* target = desc.target) {
        onUpdate = [target](const T& v, float) { *target = v; };
        *target = desc.from;
    } else {
        onUpdate = desc.onUpdate ? std::move(desc.onUpdate) : [](const T&, float) {};
    }
    onFinish = desc.onFinish ? std::move(desc.onFinish) : [](float, bool) {};
    // A delay puts the start in the future: at time 10 with delay 2 it is 12, and steps before
    // that see a negative progress and change nothing.
    startTime = tweenChannelTime(manager, channel) + desc.delay;
}

template <class T>
TweenManager* TweenTask<T>::chosenManager() const {
    // The manager clears this pointer once the task has finished, so a later restart goes to the
    // global one. A restart from within the task's own callback still finds the manager, as it is
    // cleared after update returns.
    return manager ? manager : TweenManager::global.load();
}

template <class T>
void TweenTask<T>::start(TweenDesc<T> desc) {
    launchTween(chosenManager(), *this, std::move(desc));
}

template <class T>
void TweenTask<T>::start(UpdateCallback update, const T& start, const T& end, float cycle, float limit,
                         LoopMode mode, EasingCurve curve, FinishCallback finish, float delay,
                         uint32_t clockChannel) {
    // The parameter start hides the member function of that name, so the call needs this->. The
    // braced list with named fields can only be a TweenDesc, which selects that overload.
    this->start({.onUpdate = std::move(update), .from = start, .to = end, .duration = cycle, .loopLimit = limit,
                 .loopMode = mode, .easing = std::move(curve), .onFinish = std::move(finish), .delay = delay,
                 .channel = clockChannel});
}

template <class T>
void TweenTask<T>::start(UpdateCallback update, const T& start, const T& end, float cycle, float limit,
                         LoopMode mode, EasingCurve curve, float delay, uint32_t clockChannel) {
    this->start({.onUpdate = std::move(update), .from = start, .to = end, .duration = cycle, .loopLimit = limit,
                 .loopMode = mode, .easing = std::move(curve), .delay = delay, .channel = clockChannel});
}

template <class T>
void TweenTask<T>::start(T* target, const T& start, const T& end, float cycle, float limit, LoopMode mode,
                         EasingCurve curve, FinishCallback finish, float delay, uint32_t clockChannel) {
    this->start({.target = target, .from = start, .to = end, .duration = cycle, .loopLimit = limit, .loopMode = mode,
                 .easing = std::move(curve), .onFinish = std::move(finish), .delay = delay, .channel = clockChannel});
}

template <class T>
void TweenTask<T>::start(T* target, const T& start, const T& end, float cycle, float limit, LoopMode mode,
                         EasingCurve curve, float delay, uint32_t clockChannel) {
    this->start({.target = target, .from = start, .to = end, .duration = cycle, .loopLimit = limit, .loopMode = mode,
                 .easing = std::move(curve), .delay = delay, .channel = clockChannel});
}

template <class T>
void TweenTask<T>::startWithoutFinish(UpdateCallback update, const T& start, const T& end, float cycle,
                                      float limit, LoopMode mode, EasingCurve curve, float delay,
                                      uint32_t clockChannel) {
    this->start(std::move(update), start, end, cycle, limit, mode, std::move(curve), delay, clockChannel);
}

template <class T>
bool TweenTask<T>::update() {
    const float now = tweenChannelTime(manager, channel);
    if (paused) {
        // Moving the start by the time since the last step keeps now - startTime fixed: start 10,
        // last step 12 and now 13 give start 11, still 2 seconds in.
        startTime += now - lastTime;
        lastTime = now;
        return false;
    }
    lastTime = now;
    float progress = (now - startTime) / duration;
    // Written as a negation so that a progress that is not a number waits too. With duration 0
    // that is 0 / 0 at the very start; any later time gives infinity, which LoopMode::None ends at
    // 1.
    if (!(progress >= 0.0f))
        return false;
    finished = false;
    bool wrapped = false;
    float whole = 0.0f;
    if (progress > 1.0f) {
        if (loopMode == LoopMode::None) {
            progress = 1.0f;
            finished = true;
        } else {
            whole = std::floor(progress);
            // lastProgress stays 0 through the first cycle, so a step to 1.2 gives 1 - 0 and
            // wraps, while a following 1.6 gives 1 - 1 and does not. A jump on to 3.1 reports
            // once, with 3.
            wrapped = whole - std::floor(lastProgress) > 0.0f;
            if (loopLimit > 0.0f && progress >= loopLimit) {
                finished = true;
                progress = loopLimit;
            }
            lastProgress = progress;
            float fraction = std::fmod(progress, 1.0f);
            // Odd cycles run backwards: 1.25 has fraction 0.25 in cycle 1 and becomes 0.75, while
            // 2.25 in cycle 2 stays 0.25.
            if (loopMode == LoopMode::PingPong && std::fmod(progress - fraction, 2.0f) > 0.0f)
                fraction = 1.0f - fraction;
            progress = fraction;
        }
    }
    previous = value;
    interpolateTween(value, from, to, easing(progress));
    // The callable gets the progress before easing; only the value is eased.
    onUpdate(value, progress);
    // onUpdate has already run, so a finish callable finds the last value delivered. A step that
    // both wraps and reaches the limit reports only the finish.
    if (finished)
        onFinish(progress, true);
    else if (wrapped)
        onFinish(whole, false);
    // A callback that restarted the task has cleared the flag.
    return finished;
}

void startFloatTween(TweenManager* manager, TweenTask<float>& task, float* target, float from, float to,
                     float duration, float loopLimit, LoopMode loopMode, EasingCurve easing, float delay) {
    launchTween(manager, task,
                {.target = target, .from = from, .to = to, .duration = duration, .loopLimit = loopLimit,
                 .loopMode = loopMode, .easing = std::move(easing), .delay = delay});
}

// The member definitions are in this file and the header declares these six extern, so another T
// needs an interpolateTween overload, a line here and one in the header.
template class TweenTask<float>;
template class TweenTask<int>;
template class TweenTask<Vector2T<float>>;
template class TweenTask<Vector3T<float>>;
template class TweenTask<Quaternion>;
template class TweenTask<Transform>;

} // namespace tq
