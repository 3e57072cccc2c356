/*
 * Runs the computer player's decision clock and ranks what to do next. think gathers scaled frame
 * time and, when enough has built up and the global cooldown is idle, calls decide once. That
 * updates the element tallies, rebuilds the report, scores four categories from its lists, and
 * tries an emergency action, then the categories from highest score down until one acts. The
 * tallies, report and flags are members that carry over between decisions, so the order of the
 * steps inside decide matters.
 */
#include "game/ai/ai_brain.h"

#include "game/rules/match_context.h"
#include "game/rules/board_lane.h"
#include "game/rules/cooldown.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/skill_keys.h"

#include <algorithm>
#include <limits>

namespace {

constexpr SkillKey kSpawnerKeys[] = {505, 506, 508, 511, 604, 611};
// Skills whose holder counts 4 air units more.
constexpr SkillKey kAirSkillKeys[] = {406, 504, 412};
// Own lane enchants that count a water, fire or earth unit; enemy ones that take one away.
constexpr SkillKey kOwnWaterEnchant = 309;
constexpr SkillKey kOwnFireEnchant = 312;
constexpr SkillKey kOwnEarthEnchant = 308;
constexpr SkillKey kEnemyWaterEnchant = 404;
constexpr SkillKey kEnemyFireEnchant = 403;
constexpr SkillKey kEnemyEarthEnchant = 401;
// The order matters: refreshSightings reads index 0 for enemyHas405 and index 1 for enemyHas706.
constexpr SkillKey kBlockerKeys[] = {405, 706};
constexpr int64_t kAirSkillWeight = 4;

// elementMask's bits of the four elements.
constexpr uint32_t kAirBit = 1;
constexpr uint32_t kWaterBit = 2;
constexpr uint32_t kFireBit = 4;
constexpr uint32_t kEarthBit = 8;

// The edge that always sorts last.
constexpr AIElementEdge kSentinel{std::numeric_limits<int64_t>::min(), 31};

bool contains(const SkillKey* begin, const SkillKey* end, SkillKey key) { return std::find(begin, end, key) != end; }

template <size_t N>
void sortDescending(std::array<AIElementEdge, N>& edges) {
    // Stable, so equal values keep the order in which the caller wrote the entries.
    std::stable_sort(edges.begin(), edges.end(),
                     [](const AIElementEdge& a, const AIElementEdge& b) { return a.value > b.value; });
}

// The pointers let one loop raise or lower whichever counter matches; an enchant whose key is not
// listed changes nothing.
void countEnchant(const Effect& enchant, std::initializer_list<std::pair<SkillKey, int64_t*>> counted, int64_t step) {
    for (const auto& [key, counter] : counted) {
        if (enchant.key() == key)
            *counter += step;
    }
}

} // namespace

void AIBrain::think() {
    // Leaves before time is added, so a paused match builds up no decisions.
    if (!match_ || !owner || match_->board.lanes.empty() || match_->play.paused)
        return;
    // decisiontime acts as a rate: at 0.5, two units of the channel's time bring one decision. At
    // most one decision is made per call.
    accumulator += match_->clock.channels[kClockChannel].deltaF * decisiontime;
    if (accumulator < 1.0f)
        return;
    // The debt stays while the global cooldown runs: the decisions come on the frames after it.
    if (owner->globalCooldown && owner->globalCooldown->active)
        return;
    decide();
}

void AIBrain::decide() {
    drunk = gameTime() > drunkAt;
    // Must stay ahead of the rebuild to keep its meaning: it counts the lists the previous
    // decision left, including attacks emptied or replaced for the type below.
    countPressure();
    report.build(*match_, owner->side);
    if (type == 1 || type == 3)
        report.attacks.clear();
    else if (type == 4)
        report.attacks = report.ownHomeWalkers;
    // Scored after the type's change to the attacks, so types 1 and 3 get an attack score of
    // aggresiveness alone.
    lastScores = scoreCategories();
    refreshSightings();
    // Paid before anything is tried, so a decision that finds no action still costs one. The
    // remainder is kept: 2.25 becomes 1.25, enough for another decision on the next free frame.
    accumulator -= 1.0f;
    if (actEmergency())
        return;
    for (const AICategoryScore& entry : lastScores) {
        if (tryCategory(entry.category))
            return;
    }
}

std::array<AICategoryScore, 4> AIBrain::scoreCategories() const {
    const auto count = [](const std::vector<AIEvent>& list) { return static_cast<float>(list.size()); };
    // For example, 3 attacks with attackweight 2 and aggresiveness 1 score 7. Equal scores keep
    // the order written here, attack first.
    std::array<AICategoryScore, 4> scores{{
        {count(report.attacks) * attackweight + aggresiveness, AICategory::Attack},
        {count(report.threats) * defenseweight + defensiveness, AICategory::Defense},
        // The control trait, not supportiveness, is the support score's added term.
        {count(report.encounters) * supportiveness * supportweight + control, AICategory::Support},
        {count(report.enemyCheckpoints) * controlweight + control + count(report.ownCheckpoints) * controlweight,
         AICategory::Control},
    }};
    std::stable_sort(scores.begin(), scores.end(),
                     [](const AICategoryScore& a, const AICategoryScore& b) { return a.score > b.score; });
    return scores;
}

