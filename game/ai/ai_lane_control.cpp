/*
 * Runs the AI's lane decisions: lane buffs, lane enchants, spells on crowded lanes, group buffs
 * and skills tied to checkpoint capture. actControl tries these in a fixed order and stops at the
 * first that returns true, so an earlier step takes the turn from the later ones. The steps read
 * the lanes, encounters and checkpoint events in report, ask skills.pick for a slot that suits a
 * lane and hand it to castAt; a negative slot means nothing suits. The crowd step also writes
 * ranks into the lane records and passes pointers to them through scratch.
 */
#include "game/ai/ai_brain.h"

#include "game/ai/ai_units.h"
#include "game/rules/match_context.h"
#include "game/rules/board_checkpoint.h"
#include "game/rules/board_lane.h"
#include "game/rules/combat.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/skill.h"

#include <algorithm>

namespace {

constexpr SkillKey kMiddleBuffKey = 705;
constexpr SkillKey kHealBuffKey = 801;
// ownEnchantLane does not cast this enchant while a lane of the side already carries it, and
// controlEnchants leaves the carrying lane alone.
constexpr SkillKey kKeptEnchantKey = 1108;
// Enchants with these keys are never renewed for running low; on the middle lane they can still
// give way to an enchant of another key.
constexpr SkillKey kLastingEnchantKeys[] = {605, 608, 609, 701};
constexpr SkillKey kCaptureKey = 706;
constexpr SkillKey kCaptureGuardKey = 310;

constexpr uint32_t kDefenseBuff = AIScore::Defense | kAllElements;
constexpr uint32_t kAttackBuff = AIScore::Attack | kAllElements;
constexpr uint32_t kGroundAttackBuff = AIScore::Ground | AIScore::Attack | kAllElements;
constexpr uint32_t kGroundControl = AIScore::Ground | AIScore::Control;
constexpr uint32_t kGroundControlAll = kGroundControl | kAllElements;
constexpr uint32_t kAirControl = AIScore::Air | kGroundControl;
constexpr uint32_t kCrowdSpell = AIScore::Ground | AIScore::Attack | AIScore::Defense | kAllElements;
// Holds purposes but no element, so by itself it scores nothing in the skill table;
// crowdedElementCast adds the lane's element bit before asking.
constexpr uint32_t kElementSpell = AIScore::Attack | AIScore::Defense;

// Progress below these lets the failing-capture and capture steps act; a guarded checkpoint at
// or above firmProgress is left alone.
constexpr float kFailingProgress = 0.3f;
constexpr float kHeldProgress = 0.9f;
constexpr float kFirmProgress = 0.5f;
// Encounter events keep their outcome as a plain integer, hence the cast; the second party is the
// enemy unit where enemyDiesInLane reads it.
constexpr int32_t kFightWithDeath = static_cast<int32_t>(CombatOutcome::SecondDies);

bool lastingEnchant(SkillKey key) {
    return std::find(std::begin(kLastingEnchantKeys), std::end(kLastingEnchantKeys), key) != std::end(kLastingEnchantKeys);
}

// The crowd comparisons read counts as unsigned numbers.
bool below(int32_t a, int32_t b) { return static_cast<uint32_t>(a) < static_cast<uint32_t>(b); }

} // namespace

bool AIBrain::actControl() {
    // The 310 step is asked only when type is 3, and only after every other step has declined.
    return controlBuffs() || controlEnchants() || controlCrowdedLane() || controlGroupBuff() || cast507or613OnCapture() ||
           cast706() || (type == 3 && cast310OnCapture());
}

bool AIBrain::isMiddleLane(const BoardLane& lane) const { return match_->board.middleLaneKind(lane.index) != 0; }

// ---------------------------------------------------------------------------------------------
// Lane buffs

