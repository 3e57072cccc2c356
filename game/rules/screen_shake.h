#pragma once

#include "engine/core/vector.h"

#include <string>

namespace tq {
class Transform;
class TweenManager;
} // namespace tq

// What the shake moves and how: the camera's transform, the tweens its impulses run on, the
// seconds of one shake, impulses a second and the envelope's easing curve ("shake" of the game
// configuration).
struct ShakeShape {
    tq::Transform* target = nullptr;
    tq::TweenManager* tweens = nullptr;
    float duration = 0;
    float frequency = 0;
    std::string decay;
};

// The match camera's shake: a jitter between a lower and an upper range per axis, enveloped by the
// configured decay over the configured duration, from now until the end time given (clock channel
// 1). The match keeps the ranges and kicks them; the match presentation implements the jitter with
// a generator of its own, so the rules' draws stay as they are. Headless it does nothing. Game
// thread only.
class ScreenShake {
public:
    virtual ~ScreenShake() = default;

    // The match's camera and the configuration's shape, given at every load.
    virtual void configure(const ShakeShape& /*shape*/) {}
    // Stops the running jitter (taking off the offset it last applied) and starts it again.
    virtual void restart(const tq::Vector3& lower, const tq::Vector3& upper, double endTime) = 0;
};

// A camera that does not shake.
class NullShake : public ScreenShake {
public:
    void restart(const tq::Vector3&, const tq::Vector3&, double) override {}
};
