/*
 * Kills units by skill in three ways. EffectDeath gathers its targets at the start and strikes
 * them there or, when delayed, at its end; EffectDeathDelayed picks its targets off one at a time,
 * casting a separate strike on each; EffectBlackMagic strips effects from both sides and then
 * casts a delayed EffectDeath on the listed kinds. The two death effects remember targets by
 * running id and look each up again when its turn comes, so a unit lost in between is passed over.
 * The spawn, clone and detach hooks keep EffectDeath's list current while it runs.
 */
#include "game/rules/death_effects.h"

#include "game/player/achievements_control.h"
#include "game/rules/board.h"
#include "game/rules/board_lane.h"
#include "game/rules/combat.h"
#include "game/rules/effect_support.h"
#include "game/rules/elemental.h"
#include "game/rules/factory_registries.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"
#include "game/rules/player_effects.h"
#include "game/rules/skill_keys.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace {

using tinyxml2::XMLElement;

// The deaths whose upgraded form shields the owner's tier-1 units instead.
constexpr std::array<SkillKey, 3> kRescuingKeys = {301, 302, 307};
constexpr int32_t kMeteorKillsForAchievement = 15;
constexpr uint32_t kMeteoriteKillsAchievement = 13;
constexpr size_t kStormUnitsForAchievement = 6;
constexpr uint32_t kStormKillsAchievement = 14;

Variant variantOf(const Effect& effect) { return effect.upgraded ? Variant::Upgraded : Variant::Basic; }

void unlockFor(const MatchContext& context, const GamePlayer* owner, uint32_t achievement) {
    if (context.achievements && owner && owner->countsForAchievements())
        context.achievements->unlock(achievement);
}

// Copies the pointers out, so a caller can kill or convert units while walking the copy. A null
// side gives an empty list.
std::vector<Elemental*> unitsOf(const GamePlayer* side) {
    std::vector<Elemental*> list;
    if (side) {
        list.reserve(side->units().size());
        for (const std::unique_ptr<Elemental>& unit : side->units())
            list.push_back(unit.get());
    }
    return list;
}

} // namespace

Effect* castOnOneUnit(MatchContext& context, std::unique_ptr<Effect> effect, GamePlayer* caster, Elemental& unit) {
    // The owner has to be set before the question, as appliesTo compares sides through it. A
    // refused effect is destroyed on return; an accepted one belongs to the world, and the result
    // is a plain pointer to it.
    effect->owner = caster;
    if (!effect->appliesTo(&unit))
        return nullptr;
    Effect* added = context.world.addEffect(std::move(effect));
    added->cast(caster, nullptr, nullptr, &unit);
    return added;
}

// ---------------------------------------------------------------------------------------------
// EffectDeath

EffectDeath::EffectDeath(MatchContext& context, int32_t category, int32_t index, Variant variant)
    : Effect(context, category, index, variant) {
    targets.weak = true;
    targets.strong = true;
}

EffectDeath::EffectDeath(MatchContext& context, int32_t category, int32_t index, Variant variant, DeathSplit splitting)
    : EffectDeath(context, category, index, variant) {
    split = splitting == DeathSplit::Split;
    delay = true;
}

tq::ResourceState EffectDeath::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    const XMLElement* properties = element->FirstChildElement("properties");
    if (const XMLElement* death = properties ? properties->FirstChildElement("death") : nullptr) {
        // tinyxml2 leaves the variable untouched when the attribute is missing, so the values set
        // by the constructors stand as defaults.
        death->QueryBoolAttribute("split", &split);
        death->QueryBoolAttribute("delay", &delay);
        death->QueryBoolAttribute("bypassInmune", &bypassInmune);
        death->QueryBoolAttribute("debuff", &debuff);
        readFiniteAttribute(death, "debuffMult", debuffMult, getPath());
        readFiniteAttribute(death, "costIncrease", costIncrease, getPath());
    }
    return Effect::readXml(element, manager);
}

