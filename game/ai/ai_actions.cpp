/*
 * Turns the brain's report of threats, encounters and attacks into at most a few casts for each
 * kind of action: emergency, attack, defense and support. Each action walks its events in report
 * order and tries answers from the most specific to the most general, mostly ending at the first
 * cast that succeeds. Skills are chosen by bit masks of element, line and purpose, where a
 * negative slot means none fits. The attack and defense actions first set skills.noElementals,
 * which the later choices depend on.
 */
#include "game/ai/ai_brain.h"

#include "game/rules/match_context.h"
#include "game/rules/board_lane.h"
#include "game/rules/combat.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_capture.h"
#include "game/rules/game_player.h"
#include "game/rules/skill.h"
#include "game/rules/skill_keys.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr SkillKey kPushBlockKey = 1005;
// A unit with one of these keys standing in the own base stops the attack action, and makes itself
// a target for escort.
constexpr SkillKey kBaseGuardKeys[] = {skill_keys::kShadow, skill_keys::kAsh};

constexpr uint32_t kAirDefense = AIScore::Air | AIScore::Defense;
constexpr uint32_t kGroundDefense = AIScore::Ground | AIScore::Defense;
// What a drunk brain always asks: air and ground lines, no defense bit.
constexpr uint32_t kDrunkMask = AIScore::Air | AIScore::Ground;
// The part of a unit's mask that baseEnchant keeps when it asks for an enchant.
constexpr uint32_t kElementBits = AIScore::Water | AIScore::Fire | AIScore::Earth | AIScore::Weak | AIScore::Strong;
constexpr uint32_t kHomeWalkerMask = AIScore::ExactTargets | AIScore::Defense;
constexpr uint32_t kSupportSpellMask = AIScore::ExactTargets | AIScore::Ground | AIScore::Attack | AIScore::Air;
constexpr uint32_t kAllElementsDefense = AIScore::Defense | kAllElements;
constexpr uint32_t kAirAttackBuff = AIScore::ExactTargets | AIScore::TowerAttack | AIScore::Attack | AIScore::Air;
constexpr uint32_t kGroundAttackBuff = AIScore::ExactTargets | AIScore::TowerAttack | AIScore::Ground | AIScore::Attack;
// Held as an integer because it is compared with the kind of an encounter event.
constexpr int32_t kEnemyDies = static_cast<int32_t>(CombatOutcome::SecondDies);

bool isGuardKey(SkillKey key) { return std::find(std::begin(kBaseGuardKeys), std::end(kBaseGuardKeys), key) != std::end(kBaseGuardKeys); }

uint32_t lineBit(AILine line) { return line == AILine::Air ? AIScore::Air : AIScore::Ground; }

AirAndTier airAndTierOf(const AIEvent& event) {
    return event.kind == AIEvent::kStrongThreat ? AirAndTier::LeftOut : AirAndTier::Counted;
}

// A drunk brain mixes up the elements: water, fire and earth each ask for the next one.
uint32_t drunkMask(const Elemental& unit) {
    // A unit with only water asks for earth, while one with weak or air points asks for all three
    // elements.
    const bool any = unit.weak > 0 || unit.air > 0;
    return (unit.water > 0 || any ? AIScore::Earth : 0u) | (unit.fire > 0 || any ? AIScore::Water : 0u) |
           (unit.earth > 0 || any ? AIScore::Fire : 0u) | kDrunkMask;
}

// Accepts records that bring a unit and do nothing else, so that the scores below compare like
// with like.
bool pureElemental(const AISkillProperties& record) {
    return record.elemental && !record.spell && !record.enchant && !record.buff && !record.debuff && !record.cleanse &&
           !record.unitbuff && !record.unitdebuff && record.targets > 0;
}

int64_t towerAttackOf(const AISkillProperties& record) { return record.towerattack; }
// The sum is formed in 64 bits.
int64_t airAttackOf(const AISkillProperties& record) { return int64_t{record.airattack} + record.towerattack; }
int64_t airDefenseOf(const AISkillProperties& record) { return record.airdefense; }

} // namespace

