/*
 * Ties one match view to the life of a match: prepare loads the view and turns resizing on, begin
 * hooks the match's camera, markers and scenery into it, and end takes the markers and the scene
 * view out again. The callbacks handed to the view and the tweens hold references into the match,
 * so the match has to outlive them. A resize counts only between a prepare that loaded the view
 * and the next end, which shown_ records.
 */
#include "game/presentation/match_view_window.h"

#include "engine/scene/scene_view_manager.h"
#include "engine/scene/world_manager.h"
#include "engine/scene/world_zone.h"
#include "game/rules/game_area.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"

namespace {

// The streak adds both recent kill counters, so 3 and 2 are shown as 5.
BoardValues boardValuesOf(MatchContext& match) {
    const KillStreak& kills = match.world.kills;
    return {.blueScore = match.state.score[0],
            .redScore = match.state.score[1],
            .streak = static_cast<int64_t>(kills.recentKills[0] + kills.recentKills[1]),
            .streakThreshold = kills.entry,
            .matchTime = match.state.matchTime};
}

} // namespace

MatchViewWindow::MatchViewWindow(Settings settings, tq::SceneViewManager* sceneViews)
    : settings_(std::move(settings)), sceneViews_(sceneViews) {}

void MatchViewWindow::prepare(MatchContext& match) {
    match_ = &match;
    const MatchViewDef definition = settings_();
    // Returning here leaves the view unloaded, and it also keeps a height of 0 away from the
    // division in fitCamera.
    if (definition.windowWidth == 0 || definition.windowHeight == 0 || !definition.transformState ||
        !definition.resources)
        return;
    view_.load(definition);
    view_.setBoardSource([&match] { return boardValuesOf(match); });
    fitCamera(definition.windowWidth, definition.windowHeight);
    shown_ = true;
}

void MatchViewWindow::resize(int32_t width, int32_t height) {
    // resizeWindow turns down a side of 0, so a minimised window leaves the camera's aspect as it
    // was.
    if (!shown_ || !view_.resizeWindow(static_cast<uint32_t>(width), static_cast<uint32_t>(height)))
        return;
    fitCamera(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

// The camera keeps its width; its height follows the window's aspect.
void MatchViewWindow::fitCamera(uint32_t width, uint32_t height) {
    if (match_)
        match_->camera.setAspect(static_cast<float>(width) / static_cast<float>(height));
}

void MatchViewWindow::begin(MatchContext& match, std::array<bool, 2> localSides) {
    match_ = &match;
    view_.drawMarkerSide1 = localSides[0];
    view_.drawMarkerSide2 = localSides[1];
    // Each local side's marker follows the skill it selects, over the scene.
    for (int side = 1; side <= 2; ++side)
        view_.setMarkerPass(side, [&match, side] {
            // The player is looked up at every draw, and a side without one draws no marker.
            if (GamePlayer* player = match.player(side))
                player->updateTargetMarker();
        });
    view_.forgetSun();
    if (sceneViews_) {
        // Clearing first leaves the match camera as the only view, even when begin runs twice
        // without an end between.
        sceneViews_->clearViews();
        sceneViews_->addView(&match.camera);
    }
    finishScenery(match);
    openCamera(match);
}

// On channel 1, which pauses with the match.
void MatchViewWindow::openCamera(MatchContext& match) {
    if (!match.tweens)
        return;
    const float zoom = match.cameraSettings[3];
    const float y = match.cameraSettings[1];
    const tq::EasingCurve easing = tq::getEasingCurve("quadraticOut");
    tq::OrthoCamera& camera = match.camera;
    // With a board zoom of 8 this runs from 10 down to 8; with a board height of 5 the tween below
    // runs from 7 down to 5.
    tq::launchTween<float>(match.tweens, zoomTween_,
                           {.onUpdate = [&camera](const float& value, float) { camera.setZoom(value); },
                            .from = zoom * kOpeningZoom,
                            .to = zoom,
                            .duration = kOpeningSeconds,
                            .easing = easing,
                            .channel = 1});
    tq::launchTween<float>(match.tweens, riseTween_,
                           {.onUpdate =
                                [&camera](const float& value, float) {
                                    camera.position.y = value;
                                    // The position is written directly, not through a setter as
                                    // the zoom is, so the version has to be raised by hand.
                                    ++camera.version;
                                },
                            .from = y + kOpeningRise,
                            .to = y,
                            .duration = kOpeningSeconds,
                            .easing = easing,
                            .channel = 1});
}

// What the world's worker held back for want of a GL context is made here, on the game thread.
void MatchViewWindow::finishScenery(MatchContext& match) {
    if (!match.worldManager)
        return;
    for (tq::WorldZone* zone : match.worldManager->zones)
        if (auto* area = zone->content ? dynamic_cast<GameArea*>(zone->content) : nullptr)
            area->finishLoad();
}

void MatchViewWindow::end() {
    // Empty passes replace the lambdas that refer to the match. match_ stays set, but fitCamera is
    // reached only from prepare, which sets it anew, and from resize, which shown_ blocks.
    for (int side = 1; side <= 2; ++side)
        view_.setMarkerPass(side, {});
    if (sceneViews_)
        sceneViews_->clearViews();
    view_.forgetSun();
    shown_ = false;
}
