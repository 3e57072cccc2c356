/*
 * Runs the standard match, in which each side's score is its tower's hit points and the match ends
 * when one reaches zero. Reading the mode stores two tower paths, bindMatch turns them into towers
 * owned by the players, start sets up the effects and sounds, and update then drives the clock,
 * scores, music and end. A successful bindMatch has to come before the rest, which uses the match
 * and its players unchecked. Derived modes replace single steps and reuse the helpers for boards,
 * shield and music.
 */
#include "game/rules/game_basic.h"

#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/core/game_clock.h"
#include "engine/scene/entity_interface.h"
#include "engine/scene/world_manager.h"
#include "game/rules/effect.h"
#include "game/rules/game_player.h"
#include "game/rules/match_world.h"
#include "game/rules/match_sounds.h"
#include "game/rules/match_context.h"
#include "game/rules/skill_keys.h"
#include "game/rules/tower.h"

#include <tinyxml2.h>

#include <memory>

TQ_REGISTER_RESOURCE(GameBasic, "GC01");

namespace {

constexpr const char* kTowerElements[2] = {"towerp1", "towerp2"};
// Seconds of the first music's fade, and of the end's.
constexpr float kIntroFade = 1.0f;
constexpr float kEndFade = 0.5f;
// The category of the global effects.
constexpr int32_t kGlobalEffectCategory = 100;

} // namespace

tq::ResourceState GameBasic::readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* /*manager*/) {
    // Counts from 0 to index the arrays, while players are numbered 1 and 2: index 0 is side 1.
    // Both towers are required, and an element without text counts as missing.
    for (int side = 0; side < 2; ++side) {
        const tinyxml2::XMLElement* tower = element->FirstChildElement(kTowerElements[side]);
        const char* text = tower ? tower->GetText() : nullptr;
        towerFiles[side] = text ? text : "";
        if (towerFiles[side].empty()) {
            tq::logLine("Game mode %s refused: no \"%s\"", getPath().c_str(), kTowerElements[side]);
            return tq::ResourceState::Refused;
        }
    }
    return tq::ResourceState::Loaded;
}

// Returns false at the first tower that cannot be read. If that is side 2's, side 1 has already
// been given its tower.
bool GameBasic::bindMatch(MatchContext& context) {
    context_ = &context;
    for (int side = 1; side <= 2; ++side) {
        const std::string& path = towerFiles[side - 1];
        tq::Resource* made =
            context.resources ? context.resources->createInstance(path, false, tq::ResourceOwnership::Caller) : nullptr;
        // Holds whatever was created, so that it is freed on the early return even when it is not
        // a tower.
        std::unique_ptr<tq::Resource> owned(made);
        Tower* tower = tq::resourceCast<Tower>(made);
        // A tower without a model reads as incomplete, which serves a match all the same.
        const bool readable = tower && (tower->state() == tq::ResourceState::Loaded ||
                                        tower->state() == tq::ResourceState::Incomplete);
        if (!readable) {
            tq::logLine("Game mode %s: no tower read from %s", getPath().c_str(), path.c_str());
            return false;
        }
        // Given up only after the checks, because the player's pointer takes over the same object
        // and two owners would delete it twice.
        owned.release();
        context.player(side)->setTower(std::unique_ptr<Tower>(tower));
    }
    return true;
}

void GameBasic::start(const std::vector<int32_t>& globalEffects) {
    context_->presentation().sounds().playUiSound(context_->state.night ? "AmbientNight" : "AmbientDay");
    // Stage 0 makes the next updateMusic fade in the intro; no music is started here.
    musicStage = 0;
    lightCampfires();
    castGlobalEffects(globalEffects);
    showBoard("TimeBoard", BoardShown::Hidden);
}

void GameBasic::lightCampfires() {
    for (int side = 1; side <= 2; ++side) {
        GamePlayer* player = context_->player(side);
        if (!player->campfire)
            continue;
        if (Effect* campfire = context_->world.spawnEffect(skill_keys::kCampfire, Variant::Basic))
            campfire->cast(player, player, nullptr, nullptr);
    }
}

// Global effects belong to nobody and target nothing: they change the rules for both sides.
void GameBasic::castGlobalEffects(const std::vector<int32_t>& indices) {
    for (int32_t index : indices) {
        if (index <= 0)
            continue;
        Effect* global = context_->world.spawnEffect(makeSkillKey(kGlobalEffectCategory, index), Variant::Basic);
        if (!global) {
            tq::logLine("Global effect %d has no class: the match goes without it", index);
            continue;
        }
        // With no owner and no target, the class of a global effect must not count on either being
        // set.
        global->cast(nullptr, nullptr, nullptr, nullptr);
    }
}

