/*
 * Changes the rules of a match for both sides through global effects. One group reads its numbers
 * from the definition, applies them to the players or lanes at the start and, where it has an end
 * step, computes the old values back. A second group waits for hooks and adjusts effects or units
 * as they are added, spawned or cast. The last two effects set up the board at the start, fixing
 * lane owners and placing buffs. Additive and multiplying terms are applied in that order, so
 * undoing them divides first and subtracts second.
 */
#include "game/rules/global_rule_effects.h"

#include "engine/core/log.h"
#include "game/rules/board.h"
#include "game/rules/board_fx.h"
#include "game/rules/effect_icons.h"
#include "game/rules/effect_numbers.h"
#include "game/rules/elemental.h"
#include "game/rules/elemental_fx.h"
#include "game/rules/elemental_variants.h"
#include "game/rules/factory_registries.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"
#include "game/rules/movement_effects.h"
#include "game/rules/skill_keys.h"
#include "game/rules/unit_stat_effects.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using tinyxml2::XMLElement;

// The unit-stat effects that change speed.
constexpr SkillKey kSpeedKeys[] = {204, 409, 410, 414, 509};
// The freezes, of which 806 keeps its own duration.
constexpr SkillKey kFreezeKey = 503;
constexpr SkillKey kFreezeKeepingDuration = 806;
// An enchant that never spreads.
constexpr SkillKey kUnspreadEnchant = 402;

// Null when either the "properties" block or the named child is missing.
const XMLElement* propertyOf(const XMLElement* element, const char* name) {
    const XMLElement* properties = element->FirstChildElement("properties");
    return properties ? properties->FirstChildElement(name) : nullptr;
}

// Any element whose filter flag is set and of which the unit has some.
bool hasChosenElement(const EffectTargets& targets, const Elemental& unit) {
    // One matching element is enough: a unit of fire and earth passes when only the fire flag is
    // set.
    return (targets.air && unit.air > 0) || (targets.water && unit.water > 0) || (targets.fire && unit.fire > 0) ||
           (targets.earth && unit.earth > 0);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Income factors

tq::ResourceState GEffectResourceMult::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    const XMLElement* mult = propertyOf(element, "resourceMult");
    readFiniteAttribute(mult, "air", air, *this);
    readFiniteAttribute(mult, "water", water, *this);
    readFiniteAttribute(mult, "fire", fire, *this);
    readFiniteAttribute(mult, "earth", earth, *this);
    // The target flags follow from the factors: a factor above 0 marks its element, and 0 or less
    // leaves it unmarked.
    targets.air = air > 0;
    targets.water = water > 0;
    targets.fire = fire > 0;
    targets.earth = earth > 0;
    return Effect::readXml(element, manager);
}

void GEffectResourceMult::onStart() {
    const ElementAmounts by = factors();
    for (int side = 1; side <= 2; ++side) {
        GamePlayer* player = context.player(side);
        if (!player)
            continue;
        ElementAmounts& kept = kept_[static_cast<size_t>(side - 1)];
        ElementAmounts rates{};
        for (size_t e = 0; e < rates.size(); ++e) {
            // Works on the base rate and not on the effective one, so additions and factors from
            // other sources are not baked into the new base. A base of 4 with a factor of 1.5
            // becomes 6.
            kept[e] = player->resources[e].base;
            rates[e] = kept[e] * by[e];
        }
        player->setIncomeRates(rates);
    }
    showOnSkillBars();
    attachPlayersSilently();
    endTime = -1;
}

void GEffectResourceMult::onEnd() {
    const ElementAmounts by = factors();
    for (int side = 1; side <= 2; ++side) {
        GamePlayer* player = context.player(side);
        if (!player)
            continue;
        const ElementAmounts& kept = kept_[static_cast<size_t>(side - 1)];
        ElementAmounts rates{};
        // Divides the present base and does not simply restore the kept one, so a change made
        // meanwhile survives in proportion: 4 scaled by 1.5 to 6, then set to 9 by something else,
        // ends as 6. A factor of 0 cannot be divided out, and there the kept rate returns.
        for (size_t e = 0; e < rates.size(); ++e)
            rates[e] = by[e] == 0 ? kept[e] : player->resources[e].base / by[e];
        player->setIncomeRates(rates);
    }
}

// ---------------------------------------------------------------------------------------------
// Lane capacities

tq::ResourceState GEffectZoneCap::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    readAddMult(propertyOf(element, "capMod"), add, mult, *this);
    return Effect::readXml(element, manager);
}

