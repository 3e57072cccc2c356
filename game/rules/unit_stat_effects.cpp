/*
 * Changes units' stats while an effect covers them, lets a unit carry a flag, and hands out speed
 * effects on a lane. In EffectStatsMod the unit events lead to apply or revert: apply files
 * modifiers on the unit under the effect's serial and notes its running id in affectedIds, and
 * revert undoes only what is noted there. EffectFlagHold reuses apply for its carrier but leaves
 * the changes in place at the end. EffectSpeed changes no stat itself; it casts a separate effect
 * and remembers whom it served.
 */
#include "game/rules/unit_stat_effects.h"

#include "engine/core/assert.h"
#include "game/rules/board.h"
#include "game/rules/board_lane.h"
#include "game/rules/carried_flag.h"
#include "game/rules/cooldown.h"
#include "game/rules/effect_numbers.h"
#include "game/rules/elemental.h"
#include "game/rules/elemental_fx.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"
#include "game/rules/player_effects.h"
#include "game/rules/skill.h"
#include "game/rules/skill_keys.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using tinyxml2::XMLElement;

// The hit points of a higher-tier unit that died to be split.
constexpr int32_t kSplitHitPoints = -10;

BuffBarView* ownerBuffBar(const Effect& effect) { return effect.owner ? effect.owner->buffBar() : nullptr; }

// A dead unit whose running id lives on in a part (a split higher tier) or in a replacement.
bool livesOn(const Elemental& unit) {
    // A category 3 unit at exactly -10 hit points that is not special is splitting; at -9, or with
    // category 1, it is not.
    const bool splitting = unit.hitPoints == kSplitHitPoints && unit.category > 1 && !unit.special;
    return splitting || unit.noKillCredit;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// EffectStatsMod

tq::ResourceState EffectStatsMod::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    if (const XMLElement* properties = element->FirstChildElement("properties")) {
        readAddMult(properties->FirstChildElement("speedMod"), speedAdd, speedMult, *this);
        if (const XMLElement* capture = properties->FirstChildElement("captureMod")) {
            readAddMult(capture->FirstChildElement("time"), timeAdd, timeMult, *this);
            readAddMult(capture->FirstChildElement("strength"), strengthAdd, strengthMult, *this);
            readAddMult(capture->FirstChildElement("stagger"), staggerAdd, staggerMult, *this);
        }
        const XMLElement* cooldown = properties->FirstChildElement("cooldownSkillMod");
        readFiniteAttribute(cooldown, "base", cooldownBase, *this);
        readFiniteAttribute(cooldown, "extended", cooldownExtended, *this);
        readFiniteAttribute(cooldown, "uniqueBuffFactor", uniqueBuffFactor, *this);
        for (const XMLElement* skill = properties->FirstChildElement("cooldownSkill"); skill;
             skill = skill->NextSiblingElement("cooldownSkill")) {
            int id = 0;
            skill->QueryIntAttribute("id", &id);
            cooldownSkills.insert(id);
        }
    }
    return Effect::readXml(element, manager);
}

bool EffectStatsMod::appliesTo(const Elemental* unit) const {
    return Effect::appliesTo(unit) && !unit->buffinmune && !(unit->key() == skill_keys::kSnowball && kind == EffectSlotKind::Enchant);
}

bool EffectStatsMod::apply(Elemental* unit, StatAttach attach, StatRepeat repeat) {
    TQ_ASSERT(serial != 0);
    if (!appliesTo(unit))
        return false;
    // A repeated Once call, as when onOwnerGained runs onStart again, stops here, so a recorded
    // unit is not modified twice.
    if (affectedIds.contains(unit->runningId) && repeat == StatRepeat::Once)
        return false;
    // All four changes go under the same serial, which is all that revert passes on to take them
    // off together.
    unit->modifyMovement(serial, speedAdd, speedMult);
    unit->modifyCaptureStrength(serial, strengthAdd, strengthMult);
    unit->modifyCaptureTime(serial, timeAdd, timeMult);
    unit->modifyStagger(serial, staggerAdd, staggerMult);
    if (attach == StatAttach::Attach)
        attachUnit(unit, repeat == StatRepeat::Forced ? UnitAttach::Forced : UnitAttach::Filtered);
    affectedIds.insert(unit->runningId);
    return true;
}

bool EffectStatsMod::revert(Elemental* unit, StatDetach detach) {
    if (!affectedIds.contains(unit->runningId))
        return false;
    // A dead unit is neither undone nor detached here. Its record is kept only when livesOn,
    // because whatever carries on the running id must still be found in affectedIds to be reverted
    // later.
    if (unit->hitPoints <= 0) {
        if (!livesOn(*unit))
            affectedIds.erase(unit->runningId);
        return true;
    }
    unit->undoStatChanges(serial);
    // Erased before the detach: should that lead back here through onUnitDetached, the unit is no
    // longer recorded and the second call returns false.
    affectedIds.erase(unit->runningId);
    if (detach == StatDetach::Detach)
        detachUnit(unit, UnitDetach::AlsoFromUnit);
    return true;
}