// An upgraded 301, 302 or 307 spares the owner's tier-1 units that beat its target element.
bool EffectDeath::rescues(const Elemental& unit) const {
    if (!upgraded || !owner || !unit.owner || unit.owner->side != owner->side || unit.category != 1)
        return false;
    if (std::find(kRescuingKeys.begin(), kRescuingKeys.end(), key()) == kRescuingKeys.end())
        return false;
    // Spared are the units whose element beats the targeted one: a death aimed at fire spares
    // tier-1 water units, one aimed at earth spares fire, one aimed at water spares earth.
    return (targets.fire && unit.water > 0) || (targets.earth && unit.fire > 0) || (targets.water && unit.earth > 0);
}

bool EffectDeath::appliesTo(const Elemental* unit) const {
    if (!unit)
        return false;
    // A unit to be rescued counts as a target although it will not die: castOnOneUnit would
    // otherwise drop the effect, and the unit would get no shield.
    if (upgraded && rescues(*unit))
        return true;
    if (!owner || !unit->owner)
        return false;
    const bool friendly = unit->owner->side == owner->side;
    // A clone passes the side test whichever side it stands on; the immunity, element and height
    // tests still hold for it.
    const bool sidePasses = (friendly ? targets.friendly : targets.enemy) || unit->isClone;
    if (!sidePasses || (unit->skillinmune && !bypassInmune))
        return false;
    return passesElementsAndHeight(*unit);
}

// Strikes one unit and answers whether it counts as killed by this effect. Null, rescued and unfit
// units give false; a unit struck before gives true without a second hit, so the count made in
// onEnd still includes it.
bool EffectDeath::kill(Elemental* unit) {
    if (!unit)
        return false;
    if (upgraded && rescues(*unit)) {
        shield(*unit);
        return false;
    }
    if (!appliesTo(unit))
        return false;
    // The id goes in before the damage, so a clone made while that damage runs is turned away by
    // onUnitCloned through its parent's id.
    if (!killedIds.insert(unit->runningId))
        return true;
    const bool noKillCredit = split && unit->category > 1 && !unit->special;
    unit->takeDamage({.split = split, .oneOnly = true, .noKillCredit = noKillCredit, .killer = nullptr});
    if (kind == EffectSlotKind::Instant)
        context.match().shakeOnAttack();
    countKill(*unit);
    return true;
}

void EffectDeath::shield(Elemental& unit) {
    Effect* made = context.world.spawnEffect(skill_keys::kStrikeShield, variantOf(*this));
    if (made)
        made->cast(owner, nullptr, nullptr, &unit);
}

// An enemy of tier 1 or a special one counts only for a death on a lane; a higher tier counts
// unless it splits.
void EffectDeath::countKill(const Elemental& unit) {
    if (unit.owner == owner || unit.hitPoints > 0)
        return;
    // A tier-1 enemy killed while lane is null adds nothing. A tier-2 enemy that is not special
    // adds one, with or without a lane, as long as this death does not split.
    const bool whole = unit.category <= 1 || unit.special;
    if (whole ? lane != nullptr : !split)
        ++countedKills;
}

void EffectDeath::onStart() {
    // Targets are collected before the meteor gets its lane: with lane already set, collectTargets
    // would take just that lane's units instead of the sides'. The lane set afterwards lets
    // countKill count tier-1 enemies.
    collectTargets();
    if (key() == skill_keys::kMeteor) {
        aimAtMiddleLane();
        context.match().noteSkillEffect(skill_keys::kMeteor);
    }
    if (delay)
        return;
    // The member is emptied first and the loop walks the old list, so hooks that add or remove ids
    // during a kill do not disturb the walk.
    for (uint64_t id : std::exchange(pendingIds, {}))
        kill(unitById(context, id));
}

void EffectDeath::collectTargets() {
    // The narrowest target wins: units attached to the effect, then the lane it was cast on, and
    // only without either the whole sides named by targets.
    if (!units().empty()) {
        for (const Elemental* unit : units())
            pendingIds.push_back(unit->runningId);
        return;
    }
    if (lane) {
        for (const Elemental* unit : lane->units)
            pendingIds.push_back(unit->runningId);
        showIcon(owner, IconBar::Buffs, *this);
        return;
    }
    if (!owner)
        return;
    if (targets.friendly) {
        collectSide(owner);
        // Attached players make onEnd collect again. An instant death does not attach its owner,
        // while the opponent below is attached whatever the kind.
        if (kind != EffectSlotKind::Instant)
            attachPlayer(owner);
    }
    if (targets.enemy) {
        GamePlayer* opponent = otherSide(context, owner);
        collectSide(opponent);
        attachPlayer(opponent);
    }
}