bool AIBrain::controlBuffs() {
    if (cast801())
        return true;
    const GamePlayer* other = enemy();
    // Worked out before the loop, so that the answer for an own lane does not depend on where the
    // enemy's buffed lane stands in the report. The null test on other keeps an unowned lane from
    // matching a missing enemy.
    const bool enemyBuffSeen = std::any_of(report.lanes.begin(), report.lanes.end(), [other](const AILaneInfo& info) {
        return other && info.lane->owner == other && info.lane->laneBuff;
    });
    for (const AILaneInfo& info : report.lanes) {
        BoardLane& lane = *info.lane;
        const Effect* buff = lane.laneBuff;
        bool acted = false;
        if (lane.owner == owner)
            acted = buff ? ownBuffLane(lane, enemyBuffSeen) : emptyOwnBuffLane(lane);
        else if (other && lane.owner == other && buff && effectAgeOf(*buff) > effectAge) {
            // An enemy buff is answered only once it is older than effectAge. The skill must be
            // flagged both buff and debuff and nothing else, as the table matches kind flags
            // exactly.
            const int32_t slot = skills.pick(AIKind::Buff | AIKind::Debuff, 1, kGroundAttackBuff, &lane);
            acted = slot >= 0 && castAt(slot, nullptr, &lane);
        }
        if (acted)
            return true;
    }
    return false;
}

// Decides whether to replace a buff already lying on an own lane; lane.laneBuff must not be null.
// The middle lane works toward buff 705, and other lanes are overwritten only by a skill that is
// buff and debuff at once, and only while no enemy lane buff is in sight.
bool AIBrain::ownBuffLane(BoardLane& lane, bool enemyBuffSeen) {
    const SkillKey present = lane.laneBuff->key();
    if (present == kMiddleBuffKey)
        return false;
    if (isMiddleLane(lane)) {
        const int32_t slot = skills.pick(AIKind::Buff, 1, kDefenseBuff, &lane);
        // The middle lane is touched only when 705 is the best defensive buff at hand; a different
        // winner leaves the present buff in place.
        if (slot < 0 || skillAt(slot)->key() != kMiddleBuffKey)
            return false;
        // With no enemy buff about, a skill that is both buff and debuff goes first and 705 is the
        // fallback. Once an enemy buff is seen, 705 is cast directly.
        const int32_t attack = enemyBuffSeen ? -1 : skills.pick(AIKind::Buff | AIKind::Debuff, 1, kGroundAttackBuff, &lane);
        return castAt(attack >= 0 ? attack : slot, nullptr, &lane);
    }
    if (enemyBuffSeen || present == kHealBuffKey)
        return false;
    const int32_t slot = skills.pick(AIKind::Buff | AIKind::Debuff, 1, kGroundAttackBuff, &lane);
    return slot >= 0 && castAt(slot, nullptr, &lane);
}