void AIBrain::refreshSightings() {
    // Flags are cleared first, so they stay false when there is no enemy or all its units are
    // dead.
    skills.noElementals = false;
    enemyHas405 = false;
    enemyHas706 = false;
    if (GamePlayer* other = enemy()) {
        for (const std::unique_ptr<Elemental>& unit : other->units()) {
            if (unit->state == ElementalState::Dead)
                continue;
            enemyHas405 = enemyHas405 || unit->key() == kBlockerKeys[0];
            enemyHas706 = enemyHas706 || unit->key() == kBlockerKeys[1];
        }
    }
    ownHas902 = sideHolds(skill_keys::kPricedSentence);
}

// True means an action was taken and ends the decision; false lets the next category try.
bool AIBrain::tryCategory(AICategory category) {
    switch (category) {
    case AICategory::Attack:
        return actAttack();
    case AICategory::Defense:
        return actDefense();
    case AICategory::Support:
        return actSupport();
    case AICategory::Control:
        return actControl();
    }
    return false;
}

// Adds to the tallies already held instead of starting from zero.
void AIBrain::countPressure() {
    countArrivals(report.threats, enemyTally);
    countArrivals(report.attacks, ownTally);
    countLanes();
    for (const std::unique_ptr<Skill>& skill : owner->skills) {
        if (skill && contains(std::begin(kAirSkillKeys), std::end(kAirSkillKeys), skill->key()))
            ownTally.air += kAirSkillWeight;
    }
    // Takes one off each counter per decision, so old pressure fades: water at 2 with one new
    // water arrival stays at 2, and without one drops to 1. Counters may go below zero.
    for (AITally* tally : {&ownTally, &enemyTally}) {
        for (int64_t* counter : {&tally->air, &tally->water, &tally->fire, &tally->earth, &tally->special})
            --*counter;
    }
    sortEdges();
}

void AIBrain::countArrivals(const std::vector<AIEvent>& list, AITally& tally) const {
    for (const AIEvent& event : list) {
        // A unit counts once for each element in its mask: 6 raises both water and fire.
        tally.air += (event.arrivalElements & kAirBit) ? 1 : 0;
        tally.water += (event.arrivalElements & kWaterBit) ? 1 : 0;
        tally.fire += (event.arrivalElements & kFireBit) ? 1 : 0;
        tally.earth += (event.arrivalElements & kEarthBit) ? 1 : 0;
        tally.special += event.arrivalSpecial ? 1 : 0;
    }
}

void AIBrain::countLanes() {
    const GamePlayer* other = enemy();
    for (const AILaneInfo& info : report.lanes) {
        const BoardLane& lane = *info.lane;
        if (lane.owner == owner) {
            if (const Effect* buff = lane.laneBuff) {
                ownTally.air += buff->targets.air ? 1 : 0;
                ownTally.water += buff->targets.water ? 1 : 0;
                ownTally.fire += buff->targets.fire ? 1 : 0;
                ownTally.earth += buff->targets.earth ? 1 : 0;
            }
            if (const Effect* enchant = lane.laneEnchant)
                countEnchant(*enchant,
                             {{kOwnWaterEnchant, &ownTally.water},
                              {kOwnFireEnchant, &ownTally.fire},
                              {kOwnEarthEnchant, &ownTally.earth}},
                             1);
        } else if (other && lane.owner == other && lane.laneEnchant) {
            // The enemy's enchant lowers our own tally, not the enemy's. Lanes held by neither
            // side count for nothing.
            countEnchant(*lane.laneEnchant,
                         {{kEnemyWaterEnchant, &ownTally.water},
                          {kEnemyFireEnchant, &ownTally.fire},
                          {kEnemyEarthEnchant, &ownTally.earth}},
                         -1);
        }
    }
}

void AIBrain::sortEdges() {
    // Each own element is set against one enemy element: own water 3 against enemy earth 1 gives
    // 2. The second numbers are not elementMask's bits: water is 4 here but 2 there.
    elementEdge = {{{ownTally.water - enemyTally.earth, 4},
                    {ownTally.fire - enemyTally.water, 8},
                    {ownTally.earth - enemyTally.fire, 16},
                    kSentinel}};
    sortDescending(elementEdge);
    enemyElements = {{{enemyTally.air, 1}, {enemyTally.water, 4}, {enemyTally.fire, 8}, {enemyTally.earth, 16}, kSentinel}};
    sortDescending(enemyElements);
}

void AIBrain::noteSkillEffect(SkillKey key) {
    if (key == skill_keys::kMeteor) {
        // Once set, the mark survives later calls even if no slot is castable then;
        // clearSkillEffectMark resets it.
        want807 = want807 || castableSlot(skill_keys::kImmunity) >= 0;
        return;
    }
    // Each such skill restarts the wait from the current game time, replacing the earlier value.
    if (contains(std::begin(kSpawnerKeys), std::end(kSpawnerKeys), key))
        nextSpawnAt = static_cast<float>(gameTime()) + spawnDelay;
}

void AIBrain::clearSkillEffectMark(SkillKey key) {
    if (key == skill_keys::kMeteor)
        want807 = false;
}
