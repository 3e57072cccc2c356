/*
 * Turns units on the board into others: by an operation read from the data, by moving them to the
 * other side and back, or by replacing them with their prey. Swaps happen at the start, except on
 * an enchanted lane, whose units are queued by running id and transformed in later ticks once they
 * have walked far enough. Confusion records the ids it moved and sends the surviving clones back
 * at its end. Lists of units are copied before they are walked, because transforming changes them,
 * and queued or recorded units are looked up again by id.
 */
#include "game/rules/transformation_effects.h"

#include "engine/core/log.h"
#include "game/rules/board_lane.h"
#include "game/rules/combat.h"
#include "game/rules/effect_icons.h"
#include "game/rules/effect_support.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/skill_keys.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace {

using tinyxml2::XMLElement;

// What a converted unit drops when it is sent back: the tornado's mark and the confusions.
constexpr SkillKey kConfusionKey = 802;

// The tier-2 kinds an upgrade makes of a tier-1 unit, by its element (fire first).
constexpr int32_t kUpgradeCategory = 2;
constexpr int32_t kUpgradeFire = 3;
constexpr int32_t kUpgradeWater = 7;
constexpr int32_t kUpgradeEarth = 6;

constexpr std::pair<const char*, EffectElementalSwap::Operation> kOperations[] = {
    {"upgrade", EffectElementalSwap::Operation::Upgrade},
    {"downgrade", EffectElementalSwap::Operation::Downgrade},
    {"split", EffectElementalSwap::Operation::Split},
    {"swap", EffectElementalSwap::Operation::Swap}};

// A unit that died in the meantime is no longer there to transform: the match keeps it only until
// its death has played.
Elemental* liveUnit(const MatchContext& context, uint64_t runningId) {
    Elemental* unit = unitById(context, runningId);
    // Callers get null both for an id no longer known and for a unit that is dead or out of hit
    // points, so one null test covers all these cases.
    return unit && unit->hitPoints > 0 && unit->state != ElementalState::Dead ? unit : nullptr;
}

// The raw pointers are a snapshot: the side keeps owning its units, and units made during a walk
// over the list are not visited.
std::vector<Elemental*> unitsOf(const GamePlayer& side) {
    std::vector<Elemental*> list;
    list.reserve(side.units().size());
    for (const std::unique_ptr<Elemental>& unit : side.units())
        list.push_back(unit.get());
    return list;
}

// Sides are compared by number. A unit without an owner belongs to neither side and gives false.
bool sameSide(const Elemental& unit, const GamePlayer& owner) { return unit.owner && unit.owner->side == owner.side; }

} // namespace

// ---------------------------------------------------------------------------------------------
// EffectElementalSwap

tq::ResourceState EffectElementalSwap::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    // The effect's own values are read before the base's, and data without "properties" leaves
    // them as they are.
    if (const XMLElement* properties = element->FirstChildElement("properties"))
        readOwn(properties);
    return Effect::readXml(element, manager);
}

void EffectElementalSwap::readOwn(const XMLElement* properties) {
    const XMLElement* step = properties->FirstChildElement("operation");
    if (!step)
        return;
    if (const char* type = step->Attribute("type")) {
        // A type that matches no name leaves the operation unchanged.
        for (const auto& [name, value] : kOperations) {
            if (std::strcmp(type, name) == 0)
                operation = value;
        }
    }
    // With an "operation" element present, the limit is lifted first, so leaving out "maxswaps"
    // means no limit rather than the earlier value.
    maxSwaps = std::numeric_limits<uint32_t>::max();
    step->QueryUnsignedAttribute("maxswaps", &maxSwaps);
    step->QueryIntAttribute("tier", &swapTier);
    step->QueryIntAttribute("num", &swapNum);
    readFiniteAttribute(step, "offset", offset, getPath());
    readFiniteAttribute(step, "costIncrease", costIncrease, getPath());
}