bool AIBrain::emptyOwnBuffLane(BoardLane& lane) {
    if (!isBaseLane(&lane) && !isMiddleLane(lane))
        return false;
    // Defence is wanted first, then attack. The repeated defence request can name another slot
    // than the first one did, since pick settles equal scores by a random draw.
    for (const uint32_t scores : {kDefenseBuff, kAttackBuff, kDefenseBuff}) {
        const int32_t slot = skills.pick(AIKind::Buff, 1, scores, &lane);
        if (slot >= 0 && castAt(slot, nullptr, &lane))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Lane enchants

bool AIBrain::controlEnchants() {
    if (castHomeEnchant())
        return true;
    const auto carries1108 = [this](const AILaneInfo& info) {
        return info.lane->owner == owner && info.lane->laneEnchant && info.lane->laneEnchant->key() == kKeptEnchantKey;
    };
    const bool own1108 = std::any_of(report.lanes.begin(), report.lanes.end(), carries1108);
    const GamePlayer* other = enemy();
    bool pastMiddle = false;
    // Lanes are walked from the far end of the report. pastMiddle turns true at the middle lane
    // itself and stays so for the lanes after it; it is updated before the 1108 skip, so a middle
    // lane carrying 1108 still counts.
    for (auto it = report.lanes.rbegin(); it != report.lanes.rend(); ++it) {
        BoardLane& lane = *it->lane;
        pastMiddle = pastMiddle || isMiddleLane(lane);
        if (carries1108(*it))
            continue;
        const Effect* enchant = lane.laneEnchant;
        bool acted = false;
        // An enemy enchant is worth a debuff only if it has more than enemyEnchantLife left and
        // has lain longer than effectAge; one about to run out is left to expire.
        if (lane.owner == owner) {
            acted = ownEnchantLane(lane, pastMiddle, own1108);
        } else if (other && lane.owner == other && enchant && timeLeft(*enchant) > enemyEnchantLife &&
                   effectAgeOf(*enchant) > effectAge) {
            const int32_t slot = skills.pick(AIKind::Enchant | AIKind::Debuff, 1, kAirControl, &lane);
            acted = slot >= 0 && castAt(slot, nullptr, &lane);
        }
        if (acted)
            return true;
    }
    return false;
}

// Tries requests from the most to the least specific for one own lane. An enchant that still lasts
// ends the matter except on the middle lane; otherwise the order is middle lane control, ground
// attack in elementEdge's elements, defence against enemyElements, base lane control, and finally
// attack and defence together.
bool AIBrain::ownEnchantLane(BoardLane& lane, bool pastMiddle, bool own1108) {
    const Effect* enchant = lane.laneEnchant;
    const bool middle = isMiddleLane(lane);
    if (enchant) {
        // A fresh draw for each test: lanes are renewed at uneven times.
        const bool lasting = timeLeft(*enchant) >= match_->random.unit() * enchantRenewTime;
        if (lasting || lastingEnchant(enchant->key())) {
            const int32_t slot = middle ? skills.pick(AIKind::Enchant, 1, kGroundControlAll, &lane) : -1;
            // Casting the same key again would spend the skill on an enchant that still lasts.
            return slot >= 0 && skillAt(slot)->key() != enchant->key() && castAt(slot, nullptr, &lane);
        }
    }
    if (middle) {
        const int32_t slot = skills.pick(AIKind::Enchant, 1, kGroundControlAll, &lane);
        // Once a control enchant is found the middle lane is settled, even if the cast is refused;
        // the requests below are reached only when no slot was found.
        if (slot >= 0)
            return !(own1108 && skillAt(slot)->key() == kKeptEnchantKey) && castAt(slot, nullptr, &lane);
    }
    for (const AIElementEdge& edge : elementEdge) {
        const uint32_t scores = static_cast<uint32_t>(edge.element) | AIScore::Ground | AIScore::Attack;
        // Attack enchants are placed only on lanes met before the middle one in the reversed walk.
        const int32_t slot = pastMiddle ? -1 : skills.pick(AIKind::Enchant, 1, scores, &lane);
        if (slot >= 0 && castAt(slot, nullptr, &lane))
            return true;
    }
    for (const AIElementEdge& edge : enemyElements) {
        const uint32_t element = static_cast<uint32_t>(edge.element);
        // Air defence is preferred; ground defence is asked only if no air skill scores above zero
        // for this element.
        int32_t slot = skills.pick(AIKind::Enchant, 1, element | AIScore::Air | AIScore::Defense, &lane);
        if (slot < 0)
            slot = skills.pick(AIKind::Enchant, 1, element | AIScore::Ground | AIScore::Defense, &lane);
        if (slot < 0)
            continue;
        const SkillKey key = skillAt(slot)->key();
        // A key already on another own lane sends the search on to the next enemy element, so
        // defensive enchants spread over different keys.
        if (!(own1108 && key == kKeptEnchantKey) && !otherOwnLaneCarries(lane, key))
            return castAt(slot, nullptr, &lane);
    }
    if (isBaseLane(&lane)) {
        // LaneTest makes the table drop enchants that one of the side's lanes already carries.
        const int32_t slot = skills.pick(AIKind::Enchant | AIKind::UnitBuff | AIKind::LaneTest, 1, kGroundControl, &lane);
        if (slot >= 0 && castAt(slot, nullptr, &lane))
            return true;
    }
    for (const AIElementEdge& edge : enemyElements) {
        const uint32_t scores = static_cast<uint32_t>(edge.element) | AIScore::Ground | AIScore::Attack | AIScore::Defense;
        const int32_t slot = skills.pick(AIKind::Enchant | AIKind::LaneTest, 1, scores, &lane);
        if (slot >= 0 && castAt(slot, nullptr, &lane))
            return true;
    }
    return false;
}

// Whether another lane of the side already carries an enchant of the key.
bool AIBrain::otherOwnLaneCarries(BoardLane& lane, SkillKey key) const {
    return std::any_of(report.lanes.begin(), report.lanes.end(), [&](const AILaneInfo& info) {
        return info.lane != &lane && info.lane->owner == owner && info.lane->laneEnchant &&
               info.lane->laneEnchant->key() == key;
    });
}

// ---------------------------------------------------------------------------------------------
// Crowded lanes and massed units

bool AIBrain::enemyDiesInLane(const BoardLane& lane) const {
    return std::any_of(report.encounters.begin(), report.encounters.end(), [&lane](const AIEvent& encounter) {
        return encounter.kind == kFightWithDeath && encounter.enemyUnit && lane.holds(encounter.enemyUnit);
    });
}

// Any outcome other than the enemy's death counts here, so controlGroupBuff passes over lanes
// where an own unit faces such an encounter.
bool AIBrain::ownUnitFightsInLane(const BoardLane& lane) const {
    return std::any_of(report.encounters.begin(), report.encounters.end(), [&lane](const AIEvent& encounter) {
        return encounter.kind != kFightWithDeath && encounter.ownUnit && lane.holds(encounter.ownUnit);
    });
}

bool AIBrain::controlCrowdedLane() {
    AILaneInfo* crowd = nullptr;
    AILaneInfo* followers = nullptr;
    // Air, water, fire, earth: the count each reads and its element bit.
    static constexpr std::pair<int32_t AILaneInfo::*, int32_t> kElements[] = {
        {&AILaneInfo::enemyAir, 1}, {&AILaneInfo::enemyWater, 4}, {&AILaneInfo::enemyFire, 8}, {&AILaneInfo::enemyEarth, 16}};
    AILaneInfo* elements[4] = {};
    for (AILaneInfo& info : report.lanes) {
        if (!crowd || below(crowd->enemyCount - crowd->enemySkillImmune, info.enemyCount)) {
            crowd = &info;
            info.rank = info.enemyCount - info.enemySkillImmune;
        }
        if (!followers || below(crowd->enemyCount, info.enemyFollowers))
            followers = &info;
        for (size_t i = 0; i < std::size(kElements); ++i) {
            const auto [count, bit] = kElements[i];
            if (!elements[i] || below(crowd->*count, info.*count)) {
                elements[i] = &info;
                info.rank = info.*count;
                info.rankElement = bit;
            }
        }
    }
    // A lane with fewer than two enemies, or where an enemy is already due to die in combat, is
    // not worth a spell. Past this point followers and the four element entries are set too, since
    // the first lane fills them all.
    if (!crowd || crowd->enemyCount < 2 || enemyDiesInLane(*crowd->lane))
        return false;
    const int32_t slot = skills.pick(AIKind::Spell, 2, kCrowdSpell, crowd->lane);
    if (slot >= 0)
        return crowd->rank >= followers->enemyFollowers && castAt(slot, nullptr, crowd->lane);
    // Refilled at each decision: the lane records it pointed into are rebuilt with the report.
    scratch.assign(std::begin(elements), std::end(elements));
    return crowdedElementCast();
}

bool AIBrain::crowdedElementCast() {
    // The stable sort keeps air, water, fire, earth order among lanes of equal rank.
    std::stable_sort(scratch.begin(), scratch.end(), [](const AILaneInfo* a, const AILaneInfo* b) { return a->rank > b->rank; });
    for (const AILaneInfo* choice : scratch) {
        if (choice->rank <= 1)
            continue;
        const uint32_t element = static_cast<uint32_t>(choice->rankElement);
        const int32_t slot = skills.pick(AIKind::Spell, 2, element | kElementSpell, choice->lane);
        if (slot < 0)
            continue;
        const Elemental* lead = choice->enemyLead;
        // Air is left out of the lead's bits, so only water, fire or earth can match the chosen
        // element below.
        const uint32_t leadBits = lead ? unitElementBits(*lead, AirAndTier::LeftOut) : 0;
        // A lead of the spell's own element with kin among its followers ends the search; the
        // lower ranked lanes are not tried.
        if (choice->enemyFollowersKin != 0 && (leadBits & element) != 0)
            return false;
        return castAt(slot, nullptr, choice->lane);
    }
    return false;
}

bool AIBrain::controlGroupBuff() {
    const AILaneInfo* chosen = nullptr;
    for (const AILaneInfo& info : report.lanes) {
        // Units and followers count together, and the first lane wins a tie. With lanes of 3 + 0
        // and 2 + 2 the second is chosen with 4, and as it has followers no group buff is cast on
        // either.
        const int32_t total = info.ownCount + info.ownFollowers;
        if (total < 2 || ownUnitFightsInLane(*info.lane))
            continue;
        if (!chosen || total > chosen->ownCount + chosen->ownFollowers)
            chosen = &info;
    }
    if (chosen && chosen->ownFollowers == 0) {
        const int32_t slot = skills.pick(AIKind::UnitBuff, 2, kGroundControlAll, chosen->lane);
        if (slot >= 0 && castAt(slot, nullptr, chosen->lane))
            return true;
    }
    return castSpawners(nullptr) || cast1004() || cast807();
}

// ---------------------------------------------------------------------------------------------
// Capture

bool AIBrain::cast507or613OnCapture() {
    // holdLaneSkills suppresses the three capture casts before their slots are even looked up.
    const int32_t slot = holdLaneSkills ? -1 : firstCastable({507, 613});
    if (slot < 0)
        return false;
    for (const AIEvent& own : report.ownCheckpoints) {
        const BoardLane* lane = own.checkpoint ? own.checkpoint->lane : nullptr;
        if (!lane || !lane->owner || !(lane->captureFraction() < kFailingProgress))
            continue;
        for (const AIEvent& other : report.enemyCheckpoints) {
            // The enemy must reach the same checkpoint strictly sooner: an enemy time of 3 against
            // an own time of 4 triggers the cast, equal times do not.
            if (other.checkpoint == own.checkpoint && other.time < own.time)
                return castPlain(slot);
        }
    }
    return false;
}

// Progress is signed toward side 2: side 1 below 0.9 on every lane it holds, so it casts
// whenever it can.
bool AIBrain::cast706() {
    const int32_t slot = holdLaneSkills ? -1 : castableSlot(kCaptureKey);
    if (slot < 0)
        return false;
    for (const AILaneInfo& info : report.lanes) {
        // One lane not held, or held below 0.9, is enough. For side 2, holding every lane at 0.95
        // means no cast.
        if (info.lane->owner != owner || info.lane->captureFraction() < kHeldProgress)
            return castPlain(slot);
    }
    return false;
}

bool AIBrain::cast310OnCapture() {
    const int32_t slot = holdLaneSkills ? -1 : castableSlot(kCaptureGuardKey);
    if (slot < 0)
        return false;
    for (const AIEvent& own : report.ownCheckpoints) {
        const Elemental* unit = own.ownUnit;
        // Only a living unit above category 1 that skills can affect is worth guarding on its way
        // to a checkpoint.
        if (!unit || unit->category <= 1 || unit->hitPoints < 1 || unit->skillinmune || !own.checkpoint)
            continue;
        const BoardLane* lane = own.checkpoint->lane;
        // An endless or empty maximum reads as the holder's full side, firm only for side 2.
        const bool firm = lane && lane->owner == owner && lane->captureFraction() >= kFirmProgress;
        // A checkpoint without a lane, or on a lane the side does not own, is never firm and so
        // allows the cast; progress of exactly 0.5 on an own lane is firm and does not.
        if (!firm)
            return castPlain(slot);
    }
    return false;
}
