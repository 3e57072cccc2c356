/*
 * Puts units and unit effects into a running match: timed waves, a unit per cast skill, an effect
 * on new units, copies of cast units and the return of dying ones. Hooks or the wave timer append
 * entries to queues, and each tick makes at most one unit per queue from them through makeUnit,
 * then sets when that queue may release again. Waves and skill units are made only on the deciding
 * machine, which reports them by message; the two copying effects do neither check nor report.
 * Effects that must recognise units they already handled or made remember running ids, dropping
 * those no longer needed.
 */
#include "game/rules/global_spawn_effects.h"

#include "engine/core/game_clock.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "game/rules/board_fx.h"
#include "game/rules/effect_numbers.h"
#include "game/rules/effect_support.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"
#include "game/rules/skill.h"
#include "game/rules/skill_keys.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

using tinyxml2::XMLElement;

// How far a middle unit of a wave steps toward the other side before it is placed.
constexpr float kMiddleStep = 1.0f;
// Extra seconds between two death clones when the delay gives none.
constexpr double kNoDelayGap = 1.0;

Variant variantOf(bool upgraded) { return upgraded ? Variant::Upgraded : Variant::Basic; }

// A unit of the entry for its player; null (with one log line) for a key without a unit, whose
// entry is used up all the same.
Elemental* makeUnit(const Effect& maker, const PendingUnit& entry, UnitPlacement placement) {
    // An entry without a player makes nothing and logs nothing; the log line is kept for keys that
    // yield no unit.
    if (!entry.player)
        return nullptr;
    // A key is category x 100 + index, so 602 asks for category 6, index 2.
    Elemental* unit = maker.context.world.createElemental({.category = entry.key / 100,
                                                              .index = entry.key % 100,
                                                              .variant = variantOf(entry.upgraded),
                                                              .skin = entry.skin,
                                                              .player = entry.player,
                                                              .placement = placement});
    if (!unit)
        tq::logLine("Effect %s: key %d makes no unit; its entry is used up", maker.getPath().c_str(), entry.key);
    return unit;
}

// Online, the deciding machine tells the other of each unit it made: the unit's code (key,
// upgraded flag, side) and its own network id.
void tellUnitMade(MatchContext& context, const Elemental& unit) {
    // An ownerless unit is not reported, since the code needs the side of its owner.
    if (!context.role.online || !context.role.authoritative || !unit.owner)
        return;
    // Copied as raw bytes, 8 in all, code first and network id second; a reader of the message
    // depends on this order and width.
    const std::array<uint32_t, 2> fields = {
        encodeElementalWireCode({.key = unit.key(), .upgraded = unit.upgraded, .side = unit.owner->side}),
        unit.netId};
    tq::Message message("HostCreateElemental");
    std::memcpy(message.payload, fields.data(), sizeof fields);
    message.size = sizeof fields;
    context.bus.enqueue(message);
}

// A remembered id is still needed while its unit lives or a queue names it as a source.
bool liveUnit(const MatchContext& context, uint64_t runningId) {
    const Elemental* unit = unitById(context, runningId);
    // A unit that can still be found but is already Dead counts as gone, so its id may be
    // forgotten.
    return unit && unit->state != ElementalState::Dead;
}

} // namespace

namespace global_spawning {

// Due times here are both set from and compared with this channel; a time taken from another clock
// would not fit them.
double now(const MatchContext& context) {
    return context.clock.channelTime(MatchContext::kSpawnChannel);
}

// Yields the first element of that name, or null when it or "properties" is missing; callers that
// want the rest walk the siblings themselves.
const XMLElement* property(const XMLElement* element, const char* name) {
    const XMLElement* properties = element->FirstChildElement("properties");
    return properties ? properties->FirstChildElement(name) : nullptr;
}

void readBans(const XMLElement* element, std::unordered_set<SkillKey>& banned) {
    for (const XMLElement* ban = property(element, "ban"); ban; ban = ban->NextSiblingElement("ban")) {
        SkillKey key = 0;
        // A ban without a readable integer id is skipped, and a repeated one changes nothing in
        // the set.
        if (ban->QueryIntAttribute("id", &key) == tinyxml2::XML_SUCCESS)
            banned.insert(key);
    }
}

} // namespace global_spawning