bool EffectElementalSwap::appliesTo(const Elemental* unit) const {
    if (!owner || !unit || !unit->owner)
        return false;
    // Skill immunity shields a friendly unit from a downgrade or swap but not from an upgrade or
    // split; an immune enemy is passed over whatever the operation.
    const bool keepsImmune = operation == Operation::Upgrade || operation == Operation::Split;
    const bool sidePasses = sameSide(*unit, *owner) ? targets.friendly && (!unit->skillinmune || keepsImmune)
                                                    : targets.enemy && !unit->skillinmune;
    return sidePasses && passesElementsAndHeight(*unit) && !unit->special;
}

// Side 1 walks up from xStart, side 2 down from xEnd.
bool EffectElementalSwap::hasWalkedFarEnough(const Elemental& unit) const {
    if (kind != EffectSlotKind::Enchant || !lane || !owner)
        return true;
    // The offset is a share of the lane's length. On a lane from 0 to 10 with offset 0.25, side
    // 1's effect takes units from x = 2.5 upwards and side 2's from x = 7.5 downwards.
    const float walk = (lane->xEnd - lane->xStart) * offset;
    const float x = unit.transform.position.x;
    return owner->side == 1 ? x >= lane->xStart + walk : x <= lane->xEnd - walk;
}

bool EffectElementalSwap::transform(Elemental* unit) {
    if (!unit || !hasWalkedFarEnough(*unit) || !appliesTo(unit))
        return false;
    // The id is recorded before the operation, while the unit still has its old category and so
    // that units made from it can be recognised as its children. The insertion succeeds once per
    // id, so a unit tried again is not counted twice. Units of category 1 are recorded but never
    // raise the count that onEnd charges for.
    if (doneIds.insert(unit->runningId).second && unit->category > 1)
        ++countedUnits;
    return applyOperation(*unit);
}

bool EffectElementalSwap::applyOperation(Elemental& unit) {
    switch (operation) {
    case Operation::Upgrade: {
        if (unit.category != 1)
            return false;
        // The first element present wins, in the order fire, water, earth: a unit with both water
        // and earth becomes category 2, index 7. Index 0 stands for no element found, and such a
        // unit is left alone.
        const int32_t index = unit.fire != 0 ? kUpgradeFire : unit.water != 0 ? kUpgradeWater : unit.earth != 0 ? kUpgradeEarth : 0;
        return index != 0 && unit.replaceWith(kUpgradeCategory, index) != nullptr;
    }
    case Operation::Downgrade:
        return unit.splitAsOne() != nullptr;
    case Operation::Split:
        return unit.splitInTwo();
    case Operation::Swap:
        return unit.replaceWith(swapTier, swapNum) != nullptr;
    case Operation::None:
        break;
    }
    return false;
}

// Transforming makes units and kills the old ones: every walk is over a copy.
void EffectElementalSwap::onStart() {
    // The first target found decides, in the order units, lane, players, owner. The owner's sides
    // are used only when nothing more specific was given.
    if (!units().empty()) {
        for (Elemental* unit : std::vector<Elemental*>(units()))
            transform(unit);
    } else if (lane) {
        // Lane units are only queued here; onTick transforms them, which lets the walking distance
        // and the swap limit apply to them as to later arrivals.
        for (Elemental* unit : std::vector<Elemental*>(lane->units))
            onUnitEnterLane(unit);
        showOwnerIcon(*this);
    } else if (!players().empty()) {
        startOnPlayers();
    } else if (owner) {
        if (targets.friendly)
            startOnSide(owner);
        if (targets.enemy)
            startOnSide(otherSide(context, owner));
    }
}

void EffectElementalSwap::startOnPlayers() {
    for (GamePlayer* player : std::vector<GamePlayer*>(players())) {
        for (Elemental* unit : unitsOf(*player)) {
            // A unit that is already attached must not be attached a second time.
            if (std::find(units().begin(), units().end(), unit) == units().end())
                attachUnit(unit, UnitAttach::Filtered);
            transform(unit);
        }
    }
}