// ---------------------------------------------------------------------------------------------
// Shared parts

int32_t AIBrain::bestPureElemental(int64_t (*scoreOf)(const AISkillProperties&)) const {
    if (skills.noElementals)
        return -1;
    // Starting at 0 means a record that scores nothing is never chosen, so the result can be -1
    // although castable elementals exist.
    int64_t best = 0;
    int32_t chosen = -1;
    for (const AISkillProperties& record : skills.records) {
        if (!pureElemental(record) || !skillCastable(*record.skill))
            continue;
        const int64_t points = scoreOf(record);
        // Each tie is settled by a coin toss: of three equal records the last wins half the time
        // and the others a quarter each. The random number is drawn only on a tie, so reordering
        // these tests changes the match's random sequence.
        if (points > best || (points == best && points > 0 && match_->random.u32() % 2 == 0)) {
            best = points;
            chosen = record.slot;
        }
    }
    return chosen;
}

bool AIBrain::isBaseLane(const BoardLane* lane) const {
    return lane && (lane == ownBaseLane() || lane == enemyBaseLane());
}

double AIBrain::timeLeft(const Effect& effect) const {
    // A negative end time means no end. Infinity then compares as longer than any finite limit, so
    // such an enchant is not due for renewal.
    if (effect.endTime < 0)
        return std::numeric_limits<double>::infinity();
    return effect.endTime - match_->matchTime();
}

double AIBrain::effectAgeOf(const Effect& effect) const { return match_->matchTime() - effect.startTime; }

BoardLane* AIBrain::pickEnchantLane() const {
    BoardLane* answer = nullptr;
    double answerLeft = 0;
    // Goes from the last lane to the first and stops at one that has no enchant or whose enchant
    // is due for renewal. Otherwise the first lane visited is the fallback, replaced only by a
    // shorter remaining time within enchantKeepTime. With a renew time of 5 and a keep time of 20,
    // remaining times of 60, 30 and 15 choose the lane with 15, while 60 and 30 alone choose the
    // 60.
    for (auto it = report.lanes.rbegin(); it != report.lanes.rend(); ++it) {
        BoardLane* lane = it->lane;
        const Effect* enchant = lane->laneEnchant;
        const double left = enchant ? timeLeft(*enchant) : 0.0;
        if (!enchant || left <= enchantRenewTime)
            return lane;
        if (!answer || (left < answerLeft && left <= enchantKeepTime)) {
            answer = lane;
            answerLeft = left;
        }
    }
    return answer;
}

bool AIBrain::push(AILine line, AIPushForce force) {
    BoardLane* lane = pickEnchantLane();
    const int32_t enchant = skills.pick(AIKind::Enchant, 1, lineBit(line) | AIScore::TowerAttack | AIScore::Attack, lane);
    // Once an enchant is picked, the outcome of its cast is the answer: a failed cast does not go
    // on to units.
    if (enchant >= 0)
        return castAt(enchant, nullptr, lane);
    if (force == AIPushForce::Unforced)
        return false;
    // Spawners are tried on the ground line only.
    if (cast1005() || (line == AILine::Ground && castSpawners(nullptr)))
        return true;
    return pushUnit(line);
}

bool AIBrain::pushUnit(AILine line) {
    // Units that control or defend come first; tower attackers are the second choice.
    int32_t slot = skills.pick(AIKind::Elemental, 1, lineBit(line) | AIScore::Control | AIScore::Defense);
    if (slot < 0)
        slot = skills.pick(AIKind::Elemental, 1, lineBit(line) | AIScore::TowerAttack | AIScore::Attack);
    if (slot < 0)
        return false;
    const SkillKey key = skillAt(slot)->key();
    // Both keys give way to the best air defender. Without one, Tempest is still cast, while the
    // other key ends the push.
    if (key == skill_keys::kTempest || key == kPushBlockKey) {
        const int32_t defender = bestPureElemental(airDefenseOf);
        if (defender < 0 && key == kPushBlockKey)
            return false;
        slot = defender >= 0 ? defender : slot;
    }
    return castPlain(slot);
}

