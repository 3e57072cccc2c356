/*
 * Effects that shield units, make them skill-immune or turn them into ghosts, and effects that
 * give a tower back what strikes took. Each one changes its targets at the start, adjusts them as
 * units are hit, cloned or detached, and takes its change back at the end. Unit effects work on
 * the list of attached units, while tower effects compare the tower's hit points before and after
 * a strike. An effect that is done moves its own endTime to now or to 0 instead of calling onEnd
 * itself.
 */
#include "game/rules/protection_effects.h"

#include "engine/core/log.h"
#include "game/rules/board.h"
#include "game/rules/effect_icons.h"
#include "game/rules/elemental.h"
#include "game/rules/elemental_fx.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"
#include "game/rules/skill.h"
#include "game/rules/skill_keys.h"
#include "game/rules/tower.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

using tinyxml2::XMLElement;

double matchTimeOf(const Effect& effect) { return effect.context.matchTime(); }

// A unit leaving a shield loses the point the shield gave it, if it still has it.
void dropShieldPoint(Elemental& unit) {
    // Any total above one falls to one, which only suits units that had at most one point before
    // the shield. A second call changes nothing.
    if (unit.hitPoints > 1)
        unit.hitPoints = 1;
}

// Flag and look change together, so a unit never shows a state it does not have.
void setGhost(Elemental& unit, bool on) {
    unit.ghost = on;
    unit.look().setGhost(on);
}