void EffectDeath::collectSide(const GamePlayer* side) {
    if (!side)
        return;
    for (const std::unique_ptr<Elemental>& unit : side->units())
        pendingIds.push_back(unit->runningId);
}

// The middle lane as the owner sees it, its slots left alone: of an even count, the nearer of the
// two middle lanes.
void EffectDeath::aimAtMiddleLane() {
    if (!owner || context.board.lanes.empty())
        return;
    const size_t count = context.board.lanes.size();
    // With 5 lanes both sides get index 2. With 4 lanes side 1 gets index 1 and the other side
    // index 2.
    const size_t middle = count % 2 == 1 || owner->side != 1 ? count / 2 : count / 2 - 1;
    lane = &context.board.lanes[middle];
}

void EffectDeath::onEnd() {
    // For attached players the list is rebuilt from the units they have now, so units that arrived
    // after the start are struck and those gone since are left out.
    if (!players().empty()) {
        pendingIds.clear();
        for (const GamePlayer* player : players())
            collectSide(player);
    }
    int32_t kills = 0;
    // Each id is taken off before its kill, and the loop asks the list itself whether to go on,
    // because the hooks called during a kill may shorten or extend it.
    while (!pendingIds.empty()) {
        const uint64_t id = pendingIds.back();
        pendingIds.pop_back();
        kills += kill(unitById(context, id)) ? 1 : 0;
    }
    if (!owner)
        return;
    if (!players().empty())
        hideIcon(owner, IconBar::Buffs, *this);
    if (debuff && context.isPlaying())
        castPenalty(kills);
    pendingIds.clear();
    // The cost follows countedKills, which leaves out the owner's own units and whatever countKill
    // rejects, not the local kills: 4 counted at 0.5 passes 2 to setSkillCosts.
    if (costIncrease > 0)
        setSkillCosts(owner, key(), static_cast<float>(countedKills) * costIncrease);
    if (key() == skill_keys::kMeteor)
        endMeteor(kills);
}

// The opponent's own income effect, its four amounts scaled by the kills.
void EffectDeath::castPenalty(int32_t kills) {
    Effect* made = context.world.spawnEffect(skill_keys::kDeathPenalty, variantOf(*this));
    if (!made)
        return;
    // Three kills at a debuffMult of 0.5 multiply each amount by 1.5, and no kills bring them to
    // 0. A spawned effect of another type is cast unscaled.
    if (auto* penalty = dynamic_cast<EffectResourceMod*>(made)) {
        const float scale = static_cast<float>(kills) * debuffMult;
        for (float* amount : {&penalty->air, &penalty->water, &penalty->fire, &penalty->earth})
            *amount *= scale;
    }
    GamePlayer* opponent = otherSide(context, owner);
    made->cast(opponent, opponent, nullptr, nullptr);
}

void EffectDeath::endMeteor(int32_t kills) {
    context.match().clearSkillEffectMark(skill_keys::kMeteor);
    // Compares the kills of this ending, own units included, and not countedKills.
    if (kills >= kMeteorKillsForAchievement)
        unlockFor(context, owner, kMeteoriteKillsAchievement);
}

bool EffectDeath::onUnitEnterLane(Elemental* unit) {
    if (kind != EffectSlotKind::Enchant || !unit)
        return false;
    if (delay)
        pendingIds.push_back(unit->runningId);
    else
        kill(unit);
    return true;
}

// Takes in every new unit without a test when delayed; kill asks appliesTo when the time comes.
bool EffectDeath::onUnitSpawned(Elemental* unit) {
    if (!unit)
        return false;
    if (delay)
        pendingIds.push_back(unit->runningId);
    else
        kill(unit);
    return true;
}