void GEffectZoneCap::onStart() {
    // Emptied first, so that after a repeated start the kept values still match the lanes by
    // index.
    kept_.clear();
    for (BoardLane& lane : context.board.lanes) {
        kept_.push_back(lane.captureMax);
        // The addition comes before the factor: a capacity of 10 with add 2 and mult 3 becomes 36.
        lane.captureMax = (add + lane.captureMax) * mult;
    }
    attachPlayersSilently();
    showOnSkillBars();
    endTime = -1;
}

void GEffectZoneCap::onEnd() {
    std::vector<BoardLane>& lanes = context.board.lanes;
    // Inverts the start's formula, so 36 / 3 - 2 gives 10 again. Only a factor of 0 needs the kept
    // value, and the second bound keeps the index inside kept_ should it be shorter than the lane
    // list.
    for (size_t i = 0; i < lanes.size() && i < kept_.size(); ++i)
        lanes[i].captureMax = mult == 0 ? kept_[i] : lanes[i].captureMax / mult - add;
}

// ---------------------------------------------------------------------------------------------
// Skill costs and cooldowns

tq::ResourceState GEffectSkillMod::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    readAddMult(propertyOf(element, "costMod"), costAdd, costMult, *this);
    readAddMult(propertyOf(element, "cooldownMod"), cooldownAdd, cooldownMult, *this);
    return Effect::readXml(element, manager);
}

void GEffectSkillMod::onStart() {
    // Goes through the side's shared modifier, which scales all its skill cooldowns, so no skill
    // has to be touched for this half.
    for (GamePlayer& player : context.players)
        player.cooldownModifier.change(kUnsourced, cooldownAdd, cooldownMult);
    for (GamePlayer& player : context.players) {
        for (const std::unique_ptr<Skill>& skill : player.skills) {
            // Computed from baseCost and not from the present cost, so applying it again does not
            // compound. A base cost of 20 with costAdd 5 and costMult 0.5 gives 12.5.
            if (skill)
                skill->cost = (skill->baseCost + costAdd) * costMult;
        }
    }
    showOnSkillBars();
    attachPlayersSilently();
    endTime = -1;
}

void GEffectSkillMod::onEnd() {
    for (GamePlayer& player : context.players) {
        StatBlock<double>& modifier = player.cooldownModifier;
        modifier.clearChanges();
        modifier.max = std::numeric_limits<double>::max();
        // Written directly, so the modifier stands at its base afterwards whatever other changes
        // it had taken.
        modifier.value = modifier.base;
    }
}

// ---------------------------------------------------------------------------------------------
// Speed effects

tq::ResourceState GEffectSpeedUp::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    readAddMult(propertyOf(element, "speedMod"), add, mult, *this);
    return Effect::readXml(element, manager);
}

bool GEffectSpeedUp::onEffectAdded(Effect* added) {
    // The class is tested before the key: a null or unrelated effect fails the cast, and added is
    // then not read. An effect of the right class but with an unlisted key is left alone too.
    auto* stats = dynamic_cast<EffectStatsMod*>(added);
    if (!stats || std::find(std::begin(kSpeedKeys), std::end(kSpeedKeys), added->key()) == std::end(kSpeedKeys))
        return false;
    // Changes the effect's own additive speed term: 2 with add 1 and mult 1.5 becomes 4.5.
    stats->speedAdd = (stats->speedAdd + add) * mult;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Durations

tq::ResourceState GEffectSkillDuration::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    readAddMult(propertyOf(element, "durationMod"), add, mult, *this);
    if (const XMLElement* properties = element->FirstChildElement("properties")) {
        for (const XMLElement* listed = properties->FirstChildElement("effect"); listed;
             listed = listed->NextSiblingElement("effect")) {
            SkillKey key = 0;
            // An entry without a readable integer id is skipped, so key 0 does not slip into the
            // set through the initial value.
            if (listed->QueryIntAttribute("id", &key) == tinyxml2::XML_SUCCESS)
                keys.insert(key);
        }
    }
    return Effect::readXml(element, manager);
}

// Stretches up to two separate times of a listed effect: the freeze it deals and its own duration.
// Key 503 gets both, 806 only the freeze, and other listed keys only the duration.
bool GEffectSkillDuration::onEffectAdded(Effect* added) {
    const SkillKey key = added->key();
    if (!keys.contains(key))
        return false;
    if (auto* freeze = dynamic_cast<EffectFreeze*>(added); freeze && (key == kFreezeKey || key == kFreezeKeepingDuration))
        freeze->freezeDuration = stretched(freeze->freezeDuration);
    // Adding to an endless duration would end the effect at once.
    if (key != kFreezeKeepingDuration && added->duration >= 0) {
        added->duration = stretched(added->duration);
        // The end time was set from the old duration, so it has to be worked out anew after the
        // change.
        added->refreshEndTime();
    }
    return false;
}