using global_spawning::property;

// ---------------------------------------------------------------------------------------------
// Queues, remembered ids, bouncing

void PendingUnits::append(const PendingUnit& unit, int32_t count, double due, const Effect& owner) {
    // The due time counts only for an empty queue; otherwise the running pace goes on and new
    // units line up behind. With delay 2, three units appended at 10 come at 12, 14 and 16, and
    // one appended at 13 follows at 18, not 15.
    if (entries.empty())
        nextTime = due;
    for (int32_t i = 0; i < count; ++i) {
        // Checked per unit, so a large count fills the remaining room and only the excess is lost.
        // The flag limits the log to one line per queue, however often it overflows.
        if (entries.size() >= kCapacity) {
            if (!std::exchange(dropNoticed_, true))
                tq::logLine("Effect %s: a queue holds %zu units already; further units are dropped",
                            owner.getPath().c_str(), kCapacity);
            return;
        }
        entries.push_back(unit);
    }
}

// Used when remembered ids are cleared out: an id must outlive its unit while a waiting entry
// still has to be checked against it.
bool PendingUnits::holdsSource(uint64_t runningId) const {
    return std::any_of(entries.begin(), entries.end(),
                       [runningId](const PendingUnit& entry) { return entry.source == runningId; });
}

// While no side is set, both sides take the wave.
bool BounceTurn::takes(int number) const { return !side || side->side == number; }

void BounceTurn::struck(MatchContext& context, const Elemental& striker) {
    if (!waiting() || striker.key() == skill_keys::kTornado || !striker.owner)
        return;
    // The turn goes to the side that was hit: a striker of side 1 gives it to side 2. Tornadoes
    // and ownerless units never decide it.
    side = context.player(striker.owner->side == 1 ? 2 : 1);
}

// Called after a wave has been queued, so that the following one goes to the other side. Without
// bounce mode the side stays unset and both keep taking waves.
void BounceTurn::pass(MatchContext& context) {
    if (enabled)
        side = context.player(side && side->side == 1 ? 2 : 1);
}

// ---------------------------------------------------------------------------------------------
// Waves

tq::ResourceState GEAutoSpawn::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    if (const XMLElement* spawn = property(element, "spawn")) {
        // Once "spawn" is present, a number it leaves out means 0; without the element the members
        // keep their defaults.
        loop = minLoop = loopDecay = delay = 0;
        readFiniteAttribute(spawn, "loop", loop, *this);
        readFiniteAttribute(spawn, "minloop", minLoop, *this);
        readFiniteAttribute(spawn, "loopDecay", loopDecay, *this);
        readFiniteAttribute(spawn, "delay", delay, *this);
        spawn->QueryBoolAttribute("bounceMode", &bounce.enabled);
    }
    for (const XMLElement* entry = property(element, "elemental"); entry;
         entry = entry->NextSiblingElement("elemental")) {
        Wave wave;
        readFiniteAttribute(entry, "loop", wave.loop, *this);
        entry->QueryBoolAttribute("middle", &wave.middle);
        entry->QueryIntAttribute("count", &wave.count);
        entry->QueryIntAttribute("skin", &wave.skin);
        entry->QueryBoolAttribute("enhanced", &wave.enhanced);
        entry->QueryIntAttribute("id", &wave.id);
        waves.push_back(wave);
    }
    return Effect::readXml(element, manager);
}

void GEAutoSpawn::onStart() {
    for (int side = 1; side <= 2; ++side)
        attachPlayer(context.player(side));
    showOnSkillBars();
}

void GEAutoSpawn::onTick() {
    if (!context.role.authoritative)
        return;
    const double now = global_spawning::now(context);
    // Releasing before starting a wave means that a new wave's units appear in the next tick at
    // the earliest, even with delay 0. Units already queued also keep coming while the bounce turn
    // waits for a hit.
    releaseUnit(queue1, 1, now);
    releaseUnit(queue2, 2, now);
    // The check for an empty list also protects startWave, which indexes the waves and takes a
    // remainder by their number.
    if (now >= nextWave && !waves.empty() && !bounce.waiting())
        startWave(now);
}

