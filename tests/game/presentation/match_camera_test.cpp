#include "game/presentation/camera_shake.h"
#include "game/presentation/match_view_window.h"

#include "engine/animation/tween_manager.h"
#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "engine/scene/scene_view_manager.h"
#include "game/rules/match_context.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A match context on a driven clock with tweens of its own.
class MatchCameraTest : public ::testing::Test {
protected:
    void advance(double seconds) {
        ticks += static_cast<int64_t>(seconds * 1e9);
        clock.tick();
        tweens.update();
    }

    int64_t ticks = 0;
    tq::GameClock clock{{[this] { return ticks; }, 1'000'000'000}};
    tq::MessageBus bus{clock};
    tq::TweenManager tweens{clock};
    MatchContext match{{.clock = clock, .bus = bus, .tweens = &tweens}};
};

// From 1.25 times the board's zoom and 2 above its height, to the board's over 3 s, easing out.
TEST_F(MatchCameraTest, OpeningMoveComesDownToTheBoardsCamera) {
    tq::SceneViewManager sceneViews;
    MatchViewWindow window([] { return MatchViewDef{}; }, &sceneViews);
    match.cameraSettings = {0, 1, 0, 2};
    clock.tick();
    window.begin(match, {true, true});
    advance(0);
    EXPECT_FLOAT_EQ(match.camera.zoom(), 2.5f);
    EXPECT_FLOAT_EQ(match.camera.position.y, 3.0f);
    advance(1.5);
    // quadraticOut at half-time has gone three quarters of the way.
    EXPECT_NEAR(match.camera.zoom(), 2.125f, 1e-4f);
    EXPECT_NEAR(match.camera.position.y, 1.5f, 1e-4f);
    // The move runs on channel 1: a pause holds it.
    clock.channels[1].paused = true;
    advance(5);
    EXPECT_NEAR(match.camera.zoom(), 2.125f, 1e-4f);
    clock.channels[1].paused = false;
    advance(1.5);
    EXPECT_FLOAT_EQ(match.camera.zoom(), 2.0f);
    EXPECT_FLOAT_EQ(match.camera.position.y, 1.0f);
}

// A fight's shake jitters the camera within the upper range and puts it back when it ends.
TEST_F(MatchCameraTest, ShakeStaysInItsRangeAndPutsTheCameraBack) {
    CameraShake shake(7);
    match.camera.moveTo({1, 2, 0});
    shake.configure({.target = &match.camera, .tweens = &tweens, .duration = 0.5f, .frequency = 20, .decay = "linear"});
    clock.tick();
    shake.restart({0.05f, 0.05f, 0}, {0.3f, 0.3f, 0}, clock.channelTime(1) + 0.5);
    bool moved = false;
    for (int frame = 0; frame < 60; ++frame) {
        advance(1.0 / 60);
        const tq::Vector3 at = match.camera.position;
        EXPECT_LE(std::abs(at.x - 1), 0.3f + 1e-4f) << frame;
        EXPECT_LE(std::abs(at.y - 2), 0.3f + 1e-4f) << frame;
        EXPECT_FLOAT_EQ(at.z, 0) << frame;
        moved = moved || std::abs(at.x - 1) > 1e-3f;
    }
    EXPECT_TRUE(moved);
    EXPECT_NEAR(match.camera.position.x, 1, 1e-4f);
    EXPECT_NEAR(match.camera.position.y, 2, 1e-4f);

    // Stopped mid-shake (an unload), the camera is back at once and no longer moves.
    shake.restart({0.05f, 0.05f, 0}, {0.3f, 0.3f, 0}, clock.channelTime(1) + 0.5);
    advance(1.0 / 60);
    advance(1.0 / 60);
    shake.configure({});
    EXPECT_NEAR(match.camera.position.x, 1, 1e-4f);
    advance(0.1);
    EXPECT_NEAR(match.camera.position.x, 1, 1e-4f);
}

} // namespace