bool GEffectSkillDuration::onUnitSpawned(Elemental* unit) {
    auto* snowball = dynamic_cast<ElementalSnowball*>(unit);
    // Class and key must both match, and the snowball's key must be listed in the definition as
    // well. The null test comes first, so a unit of another class is not examined further.
    if (!snowball || unit->key() != skill_keys::kSnowball || !keys.contains(skill_keys::kSnowball))
        return false;
    snowball->freezeDuration = static_cast<float>(stretched(snowball->freezeDuration));
    return false;
}

// ---------------------------------------------------------------------------------------------
// Giants and splitting

bool GEffectGiants::onUnitSpawned(Elemental* unit) {
    // Units of category 0 or 1 qualify by any chosen element, those of higher categories by air
    // alone. With air and fire chosen, a category 2 unit that has fire but no air stays as it is.
    const bool qualifies =
        unit->category <= 1 ? hasChosenElement(targets, *unit) : targets.air && unit->air > 0;
    if (!qualifies || unit->special)
        return false;
    unit->strength += 1;
    // The flag and the look are set together, so that the rules and the display agree about the
    // unit.
    unit->giant = true;
    unit->look().setGiant(true);
    return true;
}

bool GEffectSplitT2::onUnitSpawned(Elemental* unit) {
    if (!hasChosenElement(targets, *unit))
        return false;
    // Nothing splits here; only the unit's flag is cleared at its spawn.
    unit->splitsAsOne = false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Spreading enchants

tq::ResourceState GEGlobalEnchants::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    const XMLElement* read = propertyOf(element, "reduction");
    // The value is the element's text and not an attribute. Missing or unreadable text keeps the
    // present reduction without a message, and only a number that is not finite is logged.
    const char* text = read ? read->GetText() : nullptr;
    float value = 0;
    if (text && tinyxml2::XMLUtil::ToFloat(text, &value)) {
        // Durations are multiplied by this value, so an infinite or undefined one would spoil the
        // end times of the enchants.
        if (std::isfinite(value))
            reduction = value;
        else
            tq::logLine("Effect %s: \"reduction\" ignored, not a finite number", getPath().c_str());
    }
    return Effect::readXml(element, manager);
}

// Shortens a freshly cast enchant and spreads it over its owner's other lanes. An enchant without
// an owner is passed over, since the owner decides which lanes receive the copies.
bool GEGlobalEnchants::onEffectCast(Effect* cast) {
    if (busy || cast->kind != EffectSlotKind::Enchant || cast->key() == kUnspreadEnchant || !cast->owner)
        return false;
    // The copies are enchants of the same key with an owner, so casting them could bring them back
    // to this hook. While busy is set they are passed over; otherwise each would be shortened
    // again and spread in its turn.
    busy = true;
    // Must precede the spreading, because the copies take over this result: with a reduction of
    // 0.5, a duration of 10 becomes 5 here and in the copies. A negative, endless duration stays
    // negative under a positive factor.
    cast->duration = reduction * cast->duration;
    cast->refreshEndTime();
    // Taken down and shown again after the new end time is set, so the icon is made from the
    // shortened duration.
    hideOwnerIcon(*cast);
    showOwnerIcon(*cast);
    spreadCopies(*cast);
    busy = false;
    return false;
}

