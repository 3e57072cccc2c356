#pragma once

#include "engine/core/vector.h"

// The match camera's shake: a jitter between a lower and an upper range per axis, enveloped by the
// configured decay over the configured duration, from now until the end time given (clock channel
// 1). The match keeps the ranges and kicks them; the match presentation implements the jitter with
// a generator of its own, so the rules' draws stay as they are. Headless it does nothing. Game
// thread only.
class ScreenShake {
public:
    virtual ~ScreenShake() = default;

    // Stops the running jitter (taking off the offset it last applied) and starts it again.
    virtual void restart(const tq::Vector3& lower, const tq::Vector3& upper, double endTime) = 0;
};

// A camera that does not shake.
class NullShake : public ScreenShake {
public:
    void restart(const tq::Vector3&, const tq::Vector3&, double) override {}
};