void GEAutoSpawn::releaseUnit(PendingUnits& queue, int number, double now) {
    const PendingUnit* due = queue.due(now);
    if (!due)
        return;
    // Copied before the pop, which removes the entry the pointer refers to.
    const PendingUnit entry = *due;
    queue.pop();
    // Set before the unit is made, so an entry that yields no unit still uses up its delay.
    queue.nextTime = now + delay;
    Elemental* unit = makeUnit(*this, entry, entry.middle ? UnitPlacement::Deferred : UnitPlacement::Placed);
    if (!unit)
        return;
    // A middle unit is created unplaced so that it can be shifted first: from x = 0, side 1 is
    // placed from x = 1 and side 2 from x = -1.
    if (entry.middle) {
        tq::Vector3 at = unit->transform.position;
        at.x += number == 1 ? kMiddleStep : -kMiddleStep;
        unit->moveTo(at);
        context.world.placeElemental(*unit, nullptr);
    }
    tellUnitMade(context, *unit);
}

void GEAutoSpawn::startWave(double now) {
    Wave& wave = waves[waveIndex];
    // Advanced at once and wrapped round: three waves run 0, 1, 2, 0 and so on.
    waveIndex = (waveIndex + 1) % waves.size();
    const std::array<PendingUnits*, 2> queues = {&queue1, &queue2};
    for (int side = 1; side <= 2; ++side) {
        if (!bounce.takes(side))
            continue;
        const PendingUnit unit = {.key = wave.id,
                                  .upgraded = wave.enhanced,
                                  .skin = wave.skin,
                                  .player = context.player(side),
                                  .middle = wave.middle};
        // The first unit comes one delay after the wave starts, unless earlier units still wait in
        // that side's queue.
        queues[static_cast<size_t>(side - 1)]->append(unit, wave.count, now + delay, *this);
    }
    // The wave is a reference, so a negative gap is replaced for good: when its turn comes again,
    // the wave reuses the value fixed here, not the shared gap as shortened since.
    if (wave.loop < 0)
        wave.loop = loop;
    nextWave = now + wave.loop;
    // The shared gap shrinks by a share of the gap just used, down to minLoop. With loop 10,
    // loopDecay 0.1 and minLoop 5, a wave without its own gap waits 10 and leaves 9; the next such
    // wave waits 9 and leaves 8.1.
    loop = std::max(minLoop, loop - wave.loop * loopDecay);
    bounce.pass(context);
}

bool GEAutoSpawn::onTowerHit(Elemental* unit) {
    if (unit)
        bounce.struck(context, *unit);
    return false;
}

// ---------------------------------------------------------------------------------------------
// A unit per skill

tq::ResourceState GEAutoElemental::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    if (const XMLElement* spawn = property(element, "spawn")) {
        // Unlike the wave numbers, a key left out here keeps its default instead of becoming 0.
        spawn->QueryIntAttribute("air", &airKey);
        spawn->QueryIntAttribute("water", &waterKey);
        spawn->QueryIntAttribute("fire", &fireKey);
        spawn->QueryIntAttribute("earth", &earthKey);
    }
    global_spawning::readBans(element, banned);
    return Effect::readXml(element, manager);
}

bool GEAutoElemental::onOwnerSkillCast(Skill* skill) {
    if (!context.role.authoritative || !skill || banned.contains(skill->key()))
        return false;
    // Indexed by the skill's cost element: 1 air, 2 water, 3 fire, 4 earth. Slot 0 and values out
    // of range give key 0, which makes no unit.
    const std::array<SkillKey, 5> byElement = {0, airKey, waterKey, fireKey, earthKey};
    const int32_t element = skill->costElement;
    const SkillKey key = element >= 1 && element <= kElementCount ? byElement[static_cast<size_t>(element)] : 0;
    if (key == 0)
        return false;
    const PendingUnit entry = {.key = key, .upgraded = true, .player = context.player(skill->side)};
    Elemental* unit = makeUnit(*this, entry, UnitPlacement::Placed);
    if (unit)
        tellUnitMade(context, *unit);
    // True only when a unit really appeared, not merely because the skill had a key.
    return unit != nullptr;
}