void GEGlobalEnchants::spreadCopies(const Effect& enchant) {
    for (BoardLane& lane : context.board.lanes) {
        // Skips the lane that already holds the original, which would otherwise receive a second
        // one.
        if (lane.owner != enchant.owner || lane.laneEnchant == &enchant)
            continue;
        const Variant variant = enchant.upgraded ? Variant::Upgraded : Variant::Basic;
        Effect* copy = context.world.spawnEffect(enchant.key(), variant);
        if (!copy)
            continue;
        // These settings have to be in place before the cast below, which puts the copy to work on
        // its lane.
        copy->enchantUnique = false;
        copy->duration = enchant.duration;
        if (copy->visual)
            copy->visual->setMuted(true);
        copy->cast(enchant.owner, nullptr, &lane, nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// Fixed lanes

tq::ResourceState GEFixedZones::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    if (const XMLElement* properties = element->FirstChildElement("properties"))
        properties->QueryBoolAttribute("autoZones", &autoZones);
    return Effect::readXml(element, manager);
}

// The side marker starts at side 1 and turns after every lane but the middle one of an odd count,
// so the first lane between the home lanes goes to side 2.
void GEFixedZones::onStart() {
    std::vector<BoardLane>& lanes = context.board.lanes;
    const size_t n = lanes.size();
    int marker = 1;
    for (size_t i = 0; i < n; ++i) {
        // No finite amount reaches an infinite limit. This applies to all lanes, including the
        // home lanes and the middle one, whether or not autoZones is set.
        lanes[i].captureMax = std::numeric_limits<float>::infinity();
        if (!autoZones)
            continue;
        const bool middle = n % 2 == 1 && i == n / 2;
        if (middle)
            continue;
        // The home lanes keep their owners but still turn the marker. With five lanes, lane 1 goes
        // to side 2, lane 2 is left out and lane 3 goes to side 1; with six, lanes 1 to 4 go to
        // sides 2, 1, 2, 1.
        if (i != 0 && i != n - 1)
            lanes[i].setOwner(context.player(marker), OwnerReset::Reset);
        marker = 3 - marker;
    }
    startGlobally();
}

// ---------------------------------------------------------------------------------------------
// Fixed buffs

tq::ResourceState GEFixedBuffs::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    if (const XMLElement* properties = element->FirstChildElement("properties")) {
        for (const XMLElement* buff = properties->FirstChildElement("buff"); buff;
             buff = buff->NextSiblingElement("buff")) {
            int set = 0;
            SkillKey key = 0;
            buff->QueryIntAttribute("set", &set);
            // A missing "set" leaves 0, the home lanes' set. A set out of range or an entry
            // without a readable id is skipped. A key listed twice in a set is kept twice and so
            // is twice as likely to be drawn.
            if (set < 0 || set >= static_cast<int>(sets.size()) ||
                buff->QueryIntAttribute("id", &key) != tinyxml2::XML_SUCCESS)
                continue;
            sets[static_cast<size_t>(set)].push_back(key);
        }
    }
    return Effect::readXml(element, manager);
}

void GEFixedBuffs::onStart() {
    if (!context.role.authoritative)
        return;
    // Braces evaluate their entries from left to right, so the random draws come in the order of
    // the sets. One draw serves all lanes of a kind, and the middle set is drawn even when an even
    // lane count leaves it unused.
    const std::array<SkillKey, 3> picks = {draw(0), draw(1), draw(2)};
    std::vector<BoardLane>& lanes = context.board.lanes;
    const size_t n = lanes.size();
    for (size_t i = 0; i < n; ++i) {
        const bool home = i == 0 || i == n - 1;
        const bool middle = n % 2 == 1 && i == n / 2;
        // With five lanes, lanes 0 and 4 take the first pick, 1 and 3 the second, and 2 the third.
        // Home is tested first, so a single lane, which is also the middle, counts as home.
        const SkillKey key = home ? picks[0] : middle ? picks[2] : picks[1];
        if (key != 0)
            placeBuff(lanes[i], key);
    }
    endTime = 0;
    showOnSkillBars();
}

SkillKey GEFixedBuffs::draw(size_t set) {
    const std::vector<SkillKey>& keys = sets[set];
    if (keys.empty()) {
        tq::logLine("Effect %s: buff set %zu is empty; its lanes stay without a buff", getPath().c_str(), set);
        // A key of 0 tells onStart to place nothing. Returning here also keeps the remainder below
        // from dividing by zero, and no random number is used up.
        return 0;
    }
    return keys[context.random.u32() % keys.size()];
}

void GEFixedBuffs::placeBuff(BoardLane& lane, SkillKey key) {
    std::unique_ptr<Effect> made = createEffect(context, key, Variant::Upgraded);
    if (!made) {
        tq::logLine("Effect %s: buff %d has no class; lane %llu stays without it", getPath().c_str(), key,
                    static_cast<unsigned long long>(lane.index));
        return;
    }
    made->loadForSkill(context.resources, EffectVisual::Keep);
    // The world takes ownership before the cast, and made is empty from here on.
    Effect* buff = context.world.addEffect(std::move(made));
    if (buff->visual)
        buff->visual->setMuted(true);
    // The caster is whoever owns the lane at this moment, so the owners have to be settled before
    // the buffs are placed.
    buff->cast(lane.owner, nullptr, &lane, nullptr);
}
