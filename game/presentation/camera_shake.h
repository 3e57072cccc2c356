#pragma once

#include "engine/animation/transform_shaker.h"
#include "engine/core/random.h"
#include "game/rules/screen_shake.h"

#include <cstdint>

// The match camera's shake: a TransformShaker on the camera's transform, drawing its impulses
// from a generator of its own, so the match's draws stay as a headless match makes them. Each
// restart takes the running impulse's offset back out of the camera and starts again with the
// ranges given; the last impulse returns the camera where it stood. Game thread only.
class CameraShake : public ScreenShake {
public:
    explicit CameraShake(uint32_t seed);

    // Stops a running shake on the previous target first; an empty shape leaves the camera alone.
    void configure(const ShakeShape& shape) override;
    void restart(const tq::Vector3& lower, const tq::Vector3& upper, double endTime) override;
    // The running shake stops and the camera is back where it stood.
    void stop();

    const tq::TransformShaker& shaker() const { return shaker_; }

private:
    tq::Random random_;
    tq::TransformShaker shaker_;
};