void GameBasic::castTowerShield(GamePlayer& player) {
    if (Effect* shield = context_->world.spawnEffect(skill_keys::kTowerShield, Variant::Basic))
        shield->cast(&player, &player, nullptr, nullptr);
}

void GameBasic::showBoard(std::string_view name, BoardShown shown) {
    // A match can run without a world, and then there is no board to switch.
    if (!context_->worldManager)
        return;
    std::vector<tq::BaseInterface*> found;
    context_->worldManager->findItems(tq::hashString(name), found);
    // If several items share the name, only the first one found is switched.
    auto* board = found.empty() ? nullptr : dynamic_cast<tq::EntityInterface*>(found.front());
    if (!board)
        return;
    // Just the visibility bit changes, so the board's other render flags survive.
    if (shown == BoardShown::Shown)
        board->renderFlags |= tq::RenderFlag::kVisible;
    else
        board->renderFlags &= ~tq::RenderFlag::kVisible;
}

void GameBasic::update() {
    MatchState& state = context_->state;
    state.matchTime += context_->matchChannel().delta;
    // The scores are refreshed before the music and the end test, which both read them. A side
    // without a tower scores 0 and so ends the match.
    for (int side = 1; side <= 2; ++side) {
        const Tower* tower = context_->player(side)->tower.get();
        state.score[static_cast<size_t>(side - 1)] = tower ? tower->hitpoints : 0;
    }
    updateMusic();
    if (state.score[0] > 0 && state.score[1] > 0)
        return;
    // Both towers may reach zero within the same update, and then neither counts as standing.
    finish(resultOfStanding(state.score[0] > 0, state.score[1] > 0));
}

void GameBasic::finish(MatchResult result) { playEndMusic(context_->match().endMatch(result)); }

void GameBasic::playEndMusic(MatchOutcome outcome) {
    // Any outcome other than a win gets the defeat music.
    crossFade(outcome == MatchOutcome::Win ? "BGMVictory" : "BGMDefeat", kEndFade);
}

// Ends nothing by itself: it empties the towers of the sides that did not win, and the base's next
// update finds them at zero. A result that names neither side as winner empties both.
void GameBasic::forceEnd(MatchResult result) {
    for (int side = 1; side <= 2; ++side) {
        Tower* tower = context_->player(side)->tower.get();
        if (tower && winnerOf(result) != side)
            tower->setHitpoints(0);
    }
}

void GameBasic::updateMusic() {
    const MatchState& state = context_->state;
    // Effects may take a tower's hit points as far as the largest int: summed wide.
    advanceMusic(static_cast<double>(state.score[0]) + state.score[1], towerMaximum(1) + towerMaximum(2));
}

// A missing tower adds nothing to the capacity, so the music thresholds shrink with it.
float GameBasic::towerMaximum(int side) const {
    const Tower* tower = context_->player(side)->tower.get();
    return tower ? static_cast<float>(tower->maxHitpoints) : 0.0f;
}

// The thresholds are truncated toward zero in single precision, as the scores are whole numbers.
void GameBasic::advanceMusic(double total, float capacity) {
    // Moves on by at most one stage a call and does not go back, so healing a tower does not bring
    // the calmer music back.
    const MatchState& state = context_->state;
    switch (musicStage) {
    case 0:
        crossFade("BGMIntro", kIntroFade);
        musicStage = 1;
        return;
    case 1:
        // With a capacity of 3001 and a mid of 0.5 the product 1500.5 becomes 1500: a total of
        // 1500 keeps the intro and 1499 changes the music. Without the cast 1500 would change it
        // too.
        if (total < static_cast<int64_t>(capacity * state.mid)) {
            crossFade("BGMMid", state.crossFadeMid);
            musicStage = 2;
        }
        return;
    case 2:
        if (total < static_cast<int64_t>(capacity * state.end)) {
            crossFade("BGMAction", state.crossFadeEnd);
            musicStage = 3;
        }
        return;
    // Stage 3 is final; a mode that sets it itself keeps the music it chose.
    default:
        return;
    }
}

void GameBasic::crossFade(std::string_view cue, float seconds) {
    context_->presentation().sounds().crossFadeMusic(cue, seconds);
}