void EffectStatsMod::onStart() {
    // Only the first source that fits is used: attached units, else the lane's, else the players'.
    // The first two lists are copied, so that changes to them during apply cannot upset the walk.
    if (!units().empty()) {
        for (Elemental* unit : std::vector<Elemental*>(units()))
            apply(unit, StatAttach::Leave, StatRepeat::Once);
    } else if (lane) {
        for (Elemental* unit : std::vector<Elemental*>(lane->units))
            apply(unit, StatAttach::Attach, StatRepeat::Once);
    } else {
        for (GamePlayer* player : players()) {
            for (const std::unique_ptr<Elemental>& unit : player->units())
                apply(unit.get(), StatAttach::Attach, StatRepeat::Once);
        }
    }
    showIcons();
}

void EffectStatsMod::onTick() {
    // The match clock starts from 0, so an end time of 0 has already been reached at whatever time
    // this runs.
    if (kind == EffectSlotKind::Instant && endTime < 0 && units().empty() && players().empty() && !lane)
        endTime = 0;
}

void EffectStatsMod::onEnd() {
    // A copy, because revert detaches units while the list is walked. From the lane's list, revert
    // passes over units this effect has not recorded.
    const std::vector<Elemental*> changed = units().empty() && lane ? lane->units : units();
    for (Elemental* unit : changed)
        revert(unit, StatDetach::Detach);
    hideIcons();
}

void EffectStatsMod::showIcons() {
    if (kind == EffectSlotKind::Buff || kind == EffectSlotKind::Enchant)
        iconOn(ownerBuffBar(*this), *this);
    else
        showIconToPlayers(*this);
}

void EffectStatsMod::hideIcons() {
    if (kind == EffectSlotKind::Enchant && owner) {
        iconOff(ownerBuffBar(*this), *this);
        owner->removeEffect(this, EffectDetach::TellEffect);
    } else if (kind != EffectSlotKind::Enchant) {
        hideIconFromPlayers(*this);
    }
}

bool EffectStatsMod::onUnitEnterLane(Elemental* unit) {
    if (kind != EffectSlotKind::Enchant)
        return false;
    if (affectedIds.contains(unit->runningId) && !appliesTo(unit))
        unit->removeEffectsWithKey(key());
    return apply(unit, StatAttach::Attach, StatRepeat::Once);
}

bool EffectStatsMod::onUnitLeaveLane(Elemental* unit) {
    return kind == EffectSlotKind::Enchant && revert(unit, StatDetach::Detach);
}

bool EffectStatsMod::onUnitDamaged(Elemental* unit, Elemental* /*killer*/) {
    revert(unit, StatDetach::Stay);
    return true;
}

bool EffectStatsMod::onUnitDetached(Elemental* unit) {
    revert(unit, StatDetach::Stay);
    return true;
}

bool EffectStatsMod::onUnitSpawned(Elemental* unit) { return apply(unit, StatAttach::Attach, StatRepeat::Once); }

// The clone shares its source's running id, so a Once call would find it recorded and leave the
// clone unchanged.
bool EffectStatsMod::onUnitCloned(Elemental* clone) { return apply(clone, StatAttach::Attach, StatRepeat::Forced); }

// A restart whose time is no finite number (factors out of all proportion) leaves the cooldown
// running as it was.
bool EffectStatsMod::onOwnerSkillCast(Skill* skill) {
    if (!cooldownSkills.contains(skill->key()) || !owner || !skill->cooldown)
        return true;
    Cooldown& cooldown = *skill->cooldown;
    const double lanes = context.board.uniqueLaneBuffs[static_cast<size_t>(owner->side - 1)];
    const double remaining = std::max(cooldown.endTime - context.matchTime(), 0.0);
    // With uniqueBuffFactor 0.5, cooldownExtended 0.1, cooldownBase 0.2, three distinct lane buffs
    // and 10 left, the cut is 0.5 * 0.1 * 2 + 0.2 = 0.3, so 7 remain. With one buff only the base
    // cut counts.
    const double time = remaining * (1 - (uniqueBuffFactor * cooldownExtended * (lanes - 1) + cooldownBase));
    if (!std::isfinite(time))
        return true;
    cooldown.reset();
    cooldown.start(time);
    return true;
}

// ---------------------------------------------------------------------------------------------
// EffectFlagHold

