#pragma once

#include "engine/animation/easing_curve.h"
#include "engine/animation/tween_task.h"
#include "engine/core/transform.h"
#include "engine/core/vector.h"

#include <cstdint>

namespace tq {

class Random;
class TweenManager;

// Shakes a transform (not owned) with short random impulses to its position and scale, each
// tweened out and back on clock channel 1 and scaled by an envelope over the shake. It only adds
// the tweens' differences to the target, so other code may move the target meanwhile, and each
// impulse nets to zero. The impulses run on the owner's tween manager and its clock, else on the
// global manager and the process's clock; the offsets come from the owner's generator, else from
// the shared one. Game thread only.
//
// The owner writes the ranges, duration, frequency, envelope, target and endTime, and starts a
// shake with: endTime = channel 1's time + duration; stop(); update().
class TransformShaker {
public:
    Transform* target = nullptr;
    // Used in turn, one per impulse.
    TweenTask<Transform> tasks[2];
    // Impulse counter; its lowest bit picks the task of the current impulse.
    uint32_t step = 0;
    // Seconds of clock channel 1 at which the shake ends.
    double endTime = 0.0;
    // The current impulse's peak: its position and scale are used.
    Transform offset;
    // Per axis, the smallest and largest magnitude of a position offset (its sign is random).
    Vector3 positionMin{0, 0, 0};
    Vector3 positionMax{0, 0, 0};
    // Per axis, the smallest and largest scale offset, added to 1.
    Vector3 scaleMin{0, 0, 0};
    Vector3 scaleMax{0, 0, 0};
    // Seconds of one shake.
    float duration = 1.0f;
    // Impulses per second.
    float frequency = 10.0f;
    // Factor on every impulse by the shake's progress; the constant 1 by default.
    EasingCurve envelope = getEasingCurve("flatone");
    // Where the impulses run and what they draw from; null: the global ones. Set before a shake.
    TweenManager* tweens = nullptr;
    Random* random = nullptr;

    TransformShaker() = default;
    TransformShaker(const TransformShaker&) = delete;
    TransformShaker& operator=(const TransformShaker&) = delete;

    // Takes the running impulse's share back out of the target, unregisters both tasks and
    // restarts the impulse count. Nothing happens without a target.
    void stop();
    // Starts the next impulse while channel 1 is before endTime; the end of each impulse calls it.
    void update();

private:
    // Draws the offset of the next impulse, z first, then y, then x.
    void drawOffset(float env);
    float signedOffset(float min, float max, float env);
    float scaleOffset(float min, float max, float env);
    float drawUnit();
    float drawSigned();
    // Adds the task's last change of position and scale to the target.
    void applyChange(const TweenTask<Transform>& task);
};

} // namespace tq