// value + change, held within 32 bits.
int32_t heldSum(int32_t value, int64_t change) {
    // The sum is made in 64 bits and then clamped: 2147483647 plus 5 stays 2147483647 instead of
    // overflowing.
    const int64_t result = int64_t{value} + change;
    return static_cast<int32_t>(std::clamp<int64_t>(result, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Shield

bool EffectShield::appliesTo(const Elemental* unit) const {
    if (!owner || !unit || !unit->owner)
        return false;
    const bool friendly = unit->owner->side == owner->side;
    const bool sidePasses = (friendly ? targets.friendly : targets.enemy) || unit->isClone;
    // A unit holding two points fails here, so shields do not stack. It also means a unit stops
    // passing as soon as its own shield has raised it.
    return sidePasses && takesElementsOf(*unit) && takesHeightOf(*unit) && unit->hitPoints <= 1 &&
           unit->key() != skill_keys::kTornado;
}

void EffectShield::onStart() {
    // With no unit attached, the units standing on the effect's lane get the point instead.
    const std::vector<Elemental*>& shielded = units().empty() && lane ? lane->units : units();
    for (Elemental* unit : shielded) {
        // The filter also lets through units below one point; the second test keeps those from
        // being raised.
        if (appliesTo(unit) && unit->hitPoints == 1)
            unit->hitPoints = 2;
    }
}

// Detaching changes the list: a copy is walked.
void EffectShield::onTick() {
    const std::vector<Elemental*> attached = units();
    for (Elemental* unit : attached) {
        // A unit back at one point has already lost what the shield gave it, so it has no reason
        // to stay listed.
        if (unit->hitPoints <= 1)
            detachUnit(unit, UnitDetach::AlsoFromUnit);
    }
    endWhenEmpty();
}

// A unit that no longer passes (it changed sides, say) keeps its shield's point.
void EffectShield::onEnd() {
    for (Elemental* unit : units()) {
        // The point must go first, because appliesTo refuses any unit with two. A unit at 2 drops
        // to 1 and stays there if it still passes; if it does not, it goes back to 2.
        dropShieldPoint(*unit);
        if (!appliesTo(unit) && unit->hitPoints == 1)
            unit->hitPoints = 2;
    }
}

bool EffectShield::onUnitHit(Elemental* /*unit*/, Elemental* /*attacker*/) { return true; }

bool EffectShield::onUnitDamaged(Elemental* unit, Elemental* /*killer*/) {
    detachUnit(unit, UnitDetach::AlsoFromUnit);
    endWhenEmpty();
    return true;
}

bool EffectShield::onUnitCloned(Elemental* clone) {
    // Attaching comes before the extra point, since the filter refuses a unit that already has
    // two.
    attachUnit(clone, UnitAttach::Filtered);
    if (appliesTo(clone) && clone->hitPoints == 1)
        clone->hitPoints = 2;
    return false;
}

bool EffectShield::onUnitDetached(Elemental* unit) {
    dropShieldPoint(*unit);
    return true;
}

void EffectShield::endWhenEmpty() {
    if (units().empty())
        endTime = matchTimeOf(*this);
}

// ---------------------------------------------------------------------------------------------
// Immunity

tq::ResourceState EffectInmunity::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    const tq::ResourceState read = Effect::readXml(element, manager);
    const XMLElement* properties = element->FirstChildElement("properties");
    if (!properties)
        return read;
    properties->QueryBoolAttribute("cleanseOnly", &cleanseOnly);
    // Cleared so that a second read replaces the keys instead of adding to them. The cleanseOnly
    // flag, by contrast, keeps its value when the attribute is absent.
    cleanseKeys.clear();
    for (const XMLElement* entry = properties->FirstChildElement("cleanse"); entry;
         entry = entry->NextSiblingElement("cleanse")) {
        int32_t key = 0;
        entry->QueryIntAttribute("id", &key);
        cleanseKeys.push_back(key);
    }
    return read;
}

bool EffectInmunity::appliesTo(const Elemental* unit) const {
    if (!unit || unit->isClone || !Effect::appliesTo(unit))
        return false;
    // Stripping alone never touches the immunity flag, so units that are immune already are
    // welcome then.
    if (cleanseOnly || !unit->skillinmune)
        return true;
    return unit->key() == skill_keys::kWeakUnit && unit->countEffectsWithKey(skill_keys::kImmunity) == 0;
}

void EffectInmunity::cleanse(Elemental* unit) {
    for (SkillKey key : cleanseKeys)
        unit->removeEffectsWithKey(key);
}

bool EffectInmunity::protect(Elemental* unit) {
    if (!appliesTo(unit))
        return false;
    cleanse(unit);
    // The flag is read after the cleanse, so a change made by a removed effect is included, and
    // before the next line overwrites it. Recording later would store true for every unit and
    // leave them immune for good.
    protectedIds.push_back({.runningId = unit->runningId, .wasSkillImmune = unit->skillinmune});
    unit->skillinmune = true;
    return true;
}

// A cleanse may detach units from this effect: a copy is walked.
void EffectInmunity::onStart() {
    const std::vector<Elemental*> attached = units();
    for (Elemental* unit : attached) {
        // A mere cleanse adds no record, so these units have nothing to get back at the end.
        if (cleanseOnly)
            cleanse(unit);
        else
            protect(unit);
    }
}

// An offered enchant may change the unit's effects: a copy of the records is walked.
void EffectInmunity::onEnd() {
    const std::vector<Protected> records = protectedIds;
    for (const Protected& record : records) {
        // Records hold running ids, not addresses; a unit that has left the match is not found and
        // is skipped.
        Elemental* unit = context.world.findElementalById(record.runningId);
        if (!unit)
            continue;
        // Restored before the enchant is offered, so the enchant meets the unit with its own
        // immunity and not the one lent here.
        unit->skillinmune = record.wasSkillImmune;
        offerLaneEnchant(*unit);
    }
}

void EffectInmunity::offerLaneEnchant(Elemental& unit) {
    const auto& lanes = context.board.lanes;
    const auto holding = std::find_if(lanes.begin(), lanes.end(), [&unit](const BoardLane& lane) { return lane.holds(&unit); });
    Effect* enchant = holding != lanes.end() ? holding->laneEnchant : nullptr;
    // Only an enchant of a kind this effect strips is offered again; any other was not taken away
    // by it.
    if (!enchant || std::find(cleanseKeys.begin(), cleanseKeys.end(), enchant->key()) == cleanseKeys.end())
        return;
    // The enchant receives the unit through its clone notification, as if newly arrived, and its
    // look is added only when that returns true.
    if (enchant->notifyUnitCloned(&unit))
        unit.attachEffectFX(enchant);
}

bool EffectInmunity::onUnitCloned(Elemental* clone) {
    attachUnit(clone, UnitAttach::Filtered);
    protect(clone);
    return false;
}

bool EffectInmunity::onUnitDetached(Elemental* unit) {
    const auto record = std::find_if(protectedIds.begin(), protectedIds.end(),
                                     [unit](const Protected& entry) { return entry.runningId == unit->runningId; });
    if (record == protectedIds.end())
        return true;
    unit->skillinmune = record->wasSkillImmune;
    *record = protectedIds.back();
    // The last record fills the gap, so the order of records is not kept. Removing it also stops
    // onEnd from restoring this unit a second time.
    protectedIds.pop_back();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Ghost

bool EffectGhost::appliesTo(const Elemental* unit) const {
    if (!owner || !unit)
        return false;
    const bool own = unit->owner && unit->owner->side == owner->side;
    // With just one of the two flags set, only that side passes; with both or neither set, both
    // sides pass. A unit without an owner counts as not own.
    const bool sidePasses = own == targets.friendly || !own == targets.enemy;
    return sidePasses && takesElementsOf(*unit) && !unit->ghost && !unit->buffinmune;
}

void EffectGhost::onStart() {
    for (Elemental* unit : units())
        setGhost(*unit, true);
}

void EffectGhost::onEnd() {
    for (Elemental* unit : units())
        setGhost(*unit, false);
}

// The clone lists the effect too: the effect's end and its detachment from the clone then reach
// each other whichever goes first.
bool EffectGhost::onUnitCloned(Elemental* clone) {
    // Forced, because appliesTo refuses a unit that is a ghost already, as a clone of a ghost may
    // be.
    attachUnit(clone, UnitAttach::Forced);
    setGhost(*clone, true);
    return false;
}

bool EffectGhost::onUnitDetached(Elemental* unit) {
    setGhost(*unit, false);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Tower shield

void EffectInvincible::onStart() {
    // A count above one means another such icon is already there; an end time of 0 lies behind the
    // match clock and ends this newcomer.
    if (owner && showCountedOwnerIcon(*this) > 1)
        endTime = 0;
}

void EffectInvincible::onEnd() { hideOwnerIcon(*this); }

bool EffectInvincible::onUnitDamaged(Elemental* /*unit*/, Elemental* /*killer*/) { return true; }

// What the strike took, which a clamped strike may make less than the unit's strength. A strike
// of no strength changed nothing, so nothing is given back for it.
bool EffectInvincible::onTowerHit(Elemental* unit) {
    Tower* tower = owner ? owner->tower.get() : nullptr;
    if (!tower)
        return false;
    const int32_t taken = tower->previousHitpoints - tower->hitpoints;
    // A positive amount passed to applyDamage gives points back: a tower that went from 10 to 6
    // gets 4.
    if (unit && unit->strength >= 1 && taken > 0)
        tower->applyDamage(taken, HitpointBounds::Free, HitLayer::Played);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Protection

tq::ResourceState EffectProtection::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    if (const XMLElement* properties = element->FirstChildElement("properties")) {
        if (const XMLElement* hits = properties->FirstChildElement("maxHits"))
            hits->QueryIntText(&hitsLeft);
        const XMLElement* increase = properties->FirstChildElement("costIncrease");
        // Parsed into a local first, so a refused value leaves costIncrease as it was. An infinite
        // or NaN factor would otherwise end up in the skill's cost in onEnd.
        float value = costIncrease;
        if (increase && increase->QueryFloatText(&value) == tinyxml2::XML_SUCCESS) {
            if (std::isfinite(value))
                costIncrease = value;
            else
                tq::logLine("Effect %s: \"costIncrease\" refused, not a finite number", getPath().c_str());
        }
    }
    return Effect::readXml(element, manager);
}

void EffectProtection::onStart() {
    if (!owner)
        return;
    const bool underShield = std::any_of(owner->effects().begin(), owner->effects().end(), [](const Effect* effect) {
        return effect && effect->key() == skill_keys::kTowerShield;
    });
    if (underShield || showCountedOwnerIcon(*this) > 1)
        endTime = 0;
}

void EffectProtection::onEnd() {
    if (!owner)
        return;
    hideOwnerIcon(*this);
    if (key() != skill_keys::kProtection)
        return;
    for (const std::unique_ptr<Skill>& skill : owner->skills) {
        // Built on baseCost and not on the current cost, so repeated casts do not pile up. With 12
        // absorbed, an increase of 0.5 and a base of 20, the cost becomes 26; with nothing
        // absorbed it returns to the base.
        if (skill && skill->key() == skill_keys::kProtection)
            skill->cost = static_cast<float>(absorbed) * costIncrease + skill->baseCost;
    }
}

bool EffectProtection::onUnitDamaged(Elemental* /*unit*/, Elemental* /*killer*/) { return true; }

// What the strike took is given back within the budget. An effect before this one may have given
// the points back already, which leaves nothing to give.
bool EffectProtection::onTowerHit(Elemental* unit) {
    if (!unit || unit->strength < 1)
        return false;
    // The budget can be spent while the effect is still listed; later strikes then get nothing
    // back.
    if (hitsLeft <= 0)
        return true;
    Tower* tower = owner ? owner->tower.get() : nullptr;
    if (!tower)
        return false;
    // Limited by both the loss and the budget: a loss of 5 with 3 left gives 3. The lower bound of
    // 0 covers a tower that has already regained its points.
    const int32_t given = std::max(0, std::min(tower->previousHitpoints - tower->hitpoints, hitsLeft));
    tower->applyDamage(given, HitpointBounds::Free, HitLayer::Played);
    // The strike's full strength is charged even when less was given: giving 3 against strength 5
    // takes 5 off the budget, leaving -2 from 3, and adds 5 to absorbed.
    const int32_t counted = std::max(given, unit->strength);
    hitsLeft = heldSum(hitsLeft, -int64_t{counted});
    absorbed = heldSum(absorbed, counted);
    if (hitsLeft <= 0)
        endTime = 0;
    return true;
}

bool EffectProtection::onPlayerDetached(GamePlayer* player) {
    // Only the owner's leaving ends the protection; other players do not matter.
    if (player == owner)
        endTime = matchTimeOf(*this);
    return true;
}