bool EffectDeath::onUnitCloned(Elemental* clone) {
    // A clone of a unit already struck is let off, or a unit that splits on death would lose its
    // offspring to the same effect.
    if (!clone || killedIds.contains(clone->runningId) || killedIds.contains(clone->parentRunningId))
        return false;
    if (!delay) {
        kill(clone);
        return true;
    }
    // Tested at once, unlike in onUnitSpawned, because the clone is also attached below and an
    // unfit one should not be.
    if (!appliesTo(clone))
        return false;
    pendingIds.push_back(clone->runningId);
    attachUnit(clone, UnitAttach::Filtered);
    return true;
}

bool EffectDeath::onUnitDetached(Elemental* unit) {
    // Order does not matter here, so the last id fills the gap and the list shrinks by one without
    // shifting the rest. An id that is not listed changes nothing.
    const auto at = std::find(pendingIds.begin(), pendingIds.end(), unit->runningId);
    if (at != pendingIds.end()) {
        *at = pendingIds.back();
        pendingIds.pop_back();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// EffectDeathDelayed

EffectDeathDelayed::EffectDeathDelayed(MatchContext& context, int32_t category, int32_t index, Variant variant)
    : Effect(context, category, index, variant) {
    targets.weak = true;
    targets.strong = true;
}

tq::ResourceState EffectDeathDelayed::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    const XMLElement* properties = element->FirstChildElement("properties");
    if (const XMLElement* lightning = properties ? properties->FirstChildElement("lightning") : nullptr) {
        readFiniteAttribute(lightning, "cooldown", cooldown, getPath());
        readFiniteAttribute(lightning, "costIncrease", costIncrease, getPath());
    }
    return Effect::readXml(element, manager);
}

void EffectDeathDelayed::onStart() {
    if (units().empty())
        return;
    // The strikes decide the length: this replaces the defined duration, and onTick sets endTime
    // itself with the last id. Without units the defined duration stays.
    duration = -1;
    pendingIds.clear();
    for (const Elemental* unit : units())
        pendingIds.push_back(unit->runningId);
    setSkillCosts(owner, key(), static_cast<float>(units().size()) * costIncrease);
    // Goes by the number of units targeted at the start, whether or not the strikes kill them
    // later.
    if (pendingIds.size() >= kStormUnitsForAchievement)
        unlockFor(context, owner, kStormKillsAchievement);
}

void EffectDeathDelayed::onTick() {
    if (pendingIds.empty())
        return;
    const auto now = static_cast<float>(context.matchTime());
    if (now < nextStrike)
        return;
    const size_t count = pendingIds.size();
    // Scales the random share up and wraps it into range: 4 units and a draw of 0.3125 give 125,
    // and 125 % 4 picks index 1. The remainder keeps the index valid even for a draw of 1.
    const auto pick = static_cast<size_t>(static_cast<float>(count) * context.random.unit() * 100.0f) % count;
    // Moved to the back so the pop_back below removes the chosen id in one step.
    std::swap(pendingIds[pick], pendingIds.back());
    if (Elemental* unit = unitById(context, pendingIds.back())) {
        if (std::unique_ptr<Effect> strike = createEffect(context, skill_keys::kLightningStrike, variantOf(*this))) {
            strike->loadForSkill(context.resources, EffectVisual::Keep);
            castOnOneUnit(context, std::move(strike), owner, *unit);
        }
    }
    // The wait starts and the id is spent even if the unit was gone or the strike did not apply.
    // Six targets at a cooldown of 0.5 need at least 2.5 seconds from first to last strike.
    nextStrike = now + cooldown;
    pendingIds.pop_back();
    if (pendingIds.empty())
        endTime = now;
}

// ---------------------------------------------------------------------------------------------
// EffectBlackMagic

tq::ResourceState EffectBlackMagic::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    const tq::ResourceState state = Effect::readXml(element, manager);
    if (const XMLElement* properties = element->FirstChildElement("properties"))
        readOwn(properties);
    return state;
}

