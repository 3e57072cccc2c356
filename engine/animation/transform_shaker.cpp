/*
 * Shakes a transform by a chain of impulses, each started by the end of the one before. update()
 * draws a random peak and launches a tween towards it and back; applyChange() adds each tween
 * step's difference to the target. The chain ends when update() finds the clock at or past
 * endTime, or when stop() removes the tasks.
 */
#include "engine/animation/transform_shaker.h"

#include "engine/animation/tween_manager.h"
#include "engine/core/assert.h"
#include "engine/core/game_clock.h"
#include "engine/core/random.h"

#include <cmath>

namespace tq {
namespace {

constexpr uint32_t kShakeChannel = 1;

} // namespace

float TransformShaker::drawUnit() { return random ? random->unit() : randomUnit(); }

float TransformShaker::drawSigned() { return random ? random->signedUnit() : randomSigned(); }

// A random magnitude between min and max with a random sign.
float TransformShaker::signedOffset(float min, float max, float env) {
    // With min 2, max 5 and a draw of -0.5, v is -1.5, then -3.5 once min is added with the same
    // sign.
    float v = (max - min) * drawSigned();
    v += std::copysign(min, v);
    return env * v;
}

float TransformShaker::scaleOffset(float min, float max, float env) {
    // Counted from the neutral scale 1: min 0.1, max 0.3, a draw of 0.5 and env 0.5 give 1.1.
    return 1.0f + env * (min + (max - min) * drawUnit());
}

void TransformShaker::stop() {
    if (!target)
        return;
    const TweenTask<Transform>& running = tasks[step % 2];
    if (running.getManager() && !running.paused) {
        // The tween's value is the share still in the target, position counted from 0 and scale
        // from 1, so a scale value of 1.1 takes 0.1 back.
        target->position = target->position - running.value.position;
        ++target->version;
        target->scale = target->scale - (running.value.scale - Vector3{1, 1, 1});
        ++target->version;
    }
    for (TweenTask<Transform>& task : tasks)
        if (TweenManager* manager = task.getManager())
            manager->remove(&task);
    step = 0;
}

void TransformShaker::update() {
    const double now = (tweens ? tweens->clock() : GameClock::instance()).channelTime(kShakeChannel);
    if (!(endTime > now))
        return;
    TQ_ASSERT(target);
    // The switch matters because update() also runs inside the last impulse's onFinish: the new
    // impulse goes into the other task.
    ++step;
    TweenTask<Transform>& task = tasks[step % 2];
    const auto progress = static_cast<float>((now - (endTime - duration)) / duration);
    drawOffset(envelope(progress));
    // A frequency of 10 gives 0.05 s per leg, 0.1 s out and back. An impulse begun just before
    // endTime still runs its full course past it.
    const float leg = 1.0f / (2.0f * frequency);
    constexpr float kOutAndBack = 2.0f;
    constexpr float kNoDelay = 0.0f;
    TweenDesc<Transform> impulse{.onUpdate = [this, &task](const Transform&, float) { applyChange(task); },
                                 .from = Transform{},
                                 .to = offset,
                                 .duration = leg,
                                 .loopLimit = kOutAndBack,
                                 .loopMode = LoopMode::PingPong,
                                 .easing = getEasingCurve("linear"),
                                 .onFinish =
                                     [this](float, bool finished) {
                                         if (finished)
                                             update();
                                     },
                                 .delay = kNoDelay,
                                 .channel = kShakeChannel};
    if (tweens)
        launchTween(tweens, task, std::move(impulse));
    else
        task.start(std::move(impulse));
}

void TransformShaker::drawOffset(float env) {
    // The order of the draws is part of the result: with the same generator state, another order
    // would give the axes different offsets.
    offset.position.z = signedOffset(positionMin.z, positionMax.z, env);
    offset.position.y = signedOffset(positionMin.y, positionMax.y, env);
    offset.position.x = signedOffset(positionMin.x, positionMax.x, env);
    ++offset.version;
    offset.scale.z = scaleOffset(scaleMin.z, scaleMax.z, env);
    offset.scale.y = scaleOffset(scaleMin.y, scaleMax.y, env);
    offset.scale.x = scaleOffset(scaleMin.x, scaleMax.x, env);
    ++offset.version;
}

void TransformShaker::applyChange(const TweenTask<Transform>& task) {
    target->position = target->position + (task.value.position - task.previous.position);
    ++target->version;
    target->scale = target->scale + (task.value.scale - task.previous.scale);
    ++target->version;
}

} // namespace tq
