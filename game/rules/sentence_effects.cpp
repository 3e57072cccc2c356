/*
 * Dooms units by casting a separate delayed death on each, and lets some units of a lane's owner
 * grow into giants. The start, spawn, clone, lane-entry and capture hooks lead to sentence(),
 * where the filter, the kill limit and sentencedIds decide. Units refused on entering an enchanted
 * lane may be queued by id in giantPending, which the tick works off as they cross a line. The
 * plague variant has its own filter and slows capturing units instead of dooming them.
 */
#include "game/rules/sentence_effects.h"

#include "game/rules/board_lane.h"
#include "game/rules/death_effects.h"
#include "game/rules/effect_support.h"
#include "game/rules/elemental.h"
#include "game/rules/elemental_fx.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"
#include "game/rules/skill_keys.h"

#include <tinyxml2.h>

#include <memory>

namespace {

using tinyxml2::XMLElement;

Variant variantOf(const Effect& effect) { return effect.upgraded ? Variant::Upgraded : Variant::Basic; }

} // namespace

tq::ResourceState EffectSentence::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    if (const XMLElement* properties = element->FirstChildElement("properties"))
        readOwn(properties);
    return Effect::readXml(element, manager);
}

void EffectSentence::readOwn(const XMLElement* properties) {
    if (const XMLElement* doom = properties->FirstChildElement("sentence")) {
        doom->QueryBoolAttribute("split", &split);
        readFiniteAttribute(doom, "delay", delay, getPath());
        // A Query call leaves its variable alone when the attribute is absent, so without
        // "maxkills" the limit stays at -1, meaning none.
        doom->QueryIntAttribute("maxkills", &maxKills);
        readFiniteAttribute(doom, "costIncrease", costIncrease, getPath());
    }
    if (const XMLElement* giants = properties->FirstChildElement("giant")) {
        readFiniteAttribute(giants, "offset", giantOffset, getPath());
        giants->QueryIntAttribute("maxswaps", &giantMaxSwaps);
        giants->QueryBoolAttribute("tier2", &tier2);
    }
}

// The death is read from this sentence's own definition and strikes whatever the sentence took:
// the sentence's filter has judged the unit's immunity already.
bool EffectSentence::sentence(Elemental* unit) {
    // Spared units are in sentencedIds too, so one test covers both. A maxKills of 0 refuses every
    // unit.
    if (!unit || !appliesTo(unit) || reachedMaxKills() || sentencedIds.contains(unit->runningId))
        return false;
    auto death = std::make_unique<EffectDeath>(context, category, index, variantOf(*this),
                                               split ? DeathSplit::Split : DeathSplit::Whole);
    death->loadForSkill(context.resources, EffectVisual::Forget);
    death->kind = EffectSlotKind::Instant;
    death->duration = delay;
    death->bypassInmune = true;
    // The id and the count are recorded only after the cast succeeds, so a unit refused here can
    // be tried again and uses up none of maxKills.
    if (!castOnOneUnit(context, std::move(death), owner, *unit))
        return false;
    sentencedIds.insert(unit->runningId);
    ++sentencedCount;
    // The cost is set from the running total: with costIncrease 5, the third sentenced unit makes
    // it 15.
    if (key() == skill_keys::kPricedSentence)
        setSkillCosts(owner, skill_keys::kPricedSentence, static_cast<float>(sentencedCount) * costIncrease);
    if (reachedMaxKills())
        expire();
    return true;
}

// Sentencing may end the sentence, which lets go of its units and lane: the walks are over the
// units as they were.
void EffectSentence::onStart() {
    setSkillCosts(owner, key(), 0);
    // One kind of target is served: units before the lane, the lane before players. On a restart,
    // ids already in sentencedIds are passed over and sentencedCount goes on from where it was.
    if (!units().empty()) {
        for (Elemental* unit : std::vector<Elemental*>(units()))
            sentence(unit);
    } else if (lane) {
        for (Elemental* unit : std::vector<Elemental*>(lane->units))
            sentence(unit);
        showIcon(owner, IconBar::Buffs, *this);
    } else if (!players().empty()) {
        startOnPlayers();
    }
    startOwner = owner;
}

