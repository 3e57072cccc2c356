#pragma once

#include "engine/animation/tween_manager.h"
#include "engine/core/game_clock.h"

#include <gtest/gtest.h>

namespace tq::test {

// A tween manager of this thread published as the global one, over clock channels that the test
// sets by hand.
class DrivenTweens : public testing::Test {
protected:
    static constexpr double kFrame = 0.1;

    void SetUp() override {
        GameClock::instance().reset();
        TweenManager::global = &manager;
        setTime(0.0);
        manager.update();
    }
    void TearDown() override { TweenManager::global = nullptr; }

    // Every channel reads `seconds`.
    void setTime(double seconds) {
        now = seconds;
        for (ClockChannel& channel : GameClock::instance().channels) {
            channel.time.store(seconds);
            channel.timeF = static_cast<float>(seconds);
        }
    }
    void stepAt(double seconds) {
        setTime(seconds);
        manager.update();
    }
    // Steps frame after frame (frame k at k * frame seconds) up to and including `seconds`,
    // calling `each` after every step.
    template <class Each>
    void runTo(double seconds, Each&& each, double frame = kFrame) {
        for (long k = std::lround(now / frame) + 1; k * frame <= seconds + 1e-9; ++k) {
            stepAt(k * frame);
            each();
        }
    }
    void runTo(double seconds, double frame = kFrame) {
        runTo(seconds, [] {}, frame);
    }

    double now = 0.0;
    TweenManager manager;
};

} // namespace tq::test