void EffectElementalSwap::startOnSide(GamePlayer* side) {
    if (!side)
        return;
    for (Elemental* unit : unitsOf(*side)) {
        attachUnit(unit, UnitAttach::Filtered);
        transform(unit);
    }
    // An instant effect is done after this walk and does not stay attached to the side.
    if (kind != EffectSlotKind::Instant)
        attachPlayer(side);
}

// A transformed or vanished unit leaves the list, the last id taking its place and being looked
// at next; a unit not transformed yet waits for a later tick.
void EffectElementalSwap::onTick() {
    size_t i = 0;
    while (i < pendingIds.size()) {
        Elemental* unit = liveUnit(context, pendingIds[i]);
        // The filter runs again at this point, so a unit that has stopped qualifying since it was
        // queued is kept waiting, not transformed.
        const bool made = unit && transform(unit);
        if (unit && !made) {
            ++i;
            continue;
        }
        if (made)
            detachUnit(unit, UnitDetach::AlsoFromUnit);
        // With ids a, b, c and a transformed, the list becomes c, b while i stays 0, so c is
        // looked at next. Advancing i here would skip it for this tick.
        pendingIds[i] = pendingIds.back();
        pendingIds.pop_back();
        // The limit counts recorded ids, not list entries. Once it is reached, the effect's end
        // time is set to now and the units still waiting are left as they are.
        if (doneIds.size() >= maxSwaps) {
            endTime = context.matchTime();
            return;
        }
    }
}

void EffectElementalSwap::onEnd() {
    hideOwnerIcon(*this);
    // Three counted units with a costIncrease of 0.5 pass 1.5 on as the amount. An increase of 0
    // or less leaves the costs untouched.
    if (costIncrease > 0)
        setSkillCosts(owner, key(), static_cast<float>(countedUnits) * costIncrease);
}

bool EffectElementalSwap::onUnitEnterLane(Elemental* unit) {
    if (kind != EffectSlotKind::Enchant || !unit)
        return false;
    // Testing the parent's id too keeps the products of a transformed unit from being queued and
    // transformed again in the same lane.
    if (doneIds.contains(unit->runningId) || doneIds.contains(unit->parentRunningId) || !appliesTo(unit))
        return false;
    if (std::find(pendingIds.begin(), pendingIds.end(), unit->runningId) != pendingIds.end())
        return false;
    pendingIds.push_back(unit->runningId);
    return true;
}

// The waiting units were queued for the previous owner's side, against which the filter and the
// walking direction are judged, so they are dropped. The recorded ids and the count stay.
void EffectElementalSwap::onOwnerLost(GamePlayer* /*previous*/) {
    pendingIds.clear();
    hideOwnerIcon(*this);
}

// ---------------------------------------------------------------------------------------------
// EffectConfuse

void EffectConfuse::setUp(GamePlayer* /*player*/, BoardLane* targetLane, Elemental* unit) {
    // Nothing is converted yet: onStart uses the lane if there is one and otherwise the single
    // unit.
    lane = targetLane;
    target_ = unit;
}

bool EffectConfuse::appliesTo(const Elemental* unit) const {
    // A unit that has changed sides may no longer fit the side filter, so a recorded id is enough
    // to pass. Sending it back and attaching its clone both depend on this.
    return unit && (Effect::appliesTo(unit) || isConverted(unit->runningId));
}

bool EffectConfuse::isConverted(uint64_t runningId) const {
    return std::find(convertedIds.begin(), convertedIds.end(), runningId) != convertedIds.end();
}

void EffectConfuse::forget(uint64_t runningId) { std::erase(convertedIds, runningId); }