// ---------------------------------------------------------------------------------------------
// An effect on every new unit

tq::ResourceState GEAutoEffect::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    if (const XMLElement* autoskill = property(element, "autoskill")) {
        autoskill->QueryIntAttribute("id", &effectKey);
        autoskill->QueryBoolAttribute("tier2", &tier2);
        autoskill->QueryBoolAttribute("enhanced", &enhanced);
    }
    return Effect::readXml(element, manager);
}

// Without tier2 only categories up to 1 pass. Clones, units without kill credit and units that
// stem from a parent are left out, and the remembered ids stop a second effect on the same unit.
bool GEAutoEffect::takes(const Elemental& unit) const {
    return !done.contains(unit.runningId) && !unit.isClone && !unit.noKillCredit && (tier2 || unit.category <= 1) &&
           takesElementsOf(unit) && unit.parentRunningId == 0;
}

// Muted before the cast, so that no unit's effect sounds: a match makes many.
bool GEAutoEffect::onUnitSpawned(Elemental* unit) {
    if (!unit || !takes(*unit))
        return false;
    Effect* given = context.world.spawnEffect(effectKey, variantOf(enhanced));
    if (!given) {
        tq::logLine("Effect %s: key %d makes no effect", getPath().c_str(), effectKey);
        return false;
    }
    if (given->visual)
        given->visual->setMuted(true);
    given->cast(unit->owner, nullptr, nullptr, unit);
    // The visuals the cast attaches to the unit exist only now, so they need muting separately
    // from the effect's own visual.
    for (const auto& [shownFor, fx] : unit->attachedFX) {
        if (shownFor == given && fx)
            fx->setMuted(true);
    }
    // Remembered only after a successful cast; the predicate tells which older ids are still worth
    // keeping.
    done.insert(unit->runningId, [this](uint64_t id) { return liveUnit(context, id); });
    return true;
}

// ---------------------------------------------------------------------------------------------
// Copies of cast units

tq::ResourceState GEAutoClone::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    if (const XMLElement* spawn = property(element, "spawn")) {
        count = 0;
        delay = 0;
        spawn->QueryIntAttribute("count", &count);
        readFiniteAttribute(spawn, "delay", delay, *this);
    }
    global_spawning::readBans(element, banned);
    return Effect::readXml(element, manager);
}

bool GEAutoClone::onUnitSpawned(Elemental* unit) {
    // The flag keeps a copy made in onTick from queueing copies of itself, which would never end.
    // Only units coming straight from the Created state are copied.
    if (copying_ || !unit || banned.contains(unit->key()) || unit->previousState != ElementalState::Created)
        return false;
    const double now = global_spawning::now(context);
    queue.append({.key = unit->key(),
                  .upgraded = unit->upgraded,
                  .skin = unit->skin,
                  .player = unit->owner,
                  .source = unit->runningId},
                 count, now + delay, *this);
    return true;
}

// An entry whose source is a copy makes nothing and costs no time.
void GEAutoClone::onTick() {
    const double now = global_spawning::now(context);
    const PendingUnit* due = queue.due(now);
    while (due && cloned.contains(due->source)) {
        queue.pop();
        due = queue.due(now);
    }
    if (!due)
        return;
    const PendingUnit entry = *due;
    queue.pop();
    queue.nextTime = now + delay;
    // Raised only around the creation, so that units from other sources are still copied.
    copying_ = true;
    Elemental* copy = makeUnit(*this, entry, UnitPlacement::Placed);
    copying_ = false;
    if (copy)
        cloned.insert(copy->runningId,
                      [this](uint64_t id) { return liveUnit(context, id) || queue.holdsSource(id); });
}

// ---------------------------------------------------------------------------------------------
// Dying units brought back