void EffectBlackMagic::readOwn(const XMLElement* properties) {
    if (const XMLElement* sentence = properties->FirstChildElement("sentence")) {
        sentence->QueryBoolAttribute("split", &sentenceSplit);
        readFiniteAttribute(sentence, "delay", sentenceDelay, getPath());
    }
    // Cleared so that reading the definition again replaces the lists instead of doubling them.
    friendCleanse.clear();
    enemyCleanse.clear();
    for (const XMLElement* cleanse = properties->FirstChildElement("cleanse"); cleanse;
         cleanse = cleanse->NextSiblingElement("cleanse")) {
        const int32_t id = cleanse->IntAttribute("id", 0);
        const char* target = cleanse->Attribute("target");
        const std::string_view side = target ? target : "";
        // Entries with a missing or different target are dropped; a missing id is read as 0.
        if (side == "friendly" || side == "friend")
            friendCleanse.push_back(id);
        else if (side == "enemy")
            enemyCleanse.push_back(id);
    }
    killKinds.clear();
    for (const XMLElement* kill = properties->FirstChildElement("kill"); kill; kill = kill->NextSiblingElement("kill"))
        killKinds.push_back(kill->IntAttribute("id", 0));
}

void EffectBlackMagic::cleanseUnit(Elemental& unit) {
    for (SkillKey each : unit.owner == owner ? friendCleanse : enemyCleanse)
        unit.removeEffectsWithKey(each);
}

// Deaths and conversions take units out of the lists walked, so each walk is over the units as
// they were.
void EffectBlackMagic::onStart() {
    if (!owner)
        return;
    GamePlayer* opponent = otherSide(context, owner);
    // Taken before the cleansing, so this copy names the units the opponent had at the start, and
    // both later walks over it see the same ones.
    const std::vector<Elemental*> theirs = unitsOf(opponent);
    for (Elemental* unit : unitsOf(owner))
        cleanseUnit(*unit);
    for (Elemental* unit : theirs)
        cleanseUnit(*unit);
    endTornadosAndReturnClones(theirs);
    cleansePlayers(opponent);
    // A fresh copy is needed here: the step above may have ended tornados and sent converted units
    // to the other side, so the first copy no longer matches the opponent's units.
    for (Elemental* unit : unitsOf(opponent)) {
        // The immunity effect spares a unit outright. The skillinmune flag alone does not, as doom
        // sets bypassInmune.
        if (unit->countEffectsWithKey(skill_keys::kImmunity) > 0)
            continue;
        for (SkillKey doomed : killKinds) {
            if (doomed == unit->key())
                doom(*unit);
        }
    }
}

// A tornado ends without a killer; a converted unit goes back to the other side as its own, its
// running id kept, and the copy it was ends.
void EffectBlackMagic::endTornadosAndReturnClones(const std::vector<Elemental*>& theirs) {
    for (Elemental* unit : theirs) {
        // A tornado is ended even if it is a clone, and the continue keeps it from being converted
        // as well.
        if (unit->key() == skill_keys::kTornado && unit->hitPoints > 0) {
            context.world.kill(*unit, {});
            continue;
        }
        if (unit->isClone)
            unit->clone(otherSide(context, unit->owner), CloneKind::Replace, CloneMark::Unmarked);
    }
}

void EffectBlackMagic::cleansePlayers(GamePlayer* opponent) {
    // Unlike cleanseUnit, which picks one list by side, this puts both lists to both players; just
    // the EffectOwner filter differs between them.
    for (const std::vector<SkillKey>* list : {&friendCleanse, &enemyCleanse}) {
        for (SkillKey each : *list) {
            owner->removeEffectsOfKind(each, EffectOwner::Others);
            if (opponent)
                opponent->removeEffectsOfKind(each, EffectOwner::Self);
        }
    }
}

// A delayed death read from this effect's own definition, striking the unit sentenceDelay seconds
// from now whatever its immunity.
void EffectBlackMagic::doom(Elemental& unit) {
    auto death = std::make_unique<EffectDeath>(context, category, index, variantOf(*this),
                                               sentenceSplit ? DeathSplit::Split : DeathSplit::Whole);
    death->loadForSkill(context.resources, EffectVisual::Forget);
    // Set after loading, so values from the definition cannot replace them. The constructor used
    // above turns delay on, which leaves the kill to onEnd, once sentenceDelay has run out.
    death->duration = sentenceDelay;
    death->bypassInmune = true;
    castOnOneUnit(context, std::move(death), owner, unit);
}

void EffectBlackMagic::onEnd() { hideIcon(owner, IconBar::Buffs, *this); }