// ---------------------------------------------------------------------------------------------
// Emergency and attack

bool AIBrain::actEmergency() {
    // The cast gives null for any other mode, so a brain of type 4 outside a capture match does
    // nothing here.
    const auto* capture = type == 4 ? dynamic_cast<const GameCapture*>(mode_) : nullptr;
    if (!capture)
        return false;
    const float rail = match_->settings.aerialRail;
    for (const std::unique_ptr<CaptureModeFlag>& flag : capture->flags) {
        // Only flags that nobody carries and that are not dead are worth a push; the flag's height
        // against the rail then decides the line.
        if (flag->carrier != 0 || flag->dead)
            continue;
        const AILine line = flag->transform().position.y >= rail ? AILine::Air : AILine::Ground;
        if (push(line, AIPushForce::Forced))
            return true;
    }
    return false;
}

bool AIBrain::guardInOwnBase() const {
    const BoardLane* base = ownBaseLane();
    const GamePlayer* other = enemy();
    return base && other && std::any_of(base->units.begin(), base->units.end(), [other](const Elemental* unit) {
               return unit->owner == other && isGuardKey(unit->key());
           });
}

bool AIBrain::actAttack() {
    // Stored in the shared skills object, so every choice made further down in this action sees
    // it.
    skills.noElementals = enemyHas405 || ownHas902 || want807;
    int32_t airThreats = 0;
    int32_t groundThreats = 0;
    int32_t airWaves = 0;
    int32_t groundWaves = 0;
    for (const AIEvent& threat : report.threats) {
        if (threat.enemyUnit)
            ++(onAir(*threat.enemyUnit) ? airThreats : groundThreats);
    }
    for (const AIEvent& attack : report.attacks) {
        if (!attack.ownUnit)
            continue;
        const bool air = onAir(*attack.ownUnit);
        ++(air ? airWaves : groundWaves);
        // This counts into the member tally, which later decides the line to push first, and not
        // only into the local wave counts.
        ownTally.air += air ? 1 : 0;
    }
    // Tested after the counting, so the tally takes in the air attacks even when the action ends
    // here.
    if (guardInOwnBase())
        return false;
    ownTally.air += airThreats == 0 ? 1 : 0;
    if (type == 1)
        airWaves = 0;
    // With the threats cleared, these types attack without regard to enemy units on the line.
    if (type == 2 || type == 3)
        airThreats = groundThreats = 0;
    // Type 3 thereby always has a ground wave to send, even without an attacker of its own on the
    // ground.
    groundWaves += type == 3 ? 1 : 0;
    if (sideHolds(skill_keys::kPricedSentence))
        return false;
    // A wave supports an attack already under way, and only on a line where no threat is counted.
    if (groundWaves > 0 && groundThreats == 0 && groundWave())
        return true;
    if (airWaves > 0 && airThreats == 0 && airWave())
        return true;
    if (type != 1 && type != 3 && type != 4) {
        // Air must lead all three elements strictly: 3 against 2, 1 and 2 goes air first, while 3
        // against 3 goes ground first.
        const bool airFirst = ownTally.air > ownTally.water && ownTally.air > ownTally.earth && ownTally.air > ownTally.fire;
        const auto forced = [](int32_t threats) { return threats == 0 ? AIPushForce::Forced : AIPushForce::Unforced; };
        const AILine first = airFirst ? AILine::Air : AILine::Ground;
        const AILine second = airFirst ? AILine::Ground : AILine::Air;
        // A line under threat gets at most an enchant; units are spent on it only when no threat
        // is counted there.
        if (push(first, forced(airFirst ? airThreats : groundThreats)) ||
            push(second, forced(airFirst ? groundThreats : airThreats)))
            return true;
    }
    return cast902() || (type == 3 && cast1005());
}

