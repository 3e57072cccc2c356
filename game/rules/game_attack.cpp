/*
 * Runs a match against the clock in which side 1's score is kept by an effect on side 2. Tower
 * hits raise that effect's total, healing messages lower it, and each update copies it into the
 * match state before taking the elapsed time off. Loading the towers, the music and the end of the
 * match come from GameBasic. The match has to be bound before start, which makes the counter that
 * the later calls look up.
 */
#include "game/rules/game_attack.h"

#include "engine/core/game_clock.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_type_registry.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"
#include "game/rules/match_sounds.h"
#include "game/rules/skill_keys.h"
#include "game/rules/tower.h"
#include "game/rules/tower_healing.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

TQ_REGISTER_RESOURCE(GameAttack, "GC03");

namespace {

// How far below zero the attacked tower may go: far enough that no match reaches it.
constexpr int32_t kAttackedTowerFloor = -999;
// A healing of side 2 has a side above this.
constexpr float kSideTwoAbove = 1.5f;

} // namespace

void EffectHitCounter::onStart() {
    total = 0;
    if (owner && owner->tower)
        owner->tower->floorHitpoints = kAttackedTowerFloor;
}

bool EffectHitCounter::onTowerHit(Elemental* unit) {
    if (!owner || !unit)
        return false;
    // The owner's effects are searched again at every hit, so counting stops while the protection
    // is listed and resumes once it is gone.
    const bool protectedSide = std::any_of(owner->effects().begin(), owner->effects().end(), [](const Effect* effect) {
        return effect && effect->key() == skill_keys::kProtection;
    });
    if (!protectedSide)
        total += unit->strength;
    return false;
}

tq::ResourceState GameAttack::readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) {
    const tinyxml2::XMLElement* time = element->FirstChildElement("time");
    const char* text = time ? time->GetText() : nullptr;
    double seconds = 0;
    // sscanf reads a leading number and ignores what follows, so "90 s" gives 90. It also accepts
    // "inf" and "nan", hence the separate test: neither could be counted down.
    if (!text || std::sscanf(text, "%lf", &seconds) != 1 || !std::isfinite(seconds)) {
        tq::logLine("Game mode %s refused: \"time\" is no number of seconds", getPath().c_str());
        return tq::ResourceState::Refused;
    }
    attackTime = seconds;
    return GameBasic::readXml(element, manager);
}

void GameAttack::start(const std::vector<int32_t>& globalEffects) {
    // Has to come first: the base sets musicStage back to 0 and hides the time board, and both are
    // overridden below.
    GameBasic::start(globalEffects);
    crossFade("BGMAction", context_->state.crossFadeEnd);
    // Stage 3 is the last one, so updateMusic leaves the action music playing instead of fading in
    // the intro.
    musicStage = 3;
    castTowerShield(*context_->player(1));
    auto counter = std::make_unique<EffectHitCounter>(*context_);
    counter->duration = -1;
    Effect* added = context_->world.addEffect(std::move(counter));
    // Read through the returned pointer, as the local one was moved from and is null by now.
    hitCounterSerial = added->serial;
    GamePlayer* attacked = context_->player(2);
    added->cast(attacked, attacked, nullptr, nullptr);
    context_->state.matchTime = attackTime;
    showBoard("TimeBoard", BoardShown::Shown);
    showBoard("RedBoard", BoardShown::Hidden);
    // The handler captures this, so the subscription must not outlive the mode.
    healingSubscription = context_->bus.subscribe(
        "TowerHealing", [this](const tq::Message& message) { return onTowerHealing(message); });
}

// The base's update is deliberately not called: it would count the time up, overwrite the scores
// with hit points and end the match on a fallen tower. The score is copied before the clock is
// tested, so strikes counted by then are in the final result.
void GameAttack::update() {
    MatchState& state = context_->state;
    if (const EffectHitCounter* counter = hitCounter())
        state.score[0] = counter->total;
    updateMusic();
    state.matchTime -= context_->matchChannel().delta;
    if (state.matchTime <= 0)
        finish(MatchResult::Side1Won);
}

EffectHitCounter* GameAttack::hitCounter() const {
    if (hitCounterSerial == 0 || !context_)
        return nullptr;
    return dynamic_cast<EffectHitCounter*>(context_->world.findEffect(hitCounterSerial));
}

// Whatever the fraction, a healing of the attacked tower costs the attacker one point.
bool GameAttack::onTowerHealing(const tq::Message& message) {
    const std::optional<TowerHealing> healing = readTowerHealing(message);
    EffectHitCounter* counter = hitCounter();
    // The side is compared with 1.5 rather than tested for equality, so 2 passes and 1 does not. A
    // total of 0 stays at 0.
    if (healing && counter && healing->side > kSideTwoAbove)
        counter->total = std::max(counter->total - 1, 0);
    return true;
}