tq::ResourceState GEDeathClone::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    if (const XMLElement* spawn = property(element, "spawn")) {
        count = 0;
        delay = 0;
        // These three are cleared, so "spawn" must name each cause it wants; inverted and
        // retrofeed keep their defaults when left out.
        combat = skills = tower = false;
        spawn->QueryIntAttribute("count", &count);
        readFiniteAttribute(spawn, "delay", delay, *this);
        spawn->QueryBoolAttribute("combat", &combat);
        spawn->QueryBoolAttribute("skills", &skills);
        spawn->QueryBoolAttribute("tower", &tower);
        spawn->QueryBoolAttribute("inverted", &inverted);
        spawn->QueryBoolAttribute("retrofeed", &retrofeed);
    }
    global_spawning::readBans(element, banned);
    return Effect::readXml(element, manager);
}

bool GEDeathClone::appliesTo(const Elemental* unit) const { return unit && passesElementsAndHeight(*unit); }

bool GEDeathClone::onUnitSpawned(Elemental* unit) { return attachUnit(unit, UnitAttach::Filtered); }

// A unit that survived damage has no killer and cause 0: with skills it qualifies too.
bool GEDeathClone::qualifies(const Elemental& unit, const Elemental* killer) const {
    // A non-special unit of category 2 or higher with hit points below 0 counts as splitting and
    // is not brought back; at exactly 0 it still can be.
    const bool splitting = unit.hitPoints < 0 && unit.category > 1 && !unit.special;
    if (banned.contains(unit.key()) || splitting)
        return false;
    // At most one of the three cases fits a given death: a killer with cause ByKiller, no killer
    // and no tower strike, or a tower strike. A killer with some other cause fits none.
    return (combat && killer && unit.deathCause == DeathCause::ByKiller) ||
           (skills && !killer && unit.deathCause != DeathCause::TowerStrike) || (tower && unit.deathCause == DeathCause::TowerStrike);
}

bool GEDeathClone::onUnitDamaged(Elemental* unit, Elemental* killer) {
    if (suspended || !unit || unit->key() == skill_keys::kTornado || unit->noKillCredit)
        return false;
    const bool cloning = qualifies(*unit, killer);
    if (cloning && unit->owner) {
        // Not inverted, an original returns to its own side and a killed clone goes to the other;
        // inverted, it is the reverse. So with retrofeed a unit of side 1 comes back for side 1,
        // then for side 2, then for side 1 again.
        GamePlayer* target = unit->isClone != inverted ? otherSide(context, unit->owner) : unit->owner;
        PendingUnits& queue = target && target->side == 2 ? queue2 : queue1;
        queue.append({.key = unit->key(),
                      .upgraded = unit->upgraded,
                      .skin = unit->skin,
                      .player = target,
                      .source = unit->runningId},
                     count, global_spawning::now(context) + delay, *this);
    }
    // Detached whether or not it qualified, so the first damage handled here settles the matter
    // and one attachment queues a unit at most once.
    unit->detachEffect(this, EffectDetach::TellEffect);
    return cloning;
}

void GEDeathClone::onTick() {
    const double now = global_spawning::now(context);
    releaseClone(queue1, now);
    releaseClone(queue2, now);
}

// The clones carry the clone mark, so that a clone killed again comes back for the side the
// inversion and the mark agree on.
void GEDeathClone::releaseClone(PendingUnits& queue, double now) {
    const PendingUnit* due = queue.due(now);
    if (!due)
        return;
    const PendingUnit entry = *due;
    queue.pop();
    // The extra second applies only while more clones wait: with delay 0, three queued clones come
    // at t, t + 1 and t + 2, while a delay of 2 spaces them by 2 alone.
    queue.nextTime = now + delay + (delay <= 0 && !queue.entries.empty() ? kNoDelayGap : 0);
    // Without retrofeed a clone does not return again, yet its entry has already taken its turn
    // and the pause after it.
    if (!retrofeed && processed.contains(entry.source))
        return;
    Elemental* clone = makeUnit(*this, entry, UnitPlacement::Placed);
    if (!clone)
        return;
    clone->isClone = true;
    processed.insert(clone->runningId, [this](uint64_t id) {
        // Both queues are asked, because a killed clone may be queued for either side.
        return liveUnit(context, id) || queue1.holdsSource(id) || queue2.holdsSource(id);
    });
}