// A wave that finds no unit goes on with the next step rather than ending the action unacted.
bool AIBrain::groundWave() {
    // The edges are tried in their stored order, and the first element with a matching unit
    // settles the wave.
    for (const AIElementEdge& edge : elementEdge) {
        const uint32_t mask = static_cast<uint32_t>(edge.element) | AIScore::Ground | AIScore::Attack | AIScore::Tier2;
        const int32_t slot = skills.pick(AIKind::Elemental, 1, mask);
        if (slot < 0)
            continue;
        // Cast ahead of the unit, and its result is ignored: the unit follows either way.
        if (skillAt(slot)->key() != skill_keys::kSnowball)
            cast407();
        return castPlain(slot);
    }
    const int32_t slot = bestPureElemental(towerAttackOf);
    return slot >= 0 && castPlain(slot);
}

bool AIBrain::airWave() {
    const int32_t slot = bestPureElemental(airAttackOf);
    if (slot < 0)
        return false;
    if (skillAt(slot)->key() != skill_keys::kSnowball)
        cast407();
    // Chosen afresh, since cast407 may have changed what can be cast. The wave counts as acted
    // whatever this second choice brings.
    const int32_t again = bestPureElemental(airAttackOf);
    if (again >= 0)
        castPlain(again);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Defense

bool AIBrain::actDefense() {
    skills.noElementals = enemyHas405 || want807;
    // One mask for each line, ground first and air second. Threats add their bits as the loop goes
    // on, so a unit chosen later is asked to answer the earlier ones too.
    uint32_t running[2] = {kGroundDefense, kAirDefense};
    // Shared by all threats of this pass: one fruitless spawn attempt can use it up for the rest.
    int32_t allowance = 1;
    for (size_t i = 0; i < report.threats.size(); ++i) {
        const AIStep step = defendAgainst(i, running, allowance);
        // Stop ends the defense without acting, which keeps the decision free; Next moves on to
        // the following threat.
        if (step != AIStep::Next)
            return step == AIStep::Acted;
    }
    for (const AIEvent& walker : report.enemyHomeWalkers) {
        if (answerHomeWalker(walker))
            return true;
    }
    return cast201On501() || actEmergency();
}

AIBrain::AIStep AIBrain::defendAgainst(size_t index, uint32_t (&running)[2], int32_t& allowance) {
    const AIEvent& threat = report.threats[index];
    if (!threat.enemyUnit)
        return AIStep::Next;
    Elemental& unit = *threat.enemyUnit;
    BoardLane* lane = threat.enemyLane;
    const bool inOwnBase = lane && lane == ownBaseLane();
    if (type >= 2 && type <= 4 && inOwnBase)
        return AIStep::Next;
    // Under the side's guard only a unit just spawned, in its own side's base lane, is answered.
    if (sideHolds(skill_keys::kProtection) && (!unit.owner || lane != match_->board.laneBySide(unit.owner->side, 0)))
        return AIStep::Next;
    const bool air = onAir(unit);
    uint32_t mask = unitElementBits(unit, airAndTierOf(threat)) | (air ? kAirDefense : kGroundDefense);
    uint32_t& line = running[air ? 1 : 0];
    // This is a reference into running, so the drunk mask written below also replaces what
    // defendWithSpawns is given.
    line |= mask;
    if (drunk)
        mask = running[0] = running[1] = drunkMask(unit);
    // Until nextSpawnAt, a threat in the own base is not answered with an area spell or with the
    // single-target answers at the end.
    const bool spawnHold = gameTime() < nextSpawnAt && inOwnBase;
    if (threat.enemyLaneKin != 0 || threat.enemyFollowersKin != 0) {
        int32_t slot = skills.pick(AIKind::Spell, 2, mask, lane);
        if (slot >= 0) {
            // The spell exists but more kin are on their way, so the whole pass stops instead of
            // spending it early or turning to another threat.
            if (spawnHold || threat.enemyFollowersKin != 0)
                return AIStep::Stop;
            return castAt(slot, &unit, lane) ? AIStep::Acted : AIStep::Next;
        }
        slot = skills.pick(AIKind::Elemental, 2, mask);
        if (slot >= 0 && castAt(slot, &unit, lane))
            return AIStep::Acted;
    }
    // A unit is sent only if the threat leaves more than spawnLeadTime. The accumulated line mask
    // is passed, not this threat's own.
    if (threat.time > spawnLeadTime && allowance > 0 && defendWithSpawns(index, line, allowance))
        return AIStep::Acted;
    if (cast204or410Paired(threat) || cast507or613NearBase(threat) || cast310Duel(threat) || escort(threat, mask))
        return AIStep::Acted;
    if (spawnHold)
        return AIStep::Next;
    return answerAtThreat(threat, mask) ? AIStep::Acted : AIStep::Next;
}

bool AIBrain::defendWithSpawns(size_t index, uint32_t running, int32_t& allowance) {
    const AIEvent& threat = report.threats[index];
    Elemental* unit = threat.enemyUnit;
    const bool air = onAir(*unit);
    // Looks for one unit that answers this threat and all later ones on the same line. For ground,
    // air, ground, the first call merges the first and third threats and skips the air one.
    if (index + 1 < report.threats.size()) {
        uint32_t combined = running;
        for (size_t later = index + 1; later < report.threats.size(); ++later) {
            const Elemental* other = report.threats[later].enemyUnit;
            if (other && onAir(*other) == air)
                combined |= unitElementBits(*other, AirAndTier::LeftOut) | AIScore::Defense;
        }
        const int32_t slot = skills.pick(AIKind::Elemental, 1, combined | AIScore::ExactTargets);
        if (slot >= 0 && castAt(slot, unit, threat.enemyLane))
            return true;
    }
    const AIEvent* next = index + 1 < report.threats.size() ? &report.threats[index + 1] : nullptr;
    if (castSpawners(&threat) || castCounterUnit(threat, next))
        return true;
    // The last resort asks for the running mask without exact targets, so a looser match will do.
    const int32_t slot = skills.pick(AIKind::Elemental, 1, running);
    if (slot >= 0 && castAt(slot, unit, threat.enemyLane))
        return true;
    // The attempt is charged only when neither of these skills can be cast; while one can, later
    // threats may try again.
    if (castableSlot(512) < 0 && castableSlot(1001) < 0)
        --allowance;
    return false;
}

bool AIBrain::escort(const AIEvent& threat, uint32_t mask) {
    for (const AIEvent& other : report.threats) {
        Elemental* unit = other.enemyUnit;
        // Wants a weakened companion close to the threat: of higher category or a guard, at most
        // one hit point, not immune and without a marked effect. With a pairDistance of 3, a
        // threat at 10 accepts one at 12 but not one at 13.
        if (!unit || !(unit->category > 1 || isGuardKey(unit->key())) || unit->skillinmune || unit->hitPoints > 1 ||
            unit->hasMarkedEffect() || !(std::fabs(other.distance - threat.distance) < pairDistance))
            continue;
        const int32_t slot = skills.pick(AIKind::Spell, 1, mask | AIScore::ExactTargets, other.enemyLane, unit);
        // The first companion that fits settles the matter, even when no spell is found for it.
        return slot >= 0 && castAt(slot, unit, other.enemyLane);
    }
    return false;
}

bool AIBrain::answerAtThreat(const AIEvent& threat, uint32_t mask) {
    Elemental& unit = *threat.enemyUnit;
    BoardLane* lane = threat.enemyLane;
    if (cast503OnGroundUnit(threat))
        return true;
    int32_t slot = skills.pick(AIKind::Spell, 1, mask, lane, &unit);
    // Tornado is passed over while enemyHas706 is set, and the weaker answers below still get
    // their chance.
    if (slot >= 0 && !(enemyHas706 && skillAt(slot)->key() == skill_keys::kTornado) && castAt(slot, &unit, lane))
        return true;
    // Spells that also count as buffs are considered only when the threat is near.
    if (threat.distance < nearDistance) {
        slot = skills.pick(AIKind::Spell | AIKind::Buff, 1, mask, lane, &unit);
        if (slot >= 0 && castAt(slot, &unit, lane))
            return true;
    }
    return baseEnchant(unit, lane, AIScore::TowerDefense) || cast1002();
}

// A tower-defense enchant on a base lane that lacks one of the chosen key.
bool AIBrain::baseEnchant(Elemental& unit, BoardLane* lane, uint32_t extra) {
    if (!isBaseLane(lane))
        return false;
    // Only the element bits are kept, so the unit's line does not narrow the choice of enchant.
    const int32_t slot = skills.pick(AIKind::Enchant, 2, (unitElementBits(unit, AirAndTier::LeftOut) & kElementBits) | extra, lane);
    // An enchant of the same key already on the lane would gain nothing. The lane cannot be null
    // here, as isBaseLane has refused that.
    if (slot < 0 || (lane->laneEnchant && lane->laneEnchant->key() == skillAt(slot)->key()))
        return false;
    return castAt(slot, &unit, lane);
}

bool AIBrain::answerHomeWalker(const AIEvent& walker) {
    if (!walker.enemyUnit)
        return false;
    Elemental& unit = *walker.enemyUnit;
    BoardLane* lane = walker.enemyLane;
    const uint32_t mask = unitElementBits(unit, airAndTierOf(walker));
    // An exact match is asked for first, then any defensive spell, and last a spell with a buff if
    // the walker is near. A picked spell ends the search even if its cast fails.
    int32_t slot = skills.pick(AIKind::Spell, 1, mask | kHomeWalkerMask, lane, &unit);
    if (slot >= 0)
        return castAt(slot, &unit, lane);
    if (cast503OnGroundUnit(walker))
        return true;
    slot = skills.pick(AIKind::Spell, 1, mask | AIScore::Defense, lane, &unit);
    if (slot < 0 && walker.distance < nearDistance)
        slot = skills.pick(AIKind::Spell | AIKind::Buff, 1, mask | AIScore::Defense, lane, &unit);
    if (slot >= 0)
        return castAt(slot, &unit, lane);
    return baseEnchant(unit, lane, AIScore::TowerDefense);
}

// ---------------------------------------------------------------------------------------------
// Support

bool AIBrain::actSupport() {
    for (const AIEvent& encounter : report.encounters) {
        const AIStep step = supportEncounter(encounter);
        // Stop leaves the whole action unacted, so neither later encounters nor attacks are looked
        // at.
        if (step == AIStep::Stop)
            return false;
        if (step == AIStep::Acted || cast204(encounter))
            return true;
    }
    if (cast910())
        return true;
    // Type 4 supports fights but not attacks.
    if (type == 4)
        return false;
    for (const AIEvent& attack : report.attacks) {
        if (supportAttack(attack))
            return true;
    }
    return false;
}

AIBrain::AIStep AIBrain::supportEncounter(const AIEvent& encounter) {
    Elemental* enemyUnit = encounter.enemyUnit;
    // Help is not spent on a fight the enemy unit already loses, nor on a clone.
    if (encounter.kind == kEnemyDies || !enemyUnit || enemyUnit->isClone)
        return AIStep::Next;
    BoardLane* lane = encounter.enemyLane;
    const uint32_t elements = unitElementBits(*enemyUnit);
    if (encounter.ownUnit && encounter.ownUnit->state == ElementalState::Frozen && cast1001OnFrozen(encounter))
        return AIStep::Acted;
    if (cast503OnGroundUnit(encounter))
        return AIStep::Acted;
    int32_t slot = skills.pick(AIKind::Spell, 1, kSupportSpellMask, lane, enemyUnit);
    if ((slot >= 0 && castAt(slot, enemyUnit, lane)) || cast512OnRunner(encounter))
        return AIStep::Acted;
    if (encounter.distance < strikeDistance && !enemyUnit->skillinmune) {
        slot = skills.pick(AIKind::Spell | AIKind::UnitDebuff, 1, elements | AIScore::Defense, lane, enemyUnit);
        if (slot >= 0 && castAt(slot, enemyUnit, lane))
            return AIStep::Acted;
    }
    const GamePlayer* other = enemy();
    // The only enemy unit is of low category and faces a stronger own unit, so the decision goes
    // to a tower attacker instead of the fight.
    if (encounter.kind == 4 && encounter.ownUnit && encounter.ownUnit->category > 1 && enemyUnit->category <= 1 &&
        other && other->units().size() == 1) {
        slot = bestPureElemental(towerAttackOf);
        if (slot >= 0 && castPlain(slot))
            return AIStep::Acted;
    }
    // A count of allies that differs from the count of kin means the lane holds other units as
    // well, so a spell of any element is accepted. With 3 allies and 2 kin this branch runs; with
    // 3 and 3 the next one asks for the enemy's own elements.
    if (encounter.enemyLaneAllies != 0 && encounter.enemyLaneAllies != encounter.enemyLaneKin) {
        slot = skills.pick(AIKind::Spell, 2, kAllElementsDefense, lane);
        if (slot >= 0)
            return areaCast(encounter, slot);
    }
    if (encounter.enemyLaneKin != 0 || encounter.enemyFollowersKin != 0) {
        slot = skills.pick(AIKind::Spell, 2, elements | AIScore::Defense, lane);
        if (slot >= 0)
            return areaCast(encounter, slot);
    }
    // The chain stops at the first cast that succeeds, so its order is the order of preference.
    const bool acted = castSpellAtUnit(encounter) || cast1001OnLoser(encounter) || cast204or410Paired(encounter) ||
                       cast310Duel(encounter) || cast613NearEnemyTower(encounter);
    return acted ? AIStep::Acted : AIStep::Next;
}

// Held back while kin follow the enemy unit: they would walk in after the spell, and the support
// waits for them rather than spend the decision on something else.
AIBrain::AIStep AIBrain::areaCast(const AIEvent& encounter, int32_t slot) {
    if (encounter.enemyFollowersKin != 0)
        return AIStep::Stop;
    return castAt(slot, encounter.enemyUnit, encounter.enemyLane) ? AIStep::Acted : AIStep::Next;
}

bool AIBrain::supportAttack(const AIEvent& attack) {
    Elemental* unit = attack.ownUnit;
    if (!unit)
        return false;
    const bool air = onAir(*unit);
    // Looks for a fight on the same line that comes no later than this attack. The unit buff is
    // then held back, and only cast310Duel is tried.
    const bool fightFirst = std::any_of(report.encounters.begin(), report.encounters.end(), [&](const AIEvent& e) {
        return e.time <= attack.time && e.ownUnit && onAir(*e.ownUnit) == air;
    });
    if (fightFirst)
        return cast310Duel(attack);
    // The air buff is asked for first, whatever line the unit is on, and the ground buff only when
    // none fits.
    int32_t slot = skills.pick(AIKind::UnitBuff, 1, kAirAttackBuff, attack.ownLane, unit);
    if (slot < 0)
        slot = skills.pick(AIKind::UnitBuff, 1, kGroundAttackBuff, attack.ownLane, unit);
    // A buff that was picked decides the result; cast204 and the duel are tried only when there
    // was none.
    if (slot >= 0)
        return castAt(slot, unit, attack.ownLane);
    return cast204(attack) || cast310Duel(attack);
}
