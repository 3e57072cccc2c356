#include "game/match/game_module.h"

#include "engine/core/game_clock.h"
#include "engine/input/raw_input_mouse_feed.h"
#include "engine/ui/ui_pointer.h"
#include "game/rules/board_lane.h"
#include "game/rules/elemental.h"
#include "game/rules/elemental_fx.h"
#include "game/rules/game_player.h"
#include "game/rules/lane_looks.h"
#include "game/rules/match_presentation.h"

// The match's feel and hold on the player: the camera's shake, the pause with its clocks and
// sounds, and the area the cursors keep to.

namespace {

// The clock channels a pause stops; with them the computer's, whose holds and late game would
// otherwise count the paused time.
constexpr uint32_t kPausedChannels[] = {7, 16, 0, 1, 2, MatchBrain::kClockChannel};
// The channel of the camera's moves and shakes.
constexpr uint32_t kCameraChannel = 1;
// A fight's shake grows only within a second of the previous kick.
constexpr double kFightQuiet = 1.0;
// Where a shake range starts, and what each kick adds to the lower range.
constexpr float kShakeFloor = 0.01f;
// Two local humans share a box in the middle of the window; one has it all but its edges.
constexpr int32_t kTwoPlayerBox = 100;
constexpr int32_t kCursorMargin = 5;
constexpr int32_t kCursorTopMargin = 20;

} // namespace

void GameModule::shakeOnAttack() { kickShake(kFightQuiet, combatShakePower); }

void GameModule::shakeOnTowerHit(double delay) {
    if (delay > 0) {
        shakeTimer_.restart(delay, MatchContext::kMatchChannel);
        return;
    }
    kickShake(2.0 * shakeDuration, attackShakePower);
}

void GameModule::kickShake(double quiet, const tq::Vector3& power) {
    const double now = context.matchTime();
    if (now - lastShakeTime > quiet) {
        shakeLower = {kShakeFloor, kShakeFloor, 0};
        shakeUpper = {kShakeFloor, kShakeFloor, 0};
    }
    lastShakeTime = now;
    if (shakeUpper.x < 1) {
        shakeUpper = shakeUpper + power;
        shakeLower.x += kShakeFloor;
        shakeLower.y += kShakeFloor;
    }
    context.presentation().shake().restart(shakeLower, shakeUpper, shakeDuration + context.clock.channelTime(kCameraChannel));
}

void GameModule::setPaused(bool value) {
    if (profile && profile->online)
        return;
    paused = value;
    for (uint32_t channel : kPausedChannels)
        context.clock.channels[channel].paused = value;
    setSoundsEnabled(!value);
    screens_->setPausePanelVisible(value);
    screens_->showEntry(!paused);
}

void GameModule::onPauseAction() {
    if (!inProgress || !profile)
        return;
    if (profile->online) {
        screens_->togglePausePanel();
        screens_->showEntry(false);
        return;
    }
    if (profile->difficultyShow != 0)
        setPaused(!paused);
}

void GameModule::setSoundsEnabled(bool value) {
    for (int side = 1; side <= 2; ++side) {
        for (const std::unique_ptr<Elemental>& unit : player(side)->units()) {
            unit->look().setSoundOn(value);
        }
    }
    for (BoardLane& lane : board.lanes) {
        lane.looks().mutePath(!value);
        lane.looks().muteFlag(!value);
    }
}

// On the game thread, which keeps the window's size: the loader task that loads the match must
// not read it.
void GameModule::takeWindowSize() {
    if (!windowSize)
        return;
    const tq::Vector2 size = windowSize();
    const auto width = static_cast<int32_t>(size.x), height = static_cast<int32_t>(size.y);
    if (width > 0 && height > 0) {
        windowWidth = width;
        windowHeight = height;
    }
}

void GameModule::layoutCursorArea() {
    bool twoLocal = profile != nullptr;
    if (profile) {
        for (const PlayerSetup& setup : profile->players)
            twoLocal = twoLocal && !setup.ai && !setup.remote;
    }
    if (twoLocal) {
        const int32_t left = windowWidth / 2 - kTwoPlayerBox / 2;
        const int32_t top = windowHeight / 2 - kTwoPlayerBox / 2;
        cursorArea = {left, top, left + kTwoPlayerBox, top + kTwoPlayerBox, false};
    } else {
        cursorArea = {kCursorMargin, -kCursorTopMargin, windowWidth - kCursorMargin, windowHeight, true};
    }
    applyCursorArea(twoLocal);
    for (int side = 1; side <= 2; ++side) {
        GamePlayer& each = *player(side);
        if (each.pointer && profile)
            each.pointer->enabled = !each.ai && !each.remote;
    }
    if (tq::UIPointer* first = player(1)->pointer)
        first->hardware = !twoLocal;
}

// The cursors stay in the area; two local humans each have their own mouse.
void GameModule::applyCursorArea(bool twoLocal) {
    if (!context.mouse)
        return;
    context.mouse->setClipRect({cursorArea.left, cursorArea.top, cursorArea.right, cursorArea.bottom});
    context.mouse->trapCursor = true;
    context.mouse->singleMouse = !twoLocal;
}