// The id is recorded before the clone is made, so that the clone passes the filter when it is
// attached; a unit that could not be cloned stays where it is and is not recorded.
bool EffectConfuse::convert(Elemental* unit, bool forward) {
    if (!unit || !owner || !unit->owner || !appliesTo(unit))
        return false;
    GamePlayer* other = otherSide(context, unit->owner);
    const bool wasClone = unit->isClone;
    // True only when this call adds the id. A failed conversion then takes back its own entry and
    // never one made earlier.
    const bool recorded = !wasClone && !isConverted(unit->runningId);
    if (wasClone) {
        for (SkillKey dropped : {skill_keys::kTornado, kConfusionKey, key()})
            unit->removeEffectsWithKey(dropped);
    } else if (recorded) {
        convertedIds.push_back(unit->runningId);
    }
    // Only an original moving forward yields a marked clone, which is attached below. A clone,
    // whether sent back at the end or confused again, comes out unmarked and is not attached here.
    const CloneMark mark = !wasClone && forward ? CloneMark::Marked : CloneMark::Unmarked;
    Elemental* moved = other ? unit->clone(other, CloneKind::Replace, mark) : nullptr;
    if (!moved) {
        tq::logLine("Effect %s: unit %llu could not change sides; it stays", getPath().c_str(),
                    static_cast<unsigned long long>(unit->runningId));
        if (recorded)
            forget(unit->runningId);
        return false;
    }
    if (mark == CloneMark::Marked)
        attachUnit(moved, UnitAttach::Filtered);
    // A clone counts as converted only on its way back; moving one forward again reports false
    // although it has changed sides.
    return wasClone ? !forward : true;
}

void EffectConfuse::onStart() {
    if (lane) {
        for (Elemental* unit : std::vector<Elemental*>(lane->units))
            convert(unit, true);
    } else if (target_) {
        // The pointer is cleared as it is used, so the effect does not hold on to a unit that may
        // be gone later.
        convert(std::exchange(target_, nullptr), true);
    }
}

void EffectConfuse::onEnd() {
    // The walk is over a copy because detaching a unit can erase its id from the list meanwhile.
    // Dead units and units that are no longer clones are skipped.
    for (uint64_t id : std::vector<uint64_t>(convertedIds)) {
        Elemental* unit = liveUnit(context, id);
        if (unit && unit->isClone)
            convert(unit, false);
    }
}

bool EffectConfuse::onUnitCloned(Elemental* clone) {
    // The id has to be in the list before the attachment, whose filter would otherwise judge the
    // clone by its side. An id already there is not entered twice.
    if (!isConverted(clone->runningId))
        convertedIds.push_back(clone->runningId);
    attachUnit(clone, UnitAttach::Filtered);
    return true;
}

// A unit handed on to its replacement (which carries its running id and lives on) is not gone;
// one that died is, and the confusion ends with its last unit.
bool EffectConfuse::onUnitDetached(Elemental* unit) {
    if (liveUnit(context, unit->runningId) || !isConverted(unit->runningId))
        return false;
    forget(unit->runningId);
    // Moving the end time to now finishes the confusion early, as no unit is left to send back.
    if (convertedIds.empty())
        endTime = context.matchTime();
    return true;
}

// ---------------------------------------------------------------------------------------------
// EffectOpposed

// A unit of the owner's side passes when friends are taken; any other when friends are not, or
// when enemies are and it is not skill-immune.
bool EffectOpposed::appliesTo(const Elemental* unit) const {
    if (!owner || !unit)
        return false;
    const bool own = sameSide(*unit, *owner);
    const bool theirs = unit->owner && !own;
    const bool sidePasses = own == targets.friendly || (theirs == targets.enemy && !unit->skillinmune);
    // A unit whose key has no prey is refused here, so transform can split the prey's key without
    // testing it again.
    return sidePasses && passesElementsAndHeight(*unit) && preyOf(unit->key()) > 0;
}

bool EffectOpposed::transform(Elemental* unit) {
    if (!unit || !appliesTo(unit))
        return false;
    const SkillKey prey = preyOf(unit->key());
    // The key holds the category in its hundreds and the index in the rest: prey 203 becomes
    // category 2, index 3.
    unit->replaceWith(prey / 100, prey % 100);
    return true;
}

void EffectOpposed::onStart() {
    // Units given directly take precedence over the lane. The work is done once, at the start, so
    // units entering the lane later are not touched by it.
    if (!units().empty()) {
        for (Elemental* unit : std::vector<Elemental*>(units()))
            transform(unit);
    } else if (lane) {
        for (Elemental* unit : std::vector<Elemental*>(lane->units))
            transform(unit);
    }
}