void EffectSentence::startOnPlayers() {
    if (!owner)
        return;
    if (targets.friendly) {
        attachPlayer(owner);
        showIcon(owner, IconBar::Debuffs, *this);
        spare(owner);
    }
    if (targets.enemy) {
        GamePlayer* opponent = otherSide(context, owner);
        attachPlayer(opponent);
        showIcon(owner, IconBar::Buffs, *this);
        showIcon(opponent, IconBar::Debuffs, *this);
        spare(opponent);
    }
}

// Marks the side's present units as dealt with but leaves sentencedCount alone, so they use up
// none of maxKills.
void EffectSentence::spare(const GamePlayer* side) {
    if (!side)
        return;
    for (const std::unique_ptr<Elemental>& unit : side->units())
        sentencedIds.insert(unit->runningId);
}

bool EffectSentence::GiantLine::waits(const Elemental& unit) const {
    // With the line at 30, a unit at 20 walking towards higher x gives -10 and waits; one at 40
    // walking the other way gives 10 times -1 and waits too. A unit exactly on the line no longer
    // waits.
    return (unit.transform.position.x - x) * towardsHigh < 0;
}

// Each pending unit waits until it has walked giantOffset of the lane from its side's end; then,
// on an owned lane, it turns giant when it may, or waits on. Vanished units, the turned and those
// of an ownerless lane are dropped, the last entry taking their place. Most units wait most frames:
// the walk over the waiting ones is a loop of its own.
void EffectSentence::onTick() {
    if (giantPending.empty())
        return;
    const GiantLine line = giantLine();
    size_t i = firstDue(context, giantPending, 0, line);
    while (i < giantPending.size()) {
        Elemental* unit = unitById(context, giantPending[i]);
        const bool owned = unit && lane && lane->owner;
        if (owned && !mayTurnGiant(*unit)) {
            i = firstDue(context, giantPending, i + 1, line);
            continue;
        }
        if (owned)
            turnGiant(*unit);
        // The former last entry now stands at i, so the search resumes at i and not at i + 1,
        // which would skip it this tick.
        giantPending[i] = giantPending.back();
        giantPending.pop_back();
        // giantIds counts the distinct units turned over the effect's whole life. At the limit the
        // end time becomes now and the rest of the queue is left unprocessed.
        if (giantMaxSwaps >= 0 && giantIds.size() >= static_cast<size_t>(giantMaxSwaps)) {
            endTime = context.matchTime();
            return;
        }
        i = firstDue(context, giantPending, i, line);
    }
}

EffectSentence::GiantLine EffectSentence::giantLine() const {
    if (kind != EffectSlotKind::Enchant || !lane || !owner)
        return {};
    // A lane from 10 to 50 with an offset of 0.25 gives a walk of 10: side 1's line lies at 20,
    // the other side's at 40.
    const float walk = (lane->xEnd - lane->xStart) * giantOffset;
    const bool fromLow = owner->side == 1;
    return {.paced = true, .towardsHigh = fromLow ? 1.0f : -1.0f, .x = fromLow ? lane->xStart + walk : lane->xEnd - walk};
}

size_t EffectSentence::firstDue(const MatchContext& context, const std::vector<uint64_t>& pending, size_t from,
                                const GiantLine& line) {
    if (!line.paced)
        return from;
    const uint64_t* ids = pending.data();
    const size_t count = pending.size();
    for (size_t i = from; i < count; ++i) {
        const Elemental* unit = unitById(context, ids[i]);
        // A unit that is gone counts as due, so that onTick() can drop its id. When all the rest
        // wait, the count returned below ends the loop there.
        if (!unit || !line.waits(*unit))
            return i;
    }
    return count;
}

bool EffectSentence::beatsTarget(const Elemental& unit) const {
    return (targets.fire && unit.water > 0) || (targets.earth && unit.fire > 0) || (targets.water && unit.earth > 0);
}

bool EffectSentence::mayTurnGiant(const Elemental& unit) const {
    // Checked at the line and not only on entry, since the effect's owner may have changed while
    // the unit was queued.
    if (unit.giant || !unit.owner || !owner || unit.owner->side != owner->side)
        return false;
    return (unit.category <= 1 || tier2) && beatsTarget(unit);
}

