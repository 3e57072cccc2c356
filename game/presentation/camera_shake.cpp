/*
 * Drives one shaker: configure stops it and sets its shape, then restart sets the range and end
 * time and sets it going. Without a configured target, restart does nothing.
 */
#include "game/presentation/camera_shake.h"

CameraShake::CameraShake(uint32_t seed) : random_(seed) { shaker_.random = &random_; }

void CameraShake::configure(const ShakeShape& shape) {
    stop();
    shaker_.target = shape.target;
    shaker_.tweens = shape.tweens;
    shaker_.duration = shape.duration;
    shaker_.frequency = shape.frequency;
    // A shape that names no decay uses the "flatone" curve.
    shaker_.envelope = tq::getEasingCurve(shape.decay.empty() ? "flatone" : shape.decay);
}

void CameraShake::restart(const tq::Vector3& lower, const tq::Vector3& upper, double endTime) {
    if (!shaker_.target)
        return;
    shaker_.positionMin = lower;
    shaker_.positionMax = upper;
    shaker_.endTime = endTime;
    shaker_.stop();
    shaker_.update();
}

void CameraShake::stop() { shaker_.stop(); }