bool EffectFlagHold::appliesTo(const Elemental* unit) const {
    if (!owner || !unit || !unit->owner)
        return false;
    const bool friendly = unit->owner->side == owner->side;
    if (!unit->isClone && !(friendly ? targets.friendly : targets.enemy))
        return false;
    const bool elementPasses = unit->hasAnyElement(targets.air, targets.water, targets.fire, targets.earth,
                                                   targets.weak, targets.strong);
    if (!elementPasses)
        return false;
    // Height matters only when exactly one flag is set: ground alone refuses units off the ground,
    // aerial alone refuses grounded ones, and both or neither let either height pass.
    if (targets.ground != targets.aerial && unit->isGrounded() != targets.ground)
        return false;
    return unit->key() != skill_keys::kTornado && unit->state != ElementalState::Frozen;
}

bool EffectFlagHold::grab(Elemental* unit) {
    // Nothing in this class sets carrierId back to 0, so the first unit accepted stays the only
    // carrier this effect ever has.
    if (!unit || !flag || !appliesTo(unit) || carrierId != 0)
        return false;
    carrierId = unit->runningId;
    flag->carrier = carrierId;
    flag->dead = false;
    unit->turnAround();
    unit->kill = false;
    unit->weak = 1;
    unit->strong = 0;
    apply(unit, StatAttach::Leave, StatRepeat::Forced);
    unit->ghostLook = false;
    unit->look().setFade(false);
    return true;
}

void EffectFlagHold::onStart() {
    for (Elemental* unit : std::vector<Elemental*>(units()))
        grab(unit);
}

void EffectFlagHold::onTick() {
    if (flag && !units().empty())
        flag->followCarrier(units().front()->transform.position.x);
}

bool EffectFlagHold::onUnitHit(Elemental* unit, Elemental* /*attacker*/) {
    // A value of -10 becomes 0: still dead for the test in onUnitDamaged, but no longer the exact
    // number livesOn takes for a split.
    unit->hitPoints = std::max(unit->hitPoints, 0);
    return true;
}

bool EffectFlagHold::onUnitDamaged(Elemental* unit, Elemental* killer) {
    // The base handler is not called, so a carrier that survives a hit keeps its stat changes. On
    // death the flag is dropped before it is handed to the killer.
    if (flag && !unit->noKillCredit && unit->hitPoints <= 0) {
        flag->drop(carrierId, unit, FlagLanding::OnGround);
        if (killer)
            flag->handTo(*killer);
        endNow();
    }
    return true;
}

bool EffectFlagHold::onUnitCloned(Elemental* clone) {
    if (!flag)
        return false;
    flag->drop(carrierId, nullptr, FlagLanding::Handed);
    flag->handTo(*clone);
    // Lets go of the flag now with the clone: grab, onTick and onUnitDamaged test this pointer and
    // leave the flag alone from here on.
    flag = nullptr;
    return false;
}

// The goal takes the effect off the carrier that delivers: the effect ends with its carrier's
// detachment, so no effect of a delivered flag stays with the side.
bool EffectFlagHold::onUnitDetached(Elemental* unit) {
    if (carrierId != 0 && unit->runningId == carrierId)
        endNow();
    return true;
}

void EffectFlagHold::endNow() { endTime = context.matchTime(); }

// ---------------------------------------------------------------------------------------------
// EffectSpeed

void EffectSpeed::onStart() { iconOn(ownerBuffBar(*this), *this); }

void EffectSpeed::onEnd() { iconOff(ownerBuffBar(*this), *this); }

void EffectSpeed::onOwnerLost(GamePlayer* /*previous*/) {
    // Must come before owner is cleared, since ownerBuffBar finds the bar through owner.
    iconOff(ownerBuffBar(*this), *this);
    owner = nullptr;
}

void EffectSpeed::onOwnerGained() { iconOn(ownerBuffBar(*this), *this); }

bool EffectSpeed::onUnitEnterLane(Elemental* unit) {
    if (kind != EffectSlotKind::Enchant || !appliesTo(unit))
        return false;
    // Once unit 7 is served, neither it nor a unit whose parentRunningId is 7 gets another speed
    // effect, even on entering again.
    if (grantedIds.contains(unit->runningId) || grantedIds.contains(unit->parentRunningId))
        return false;
    return grantSpeed(unit);
}

bool EffectSpeed::grantSpeed(Elemental* unit) {
    if (Effect* speed = context.world.spawnEffect(skill_keys::kHaste, upgraded ? Variant::Upgraded : Variant::Basic))
        speed->cast(owner, nullptr, nullptr, unit);
    // Recorded even when spawnEffect returned null, so a unit gets one attempt. A change of owner
    // does not empty the set, so units already served stay served.
    grantedIds.insert(unit->runningId);
    return true;
}