void EffectSentence::turnGiant(Elemental& unit) {
    // The recorded id also keeps the unit, and units naming it as their parent, from being queued
    // again in onUnitEnterLane().
    giantIds.insert(unit.runningId);
    unit.giant = true;
    unit.strength += 1;
    unit.look().setGiant(true);
}

void EffectSentence::onEnd() {
    // The owner is handled apart from the players: a sentence on enemies only gives it an icon
    // without attaching it.
    hideIcons(owner);
    for (GamePlayer* player : players())
        hideIcons(player);
}

void EffectSentence::hideIcons(GamePlayer* player) {
    hideIcon(player, IconBar::Debuffs, *this);
    hideIcon(player, IconBar::Buffs, *this);
}

// What the filter refuses (typically the owner's own units when friends are not sentenced) may
// wait to turn giant instead.
bool EffectSentence::onUnitEnterLane(Elemental* unit) {
    if (kind != EffectSlotKind::Enchant || !unit)
        return false;
    // Doom comes first: a unit sentenced here is not queued to turn giant.
    if (sentence(unit))
        return true;
    if (giantMaxSwaps == 0 || giantIds.contains(unit->runningId) || giantIds.contains(unit->parentRunningId) ||
        unit->giant || (unit->category > 1 && !tier2) || !beatsTarget(*unit))
        return false;
    giantPending.push_back(unit->runningId);
    return true;
}

bool EffectSentence::onCaptureStart(Elemental* unit) {
    if (lane && lane->owner)
        sentence(unit);
    return true;
}

void EffectSentence::onOwnerLost(GamePlayer* /*previous*/) { hideIcon(owner, IconBar::Buffs, *this); }

void EffectSentence::onOwnerGained() {
    // startOwner still names the owner at the last onStart(), so an upgraded enchant regained by
    // that same player starts again instead of ending.
    if (upgraded && kind == EffectSlotKind::Enchant && owner != startOwner) {
        endTime = context.matchTime();
        return;
    }
    onStart();
}

// Only a new unit: neither a split part nor a clone, which come with a state of their source.
bool EffectSentence::onUnitSpawned(Elemental* unit) {
    if (unit && unit->parentRunningId == 0 && unit->state == ElementalState::Created &&
        unit->previousState == ElementalState::Created)
        sentence(unit);
    return true;
}

// A clone bearing its source's running id is refused when that id is already in sentencedIds.
bool EffectSentence::onUnitCloned(Elemental* clone) { return sentence(clone); }

// ---------------------------------------------------------------------------------------------
// EffectPlague

bool EffectPlague::appliesTo(const Elemental* unit) const {
    if (!unit || !owner || !unit->owner)
        return false;
    const bool friendly = unit->owner->side == owner->side;
    const bool unwardedWeak = unit->key() == skill_keys::kWeakUnit && unit->countEffectsWithKey(skill_keys::kImmunity) == 0;
    // Skill immunity is weighed for enemies alone, and a weak unit passes in spite of it unless an
    // immunity effect is on it. sentence() asks this filter before it dooms a unit.
    const bool sidePasses = friendly ? targets.friendly : targets.enemy && (!unit->skillinmune || unwardedWeak);
    return sidePasses && passesElementsAndHeight(*unit) && unit->special;
}

bool EffectPlague::onCaptureStart(Elemental* unit) {
    if (!unit || !lane || !lane->owner)
        return true;
    // Taking off an earlier slow first keeps repeated capture starts from stacking them.
    unit->removeEffectsWithKey(skill_keys::kPlagueSlow);
    Effect* slow = context.world.spawnEffect(skill_keys::kPlagueSlow, variantOf(*this));
    if (!slow)
        return true;
    slow->targets = {.air = false, .weak = true, .strong = true};
    slow->ignoresSkillImmunity = true;
    slow->cast(owner, nullptr, nullptr, unit);
    return true;
}

bool EffectPlague::onCaptureEnd(Elemental* unit) {
    if (unit && lane && lane->owner)
        unit->removeEffectsWithKey(skill_keys::kPlagueSlow);
    return false;
}
