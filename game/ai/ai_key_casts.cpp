/*
 * Turns the predictions of the game report into casts. Each cast function tests one skill or a
 * small family against an event or the whole board, looks up a slot (negative means none fits) and
 * hands it to castAt or castPlain, whose success it usually returns so that the caller knows
 * whether the decision is spent. Some state outlives a call: readySlot and readyAt tie
 * castSpawners to the 807 and 1004 casts, and rallyCounter, want807 and the two seen flags carry
 * over between decisions. The events and lanes come from the report, so it must be built for the
 * present match state before any of these run. The last functions are the small queries on lanes,
 * cooldowns and slots that the casts share.
 */
#include "game/ai/ai_brain.h"

#include "game/ai/ai_units.h"
#include "game/rules/match_context.h"
#include "game/rules/board_lane.h"
#include "game/rules/combat.h"
#include "game/rules/cooldown.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/skill.h"
#include "game/rules/skill_keys.h"
#include "game/rules/tower.h"

#include <algorithm>
#include <cmath>

// The brain knows these skills only by their keys: what each does belongs to the game's data.
namespace {

// Sent ahead of many of the casts below. Its own result is ignored there, so the main cast goes on
// whether or not this one was ready.
constexpr SkillKey kCompanion = 407;
constexpr SkillKey kRevive = 1001;
constexpr SkillKey kRecall = 1004;
// Own units with these keys are passed over by target910, even when they are about to lose a
// fight.
constexpr SkillKey kGuardKeys[] = {skill_keys::kShadow, skill_keys::kAsh};
// Effect keys looked for on units. The same numbers are the skill keys that castSpawners casts, so
// a new spawner has to be added in both places.
constexpr SkillKey kSpawnerCarried[] = {505, 511, 611};
// The enemy skills that the shield answers when they are nearly ready.
constexpr SkillKey kShieldAnswers[] = {203, 206, 207, 412, 504, 406, 607};

// Seconds: how late a losing fight still gets a revive; how close to ready an enemy skill makes the
// shield worth it; how long after readiness a rally may reach anywhere; how long the spawners wait
// after 807 or 1004 were found ready.
constexpr float kLoserWindow = 2.0f;
constexpr double kShieldLead = 3.0;
// Shorter than kSpawnerHold on purpose of order: between 4 and 4.5 seconds after a readiness,
// cast807 may already reach a carrier anywhere while castSpawners still holds back.
constexpr double kRallyReach = 4.0;
constexpr double kSpawnerHold = 4.5;

// Values of elementVerdict, numbered like CombatOutcome with the own unit as the first fighter: 2
// when the enemy unit falls, 4 when both do.
constexpr int32_t kOwnWins = 2;
constexpr int32_t kTie = 4;

bool isOneOf(SkillKey key, std::initializer_list<SkillKey> keys) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

template <size_t N>
bool isOneOf(SkillKey key, const SkillKey (&keys)[N]) {
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

int32_t outcome(CombatOutcome value) { return static_cast<int32_t>(value); }

// 1 water, 2 fire, 3 earth: the first of the unit's elements in that order; 0 for none.
int wheelElement(const Elemental& unit) {
    // The order decides for units of several elements: one with water and earth above 0 counts as
    // water, and its earth plays no part in the verdict.
    if (unit.water > 0)
        return 1;
    if (unit.fire > 0)
        return 2;
    return unit.earth > 0 ? 3 : 0;
}

bool aboveTier1(const Elemental& unit) { return unit.category > 1; }
// What a unit weighs in the recall's counts.
int32_t weightOf(const Elemental& unit) { return aboveTier1(unit) ? 2 : 1; }
// Above tier 1, alive and open to skills.
bool sturdy(const Elemental& unit) { return aboveTier1(unit) && unit.hitPoints > 0 && !unit.skillinmune; }
bool frozen(const Elemental& unit) { return unit.state == ElementalState::Frozen; }
bool carriesSpawner(const Elemental& unit) {
    // One carried effect of the listed keys is enough; how many copies the unit has makes no
    // difference.
    return std::any_of(std::begin(kSpawnerCarried), std::end(kSpawnerCarried),
                       [&unit](SkillKey key) { return unit.countEffectsWithKey(key) > 0; });
}
float xOf(const Elemental& unit) { return unit.transform.position.x; }
// Whether the two walk toward each other.
bool closing(Elemental& unit, Elemental& other) {
    // Negative when the gap shrinks. A unit at 10 with speed 2 and another at 30 with speed -1
    // give (-1 - 2) * (30 - 10) = -60. Catching up from behind counts as well: speeds 3 and 1 give
    // -40. Equal speeds or equal positions give 0 and do not count.
    return (unitSpeed(other) - unitSpeed(unit)) * (xOf(other) - xOf(unit)) < 0;
}
// The score mask of the counter unit: the unit's water to strong bits, ground, defense, exact.
uint32_t counterMask(uint32_t elements) {
    return elements | AIScore::Ground | AIScore::Defense | AIScore::ExactTargets;
}

} // namespace

int32_t AIBrain::elementVerdict(const Elemental& own, const Elemental& enemy) {
    // Rows: the own unit's element; columns: the enemy's (water, fire, earth).
    static constexpr int32_t kVerdicts[3][3] = {{4, 2, 3}, {3, 4, 2}, {2, 3, 4}};
    // Water against fire reads row 1, column 2 and gives 2, an own win; water against earth gives
    // 3, a loss. If either unit has no element the result is 0, which equals neither kOwnWins nor
    // kTie, so callers treat it as no advantage.
    const int row = wheelElement(own);
    const int column = wheelElement(enemy);
    return row && column ? kVerdicts[row - 1][column - 1] : 0;
}

bool AIBrain::cast407() {
    const int32_t slot = castableSlot(kCompanion);
    return slot >= 0 && castPlain(slot);
}

bool AIBrain::cast1001OnLoser(const AIEvent& event) {
    // Fights further away than the window are left for a later decision, when the prediction may
    // have changed.
    if (event.time > kLoserWindow || !event.ownUnit || !event.enemyUnit)
        return false;
    Elemental* unit = nullptr;
    BoardLane* lane = nullptr;
    if (event.kind == outcome(CombatOutcome::FirstDies)) {
        unit = event.ownUnit;
        lane = event.ownLane;
    } else if (event.kind == outcome(CombatOutcome::BothDie) && !aboveTier1(*event.ownUnit) &&
               !aboveTier1(*event.enemyUnit)) {
        unit = event.enemyUnit;
        lane = event.enemyLane;
    } else {
        return false;
    }
    // The slot is looked up before 407 goes out, so 407 is not spent when there is no revive to
    // follow it. The same order is kept in the other casts that use it.
    const int32_t slot = skills.pickByKey(kRevive, lane, unit);
    if (slot < 0)
        return false;
    cast407();
    return castAt(slot, unit, lane);
}

bool AIBrain::cast1001OnFrozen(const AIEvent& event) {
    if (!event.ownUnit || !event.enemyUnit)
        return false;
    const int32_t slot = skills.pickByKey(kRevive, event.ownLane, event.ownUnit);
    if (slot < 0)
        return false;
    const bool tier1Pair = !aboveTier1(*event.ownUnit) && !aboveTier1(*event.enemyUnit);
    // Two tier 1 units of the same element, such as water against water, are left alone. If one of
    // them is above tier 1, the verdict is not asked and the cast goes ahead.
    if (tier1Pair && elementVerdict(*event.ownUnit, *event.enemyUnit) == kTie)
        return false;
    return castAt(slot, event.ownUnit, event.ownLane);
}

// A threat has no own unit or lane: it asks only whether a haste or lane buff is ready, then
// hurries the own unit that will meet its enemy unit further on.
bool AIBrain::cast204or410Paired(const AIEvent& event) {
    // A cheap early exit: without a slot for either key on the event's own lane and unit, the
    // encounters are not searched.
    if (skills.pickByKey(skill_keys::kHaste, event.ownLane, event.ownUnit) < 0 &&
        skills.pickByKey(410, event.ownLane, event.ownUnit) < 0)
        return false;
    const bool ownDies = event.kind == outcome(CombatOutcome::FirstDies);
    for (const AIEvent& pair : report.encounters) {
        // Looks for a fight of the same enemy unit at the event's distance or up to pairWindow
        // beyond it. With a distance of 100 and a window of 50, fights from 100 to 150 are
        // considered.
        if (pair.enemyUnit != event.enemyUnit || pair.distance < event.distance ||
            pair.distance > event.distance + pairWindow)
            continue;
        // A fight that the own unit survives alone is worth hurrying to in any case. One that
        // costs both units is accepted just when the event itself would lose the own unit, since a
        // trade is then the better result.
        const bool bothOrStrong = pair.kind == outcome(CombatOutcome::BothDie) || pair.kind == AIEvent::kStrongThreat;
        if (pair.kind != outcome(CombatOutcome::SecondDies) && !(bothOrStrong && ownDies))
            continue;
        // Haste comes first. The 410 fallback is left out when the pair stands in the event's own
        // lane; for a threat, whose own lane is null, a pair whose unit stands in a lane passes.
        int32_t slot = skills.pickByKey(skill_keys::kHaste, pair.ownLane, pair.ownUnit);
        if (slot < 0 && pair.ownLane != event.ownLane)
            slot = skills.pickByKey(410, pair.ownLane, pair.ownUnit);
        if (slot >= 0)
            return castAt(slot, pair.ownUnit, pair.ownLane);
    }
    return false;
}

bool AIBrain::cast503OnGroundUnit(const AIEvent& event) {
    Elemental* target = event.enemyUnit;
    if (!target)
        return false;
    const int32_t slot = skills.pickByKey(503, event.enemyLane, target);
    if (slot < 0 || onAir(*target) || target->skillinmune || frozen(*target))
        return false;
    // The distance means different things here. With an own unit it is the gap of the fight,
    // checked against strikeDistance; without one it is the way left to the own tower, and the
    // enemy unit must also stand in the own base lane.
    const bool inReach = event.ownUnit ? event.distance < strikeDistance && event.ownUnit->key() != skill_keys::kShadow
                                       : event.enemyLane == ownBaseLane() && event.distance <= nearDistance;
    if (!inReach)
        return false;
    cast407();
    return castAt(slot, target, event.enemyLane);
}

int32_t AIBrain::counterUnitSlot(const AIEvent& event, const AIEvent* next) {
    // A tier 1 enemy unit in the next event settles the choice: this pick is returned even when it
    // is -1, and neither the present event nor the element edges are tried. A null next, or one
    // with a stronger unit, goes on below.
    if (next && next->enemyUnit && !aboveTier1(*next->enemyUnit))
        return skills.pick(AIKind::Elemental, 2, counterMask(unitElementBits(*next->enemyUnit, AirAndTier::LeftOut)));
    if (event.enemyUnit) {
        const int32_t slot =
            skills.pick(AIKind::Elemental, 2, counterMask(unitElementBits(*event.enemyUnit, AirAndTier::LeftOut)));
        if (slot >= 0)
            return slot;
    }
    // With no counter to a particular unit, the elements are tried in the order of elementEdge.
    // The three excluded keys are refused just on this path; the picks above may still return
    // them.
    for (const AIElementEdge& edge : elementEdge) {
        const int32_t slot = skills.pick(AIKind::Elemental, 2, counterMask(static_cast<uint32_t>(edge.element)));
        if (slot >= 0 && !isOneOf(skillAt(slot)->key(), {604, 508, 506}))
            return slot;
    }
    return -1;
}

bool AIBrain::castCounterUnit(const AIEvent& event, const AIEvent* next) {
    const int32_t slot = counterUnitSlot(event, next);
    if (slot < 0)
        return false;
    // The snowball is the one counter cast here without 407 ahead of it.
    if (skillAt(slot)->key() != skill_keys::kSnowball)
        cast407();
    return castPlain(slot);
}

bool AIBrain::cast201On501() {
    const int32_t slot = castableSlot(201);
    if (slot < 0)
        return false;
    // The lanes run from the own base to the enemy base, so with several such units the one in the
    // lane nearest the own base is taken.
    for (const AILaneInfo& info : report.lanes) {
        for (Elemental* unit : info.lane->units) {
            if (unit->key() == skill_keys::kTempest) {
                cast407();
                return castAt(slot, unit, info.lane);
            }
        }
    }
    return false;
}

bool AIBrain::castSpellAtUnit(const AIEvent& event) {
    Elemental* target = event.enemyUnit;
    if (!target || !(event.distance < strikeDistance) || aboveTier1(*target))
        return false;
    // unitElementBits is asked to leave air out, so the air bit is added here for a unit whose air
    // is above 0. The counter unit's mask asks for ground instead.
    const uint32_t scores =
        unitElementBits(*target, AirAndTier::LeftOut) | (target->air > 0 ? AIScore::Air : 0) | AIScore::Defense;
    const int32_t slot = skills.pick(AIKind::Spell, 1, scores, event.enemyLane, target);
    if (slot < 0)
        return false;
    cast407();
    return castAt(slot, target, event.enemyLane);
}

// Finds the unit of the enemy side that closes in on the given unit on the same line, ground or
// air, and is nearest along x. The first of equals is kept. Null when there is no enemy player or
// nobody is closing.
Elemental* AIBrain::nearestChaser(Elemental& unit, const Elemental* except) const {
    GamePlayer* other = enemy();
    Elemental* nearest = nullptr;
    if (!other)
        return nullptr;
    for (const std::unique_ptr<Elemental>& candidate : other->units()) {
        if (candidate.get() == except || onAir(*candidate) != onAir(unit) || !closing(unit, *candidate))
            continue;
        if (!nearest || std::fabs(xOf(*candidate) - xOf(unit)) < std::fabs(xOf(*nearest) - xOf(unit)))
            nearest = candidate.get();
    }
    return nearest;
}

bool AIBrain::cast512OnRunner(const AIEvent& event) {
    Elemental* runner = event.ownUnit;
    // An event without an own unit ends here, as does a runner that is neither a tempest nor has a
    // strength of at least 1.
    if (!runner || !(runner->key() == skill_keys::kTempest || runner->strength >= 1))
        return false;
    int32_t slot = skills.pickByKey(512, event.ownLane, runner);
    if (slot >= 0) {
        // With 512 at hand, a runner still too far from its goal ends the attempt; the general
        // buff below is not tried in its place.
        if (event.distance > checkpointReach)
            return false;
        Elemental* chaser = aboveTier1(*runner) ? nullptr : nearestChaser(*runner, event.enemyUnit);
        // The chaser is passed as the first fighter, so SecondDies means that the runner would be
        // killed. Casting is then pointless. Runners above tier 1 skip this test, and the event's
        // own enemy unit is left out of the search.
        if (chaser && predictCombat(*chaser, *runner) == CombatOutcome::SecondDies)
            return false;
    } else {
        // Reached when no 512 slot fits. Any unit buff that scores on these bits will do, with no
        // limit on distance and no look at chasers.
        slot = skills.pick(AIKind::UnitBuff, 1, AIScore::Air | AIScore::Defense | AIScore::Ground, event.ownLane, runner);
        if (slot < 0)
            return false;
    }
    cast407();
    return castAt(slot, runner, event.ownLane);
}

bool AIBrain::cast507or613NearBase(const AIEvent& event) {
    // Personality types other than 1 to 4 play as type 0.
    if (type >= 2 && type <= 4)
        return false;
    // Of the two keys 507 is preferred. The event must be a threat, that is, have an enemy unit
    // and no own unit, so its distance is the way left to the own tower.
    const int32_t slot = firstCastable({507, 613});
    if (slot < 0 || !event.enemyUnit || event.ownUnit || event.enemyUnit->skillinmune ||
        !(event.distance < nearDistance))
        return false;
    return castPlain(slot);
}

bool AIBrain::cast613NearEnemyTower(const AIEvent& event) {
    const int32_t slot = castableSlot(613);
    GamePlayer* other = enemy();
    if (slot < 0 || !event.ownUnit || !event.enemyUnit || !other || !other->tower)
        return false;
    // Measured from the own unit to the enemy tower, not from the event's distance, which in a
    // fight is the gap between the two units.
    if (std::fabs(xOf(*event.ownUnit) - towerX(*other)) > towerGuardDistance)
        return false;
    return castPlain(slot);
}

bool AIBrain::cast310Duel(const AIEvent& event) {
    const int32_t slot = castableSlot(310);
    Elemental* own = event.ownUnit;
    Elemental* other = event.enemyUnit;
    if (slot < 0 || !own)
        return false;
    // Without an enemy unit the event is an arrival: the own unit gets the cast when it is sturdy
    // and close to what it will reach.
    if (!other) {
        if (!sturdy(*own) || !(event.distance < nearDistance))
            return false;
        cast407();
        return castAt(slot, own, event.ownLane);
    }
    if (event.distance >= duelDistance || other->countEffectsWithKey(skill_keys::kFlagCarrier) > 0)
        return false;
    const int32_t verdict = elementVerdict(*own, *other);
    // A weak own unit is not worth the cast itself, so the sturdy opponent becomes the target,
    // provided the own element beats it.
    if (!sturdy(*own)) {
        if (!sturdy(*other) || verdict != kOwnWins)
            return false;
        cast407();
        return castAt(slot, other, event.enemyLane);
    }
    // Both are sturdy: they must share a lane, and a tie is good enough in the own base lane,
    // where the own side has to hold. 407 is not sent ahead in this case.
    if (sturdy(*other)) {
        const bool sameLane = event.ownLane && event.ownLane == event.enemyLane;
        const bool duel = verdict == kOwnWins || (verdict == kTie && event.ownLane == ownBaseLane());
        return sameLane && duel && castAt(slot, own, event.ownLane);
    }
    // The own unit is sturdy and the opponent is not, so the fight has to be within strikeDistance
    // as well as duelDistance, and the element must win.
    if (!(event.distance < strikeDistance) || verdict != kOwnWins)
        return false;
    cast407();
    return castAt(slot, own, event.ownLane);
}

// In the enemy base lane the first own unit of key 208, else the nearest; elsewhere the nearest,
// ground units of key 101 left out. The enemy base lane's choice wins.
const AIEvent* AIBrain::target910() const {
    const BoardLane* enemyBase = enemyBaseLane();
    const AIEvent* base208 = nullptr;
    const AIEvent* nearestInBase = nullptr;
    const AIEvent* nearestElsewhere = nullptr;
    const auto nearer = [](const AIEvent* best, const AIEvent& event) { return !best || event.distance < best->distance; };
    for (const AIEvent& event : report.encounters) {
        // Candidates are fights in which the own unit alone is predicted to die, within
        // strikeDistance.
        if (event.kind != outcome(CombatOutcome::FirstDies) || event.distance > strikeDistance || !event.ownUnit ||
            isOneOf(event.ownUnit->key(), kGuardKeys))
            continue;
        const SkillKey key = event.ownUnit->key();
        if (event.ownLane == enemyBase) {
            // The encounters are sorted by time, so the first unit kept here is the one whose
            // fight comes soonest, whatever its distance.
            base208 = !base208 && key == skill_keys::kWeakUnit ? &event : base208;
            nearestInBase = nearer(nearestInBase, event) ? &event : nearestInBase;
        } else if (!(key == 101 && !onAir(*event.ownUnit)) && nearer(nearestElsewhere, event)) {
            nearestElsewhere = &event;
        }
    }
    if (base208)
        return base208;
    // The result points into report.encounters and is good until the report is rebuilt.
    return nearestInBase ? nearestInBase : nearestElsewhere;
}

bool AIBrain::cast910() {
    const int32_t slot = castableSlot(910);
    const AIEvent* target = slot >= 0 ? target910() : nullptr;
    if (!target)
        return false;
    cast407();
    return castAt(slot, target->ownUnit, target->ownLane);
}

bool AIBrain::cast902() {
    const int32_t slot = castableSlot(skill_keys::kPricedSentence);
    GamePlayer* other = enemy();
    if (slot < 0 || !other)
        return false;
    // Once an enemy 1004 or 807 was seen cooling, its return to readiness holds the shield back.
    for (const std::unique_ptr<Skill>& skill : other->skills) {
        // The flags live in the brain and are set but not cleared here. If 1004 is cooling at one
        // decision and ready at a later one, the shield is held back; if it has been ready from
        // the start, its flag stays false and it holds nothing back.
        bool* seen = !skill ? nullptr
                     : skill->key() == kRecall ? &seen1004Unready
                     : skill->key() == skill_keys::kImmunity  ? &seen807Unready
                                               : nullptr;
        if (!seen)
            continue;
        if (!skillCastable(*skill))
            *seen = true;
        else if (*seen)
            return false;
    }
    for (const std::unique_ptr<Skill>& skill : other->skills) {
        // A skill with 2.5 seconds left is under the 3 second lead and brings the shield out. A
        // skill that is ready has 0 left and does so too.
        if (skill && isOneOf(skill->key(), kShieldAnswers) && cooldownLeft(*skill) < kShieldLead)
            return castPlain(slot);
    }
    return false;
}

bool AIBrain::cast1002() {
    const int32_t slot = castableSlot(skill_keys::kMeteor);
    if (slot < 0)
        return false;
    int64_t attackSum = 0;
    for (const AIEvent& attack : report.attacks) {
        if (!attack.ownUnit || attack.time > arrivalWindow || attack.ownUnit->skillinmune)
            continue;
        // A coming attacker that can take 807 gets it at once and the decision ends there, so the
        // meteor is kept. The attack sum therefore collects units for which no such slot was
        // found.
        const int32_t rally = skills.pickByKey(skill_keys::kImmunity, attack.ownLane, attack.ownUnit);
        if (rally >= 0)
            return castAt(rally, attack.ownUnit, attack.ownLane);
        attackSum += attack.ownUnit->strength;
    }
    int64_t threatSum = 0;
    for (const AIEvent& threat : report.threats) {
        // Threats that arrive by waveTime are left out; the sum holds the strength of the later
        // ones that are open to skills.
        if (threat.enemyUnit && !threat.enemyUnit->skillinmune && threat.time > waveTime)
            threatSum += threat.enemyUnit->strength;
    }
    const int64_t towerHp = owner->tower ? owner->tower->hitpoints : 0;
    // Two cases fire it: late threats with no attack of our own, or an attack while the threats
    // together cannot bring down the own tower. With an attack sum of 5 and threats of 30, a tower
    // with 40 hitpoints casts, one with 20 goes on to the test below.
    if ((threatSum != 0 && attackSum == 0) || (attackSum != 0 && threatSum < towerHp))
        return castPlain(slot);
    return meteorOnLateThreats(slot);
}

bool AIBrain::meteorOnLateThreats(int32_t slot) {
    GamePlayer* other = enemy();
    const float enemyTower = other ? towerX(*other) : 0.0f;
    for (const AIEvent& threat : report.threats) {
        if (threat.enemyUnit && threat.enemyUnit->key() == 208 && threat.time > waveTime &&
            threat.distance < nearDistance && enemyTower < nearDistance)
            return castPlain(slot);
    }
    // The last reason is sheer number: more than minFreeUnits enemy units open to skills. Without
    // an enemy player the count is 0.
    const auto open = other ? std::count_if(other->units().begin(), other->units().end(),
                                            [](const std::unique_ptr<Elemental>& unit) { return !unit->skillinmune; })
                            : 0;
    return open > minFreeUnits && castPlain(slot);
}

bool AIBrain::cast1004() {
    const int32_t slot = castableSlot(kRecall);
    if (slot < 0)
        return false;
    // While the side holds either effect, each call with 1004 castable adds one. With a rallyCount
    // of 3 the fourth such call casts and starts over; the earlier ones still go on to the other
    // reasons below.
    if (sideHolds(skill_keys::kPricedSentence) || sideHolds(507)) {
        if (++rallyCounter > rallyCount) {
            rallyCounter = 0;
            return castPlain(slot);
        }
    }
    if (recallCounts())
        return castPlain(slot);
    // The last reason aims 1004 at a single carrier and its lane instead of casting it plainly.
    Elemental* carrier = spawnerCarrier(spawnDelay);
    return carrier && castAt(slot, carrier, laneHolding(*carrier));
}

bool AIBrain::recallCounts() const {
    int32_t copies = 0;
    int32_t sturdyEnemies = 0;
    if (GamePlayer* other = enemy()) {
        for (const std::unique_ptr<Elemental>& unit : other->units()) {
            copies += unit->isClone ? weightOf(*unit) : 0;
            // Unlike sturdy(), this counts tier 1 units too, with weight 1, and asks for more than
            // 1 hit point.
            sturdyEnemies += unit->hitPoints > 1 && !unit->skillinmune ? weightOf(*unit) : 0;
        }
    }
    int32_t weight = 0;
    int32_t outside = 0;
    const BoardLane* base = ownBaseLane();
    for (const std::unique_ptr<Elemental>& unit : owner->units()) {
        // Own units count when they are frozen, or when they carry a marked effect and no
        // readiness is being remembered.
        if (!frozen(*unit) && !(unit->hasMarkedEffect() && readySlot == -1))
            continue;
        weight += weightOf(*unit);
        outside += laneHolding(*unit) != base ? 1 : 0;
    }
    // The divisions drop remainders. Three open tier 1 enemies are enough, as 3 / 3 = 1; two are
    // not, as 2 / 2 = 1 is not above 1 and 2 / 3 = 0. One frozen own unit or one enemy copy
    // suffices on its own.
    return outside + sturdyEnemies / 2 + copies > 1 || weight + sturdyEnemies / 3 + copies > 0;
}

// Carriers near the own tower or outside the base lane wait until a readiness is older than the age.
Elemental* AIBrain::spawnerCarrier(double readyAge) const {
    // With readyAt at 100 and an age of 4, carriers anywhere are open to choice once gameTime is
    // past 104. With no readiness remembered this stays false, and just the placed carriers
    // qualify.
    const bool aged = readySlot >= 0 && gameTime() > readyAt + readyAge;
    const BoardLane* base = ownBaseLane();
    const float home = towerX(*owner);
    for (const std::unique_ptr<Elemental>& unit : owner->units()) {
        const bool placed = std::fabs(xOf(*unit) - home) >= nearDistance && laneHolding(*unit) == base;
        if ((aged || placed) && carriesSpawner(*unit))
            return unit.get();
    }
    return nullptr;
}

bool AIBrain::cast807() {
    const int32_t slot = castableSlot(skill_keys::kImmunity);
    if (slot < 0)
        return false;
    // The order is a ranking: a spawner carrier first, then a whole lane, then single units.
    if (Elemental* carrier = spawnerCarrier(kRallyReach))
        return castAt(slot, carrier, laneHolding(*carrier));
    if (cast807OnLane(slot))
        return true;
    // A remembered readiness blocks the three casts on single units below, but neither of the two
    // above, until dropReadySlot lets it go.
    if (readySlot >= 0 && !dropReadySlot())
        return false;
    return cast807OnAttacks(slot) || cast807OnEncounters(slot) || cast807NearRunner(slot);
}

// The lane with the most frozen own units (every own unit while 807 is wanted), the first of equals.
bool AIBrain::cast807OnLane(int32_t slot) {
    BoardLane* best = nullptr;
    int32_t most = 0;
    for (const AILaneInfo& info : report.lanes) {
        const auto counted = std::count_if(info.lane->units.begin(), info.lane->units.end(), [this](const Elemental* unit) {
            return unit->owner == owner && (want807 || frozen(*unit));
        });
        // Starting from 0 with a strict comparison, a lane without counted units is not chosen,
        // and of equal lanes the one nearest the own base stays.
        if (counted > most) {
            most = static_cast<int32_t>(counted);
            best = info.lane;
        }
    }
    if (!best)
        return false;
    castAt(slot, nullptr, best);
    // The wish for 807 is good for one cast; left set, it would make every own unit count again at
    // the next decision.
    want807 = false;
    return true;
}

// A readiness is forgotten once its skill has half its cooldown or more still to go.
bool AIBrain::dropReadySlot() {
    const Skill* ready = skillAt(readySlot);
    const Cooldown* cooldown = ready ? ready->cooldown.get() : nullptr;
    const double length = cooldown ? cooldown->endTime - cooldown->startTime : 0.0;
    // Of a 20 second cooldown, 12 seconds left forget the readiness and 8 keep it. A missing skill
    // or cooldown gives length 0 and returns before ready is dereferenced, so the length test has
    // to stay first.
    if (length <= 0 || cooldownLeft(*ready) < length / 2)
        return false;
    readySlot = -1;
    return true;
}

bool AIBrain::cast807OnAttacks(int32_t slot) {
    const BoardLane* base = ownBaseLane();
    for (const AIEvent& attack : report.attacks) {
        Elemental* unit = attack.ownUnit;
        // A marked unit outside the own base lane with no kin following it is served first,
        // whatever the enemy has ready.
        if (unit && unit->hasMarkedEffect() && attack.ownFollowersKin == 0 && attack.ownLane != base)
            return castAt(slot, unit, attack.ownLane);
    }
    // The second search is for strong attackers and is worth it just when the enemy's 303 or 601
    // is ready or will be within effectAge seconds.
    if (!enemyReadySoon({303, 601}, effectAge))
        return false;
    for (const AIEvent& attack : report.attacks) {
        Elemental* unit = attack.ownUnit;
        if (unit && aboveTier1(*unit) && !unit->skillinmune && attack.distance < 2 * nearDistance)
            return castAt(slot, unit, attack.ownLane);
    }
    return false;
}

bool AIBrain::cast807OnEncounters(int32_t slot) {
    const BoardLane* base = ownBaseLane();
    for (const AIEvent& encounter : report.encounters) {
        Elemental* unit = encounter.ownUnit;
        if (!unit)
            continue;
        const bool enemyDies = encounter.kind == outcome(CombatOutcome::SecondDies);
        // Either a marked unit about to win its fight outside the own base lane, or a frozen unit
        // whose fight does not end with the enemy unit alone dying. The frozen case has no
        // condition on the lane.
        if ((enemyDies && unit->hasMarkedEffect() && encounter.ownLane != base) || (!enemyDies && frozen(*unit)))
            return castAt(slot, unit, encounter.ownLane);
    }
    return false;
}

bool AIBrain::cast807NearRunner(int32_t slot) {
    GamePlayer* other = enemy();
    if (!other)
        return false;
    for (const std::unique_ptr<Elemental>& runner : other->units()) {
        if (runner->key() != skill_keys::kTempest)
            continue;
        for (const std::unique_ptr<Elemental>& unit : owner->units()) {
            // The first pair found is taken, in the order of the two unit lists, not the nearest
            // one.
            if (closing(*unit, *runner) && std::fabs(xOf(*unit) - xOf(*runner)) <= 2 * strikeDistance)
                return castAt(slot, unit.get(), laneHolding(*unit));
        }
    }
    return false;
}

bool AIBrain::castSpawners(const AIEvent* event) {
    const double now = gameTime();
    // With a readiness found at 100, calls before 104.5 stop here, which leaves the time to 807 or
    // 1004.
    if (readySlot >= 0 && readyAt + kSpawnerHold > now)
        return false;
    // Looked up afresh once the hold is over, 807 before 1004, and -1 when neither is castable.
    // cast807, recallCounts and spawnerCarrier all read the result.
    readySlot = firstCastable({skill_keys::kImmunity, kRecall});
    // Finding one ready restarts the hold but does not stop this call: a spawner may still go out
    // now, and later calls wait. With neither ready, spawners need freeSpawners or an event beyond
    // spawnerDistance.
    if (readySlot >= 0)
        readyAt = static_cast<float>(now);
    else if (!freeSpawners && !(event && event->distance > spawnerDistance))
        return false;
    // Tried in this order; a spawner that cannot be cast passes the turn to the next.
    for (const SkillKey key : {611, 511, 505}) {
        if (const int32_t slot = castableSlot(key); slot >= 0 && castSpawner(slot))
            return true;
    }
    return false;
}

// A spawner aimed at lanes goes on the own base lane, and is passed over when that lane refuses
// it: a plain cast would make nothing, and the decision that chose it every time would end with
// nothing cast while the other spawners waited.
bool AIBrain::castSpawner(int32_t slot) {
    if (skillAt(slot)->targetKind != EffectTargetKind::Tile)
        return castPlain(slot);
    BoardLane* base = ownBaseLane();
    // The pick serves as the test of whether the lane accepts the skill. It must return this very
    // slot, as the same key could be answered by another one.
    return base && skills.pickByKey(skillAt(slot)->key(), base) == slot && castAt(slot, nullptr, base);
}

bool AIBrain::cast801() {
    const int32_t slot = castableSlot(801);
    if (slot < 0)
        return false;
    const GamePlayer* other = enemy();
    // Effect end times are compared with matchTime, as cooldowns are in cooldownLeft, while
    // readyAt is kept in gameTime.
    const double now = match_->matchTime();
    bool inPlace = false;
    BoardLane* lastOwnWithout = nullptr;
    for (const AILaneInfo& info : report.lanes) {
        BoardLane* lane = info.lane;
        const Effect* buff = lane->laneBuff;
        const bool is801 = buff && buff->key() == 801;
        inPlace = inPlace || (is801 && lane->owner == owner);
        // An enemy lane buff that ends soon: with an endTime of 50 and a buffRenewTime of 5, from
        // 45 on. An endTime below 0 is ruled out first, since it would otherwise look long over.
        const bool enemyEnding =
            is801 && other && lane->owner == other && buff->endTime >= 0 && buff->endTime - now <= buffRenewTime;
        const int32_t answer = enemyEnding ? skills.pick(AIKind::Buff | AIKind::Debuff, 1, 2591, lane) : -1;
        // Answering the enemy's lane comes before placing an own 801 and ends the search at the
        // first lane with a fitting skill.
        if (answer >= 0)
            return castAt(answer, nullptr, lane);
        // The lanes run toward the enemy base, so the last one kept is the own lane furthest
        // forward.
        if (lane->owner == owner && !is801)
            lastOwnWithout = lane;
    }
    // An own lane that already has 801 is enough, and an undamaged own tower gives no reason to
    // cast.
    if (inPlace || !lastOwnWithout || !owner->tower || owner->tower->hitpoints >= owner->tower->maxHitpoints)
        return false;
    return castAt(slot, nullptr, lane801For(lastOwnWithout));
}

// Types 3 and 4 hold the board's middle: the second lane from the own base when the side holds it.
BoardLane* AIBrain::lane801For(BoardLane* lastOwnWithout) const {
    if (type != 3 && type != 4)
        return lastOwnWithout;
    // Index 1 is the second lane counted from the given side. When the board has none or another
    // player holds it, the own base lane takes its place.
    BoardLane* second = match_->board.laneBySide(owner->side, 1);
    return second && second->owner == owner ? second : ownBaseLane();
}

bool AIBrain::castHomeEnchant() {
    BoardLane* base = ownBaseLane();
    // One enchant at a time: a base lane that already has one is left as it is.
    if (!base || base->laneEnchant)
        return false;
    // Only a skill aimed at lanes goes there: one of these keys aimed at units is refused any lane,
    // and casting it at one every decision kept the brain from everything else.
    for (const SkillKey key : {309, 308, 312}) {
        const int32_t slot = castableSlot(key);
        // The first castable key aimed at lanes settles it; the later keys are not tried even if
        // this cast is refused.
        if (slot >= 0 && skillAt(slot)->targetKind == EffectTargetKind::Tile)
            return castAt(slot, nullptr, base);
    }
    return false;
}

bool AIBrain::cast1005() {
    const int32_t slot = castableSlot(1005);
    if (slot < 0)
        return false;
    if (const GamePlayer* other = enemy()) {
        for (const std::unique_ptr<Elemental>& unit : other->units()) {
            // One enemy unit on the air line is enough to hold the skill back. An enemy side
            // without units lets it through.
            if (onAir(*unit))
                return false;
        }
    }
    return castPlain(slot);
}

bool AIBrain::cast204(const AIEvent& event) {
    const int32_t slot = castableSlot(204);
    if (slot < 0 || !event.ownUnit)
        return false;
    const bool inBase = event.ownLane && (event.ownLane == ownBaseLane() || event.ownLane == enemyBaseLane());
    // In a fight the own unit must be the sole survivor. Without an enemy unit it must stand
    // outside both end lanes; a unit in no lane at all counts as outside.
    const bool fits = event.enemyUnit ? event.kind == outcome(CombatOutcome::SecondDies) : !inBase;
    // Without a lane a lane skill is not cast, yet the brain acted.
    return fits && castAt(slot, event.ownUnit, nullptr);
}

// ---------------------------------------------------------------------------------------------
// What the casts read of the match

GamePlayer* AIBrain::enemy() const { return match_ && owner ? match_->player(3 - owner->side) : nullptr; }

// The lane helpers use match_ and owner without a check, unlike enemy(), so both must be set
// before any cast that reads lanes.
BoardLane* AIBrain::ownBaseLane() const { return match_->board.laneBySide(owner->side, 0); }

// Sides are 1 and 2, so 3 minus the side is the other one: 3 - 1 = 2. Lane 0 is then the first
// lane counted from that side.
BoardLane* AIBrain::enemyBaseLane() const { return match_->board.laneBySide(3 - owner->side, 0); }

BoardLane* AIBrain::laneHolding(const Elemental& unit) const { return match_->board.laneOf(unit); }

bool AIBrain::onAir(const Elemental& unit) const { return onAirLine(unit, match_->settings.aerialRail); }

// Looks at effects on the player itself, not at those carried by its units or lanes.
bool AIBrain::sideHolds(SkillKey key) const {
    return std::any_of(owner->effects().begin(), owner->effects().end(),
                       [key](const Effect* effect) { return effect && effect->key() == key; });
}

double AIBrain::cooldownLeft(const Skill& skill) const {
    if (!skill.cooldown || !skill.cooldown->active)
        return 0.0;
    // With an endTime of 30 at matchTime 27.5 this is 2.5. A missing, inactive or expired cooldown
    // gives 0, so every test for less than some seconds accepts skills that are already ready.
    return std::max(0.0, skill.cooldown->endTime - match_->matchTime());
}

bool AIBrain::enemyReadySoon(std::initializer_list<SkillKey> keys, double seconds) const {
    const GamePlayer* other = enemy();
    if (!other)
        return false;
    return std::any_of(other->skills.begin(), other->skills.end(), [&](const std::unique_ptr<Skill>& skill) {
        return skill && isOneOf(skill->key(), keys) && cooldownLeft(*skill) < seconds;
    });
}

// The order of the keys is their priority: the first castable one wins and the rest are not looked
// at.
int32_t AIBrain::firstCastable(std::initializer_list<SkillKey> keys) const {
    for (SkillKey key : keys) {
        const int32_t slot = castableSlot(key);
        if (slot >= 0)
            return slot;
    }
    return -1;
}
