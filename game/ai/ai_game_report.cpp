#include "game/ai/ai_game_report.h"

#include "engine/core/assert.h"
#include "game/ai/ai_units.h"
#include "game/rules/board.h"
#include "game/rules/board_checkpoint.h"
#include "game/rules/combat.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/skill_keys.h"
#include "game/rules/tower.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace {

// A unit's death time before any fight is predicted for it.
constexpr float kNever = std::numeric_limits<float>::max();
// The unit that neither fights in a report nor counts as an enemy walker, the weak unit (never
// a tier-2 threat), and the effect of a unit walking back to its own tower.
// Lane enchants under which the nearer threat goes first when the farther one walks the ground
// line, or the air line.
constexpr SkillKey kGroundLineEnchant = 305;
constexpr SkillKey kAirLineEnchant = 709;
// An own unit counts as following when it is this much nearer than the unit it follows.
constexpr float kOwnFollowerMargin = 1.05f;
constexpr float kEnemyFollowerMargin = 1.0f;

bool killsOwn(int32_t kind) {
    return kind == static_cast<int32_t>(CombatOutcome::FirstDies) || kind == static_cast<int32_t>(CombatOutcome::BothDie);
}

bool killsEnemy(int32_t kind) {
    return kind == static_cast<int32_t>(CombatOutcome::SecondDies) || kind == static_cast<int32_t>(CombatOutcome::BothDie);
}

bool heldOutOfPlay(const Elemental& unit) {
    return unit.state == ElementalState::Spawning || unit.state == ElementalState::Grounded;
}

bool mayMeet(const Elemental& unit) { return !heldOutOfPlay(unit) && !unit.fightInmune && unit.key() != skill_keys::kTornado; }

// Whether a later unit reaches a lane before the unit at x walking through it with that speed
// leaves it: the later unit's distance to the lane's back edge, scaled by a margin, is below the
// other's distance to the front edge (both edges taken in the direction of that speed).
class FollowTest {
public:
    FollowTest(float x, float speed, const BoardLane& lane)
        : back_(speed >= 0 ? lane.xStart : lane.xEnd), reach_(std::fabs(x - (speed >= 0 ? lane.xEnd : lane.xStart))) {}
    bool follows(float laterX, float margin) const { return std::fabs(laterX - back_) * margin < reach_; }

private:
    float back_;
    float reach_;
};

// The float's bits as an unsigned number that orders as the float does (-0 as 0).
uint32_t orderedBits(float value) {
    const auto bits = std::bit_cast<uint32_t>(value == 0 ? 0.0f : value);
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

// Ascending by the upper half of the keys, keeping the order of equal halves; a byte all keys
// share there costs one counting pass. Short lists are sorted whole, which gives the same order
// when the lower halves ascend as the list does.
void sortByUpperHalf(std::vector<uint64_t>& keys, std::vector<uint64_t>& scratch) {
    constexpr size_t kCountingFrom = 512;
    if (keys.size() < kCountingFrom) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    scratch.resize(keys.size());
    for (unsigned shift = 32; shift < 64; shift += 8) {
        std::array<size_t, 257> starts{};
        for (const uint64_t key : keys)
            ++starts[((key >> shift) & 0xFFu) + 1];
        if (std::find(starts.begin(), starts.end(), keys.size()) != starts.end())
            continue;
        for (size_t digit = 1; digit < starts.size(); ++digit)
            starts[digit] += starts[digit - 1];
        for (const uint64_t key : keys)
            scratch[starts[(key >> shift) & 0xFFu]++] = key;
        keys.swap(scratch);
    }
}

void stableSortByTime(std::vector<AIEvent>& list) {
    std::stable_sort(list.begin(), list.end(), [](const AIEvent& a, const AIEvent& b) { return a.time < b.time; });
}

// The nearer threat goes first regardless of time when its lane, held by the other side, carries
// an enchant that stops units of the farther threat's line, and the farther unit can be reached
// by skills there.
bool nearerFirst(const AIEvent& nearer, const AIEvent& farther, float rail) {
    const BoardLane* lane = nearer.enemyLane;
    if (!lane || lane == farther.enemyLane || !lane->owner || lane->owner == nearer.enemyUnit->owner ||
        farther.enemyUnit->skillinmune || !lane->laneEnchant)
        return false;
    const SkillKey enchant = lane->laneEnchant->key();
    const bool fartherFlies = onAirLine(*farther.enemyUnit, rail);
    return (enchant == kGroundLineEnchant && !fartherFlies) || (enchant == kAirLineEnchant && fartherFlies);
}

// Whether a goes before b. The rule is made pair by pair (by distance for some pairs, by time for
// others), so it is no ordering that a library sort may rely on.
bool threatBefore(const AIEvent& a, const AIEvent& b, float rail) {
    const bool aNearer = a.distance < b.distance;
    const AIEvent& nearer = aNearer ? a : b;
    const AIEvent& farther = aNearer ? b : a;
    return nearerFirst(nearer, farther, rail) ? a.distance < b.distance : a.time < b.time;
}

constexpr int32_t AILaneInfo::*kOwnCounts[kElementValues] = {&AILaneInfo::ownAir,   &AILaneInfo::ownWater,
                                                              &AILaneInfo::ownFire,  &AILaneInfo::ownEarth,
                                                              &AILaneInfo::ownWeak,  &AILaneInfo::ownStrong};
constexpr int32_t AILaneInfo::*kEnemyCounts[kElementValues] = {&AILaneInfo::enemyAir,  &AILaneInfo::enemyWater,
                                                                &AILaneInfo::enemyFire, &AILaneInfo::enemyEarth,
                                                                &AILaneInfo::enemyWeak, &AILaneInfo::enemyStrong};

void countElements(const Elemental& unit, AILaneInfo& info, int32_t AILaneInfo::* const (&counts)[kElementValues]) {
    for (size_t k = 0; k < kElementValues; ++k)
        info.*counts[k] += unit.*kElementMembers[k] > 0 ? 1 : 0;
}

} // namespace

void AIGameReport::clear() {
    clearEvents();
    lanes.clear();
}

void AIGameReport::clearEvents() {
    for (std::vector<AIEvent>* list :
         {&encounters, &attacks, &threats, &ownCheckpoints, &enemyCheckpoints, &ownHomeWalkers, &enemyHomeWalkers})
        list->clear();
}

void AIGameReport::build(MatchContext& match, int side) {
    TQ_ASSERT(side == 1 || side == 2);
    match_ = &match;
    side_ = side;
    own_ = match.player(side);
    enemy_ = match.player(3 - side);
    rail_ = match.settings.aerialRail;
    clearEvents();
    takeViews();
    predictEncounters();
    addWalkers(Role::Enemy);
    addWalkers(Role::Own);
    sortThreats();
    for (std::vector<AIEvent>* list : {&enemyCheckpoints, &attacks, &ownCheckpoints})
        stableSortByTime(*list);
    takeLaneMembers();
    for (std::vector<AIEvent>* list : {&encounters, &threats, &enemyCheckpoints, &attacks, &ownCheckpoints})
        countNeighbours(*list);
    rebuildLaneRecords();
    for (AILaneInfo& info : lanes)
        analyseLane(info);
}

// Every unit of both sides starts the build as never dying.
void AIGameReport::takeViews() {
    for (auto [side, views, deaths] : {std::tuple{own_, &ownViews_, &ownDeath_}, std::tuple{enemy_, &enemyViews_, &enemyDeath_}}) {
        views->clear();
        for (const std::unique_ptr<Elemental>& unit : side->units())
            views->push_back({.unit = unit.get(),
                              .x = unit->transform.position.x,
                              .speed = unitSpeed(*unit),
                              .air = onAirLine(*unit, rail_),
                              .meets = mayMeet(*unit)});
        deaths->assign(views->size(), kNever);
    }
}

// Every closing pair of one line that would fight, by time; then, in that order, a fight after
// either unit's earlier predicted death goes, and each kept fight brings its dead's times forward.
void AIGameReport::predictEncounters() {
    for (std::vector<uint32_t>& line : enemiesByLine_)
        line.clear();
    for (uint32_t j = 0; j < enemyViews_.size(); ++j) {
        if (enemyViews_[j].meets)
            enemiesByLine_[enemyViews_[j].air ? 1 : 0].push_back(j);
    }
    meetings_.clear();
    for (uint32_t i = 0; i < ownViews_.size(); ++i) {
        const UnitView& mine = ownViews_[i];
        if (!mine.meets)
            continue;
        for (const uint32_t j : enemiesByLine_[mine.air ? 1 : 0]) {
            const UnitView& theirs = enemyViews_[j];
            const float closing = mine.speed - theirs.speed;
            if (!(closing * mine.speed > 0))
                continue;
            const auto kind = static_cast<int32_t>(predictCombat(*mine.unit, *theirs.unit));
            if (kind != static_cast<int32_t>(CombatOutcome::None))
                meetings_.push_back({(theirs.x - mine.x) / closing, i, j, kind});
        }
    }
    // By time, then in the order found; a build may sort tens of thousands of pairs.
    order_.clear();
    for (uint32_t k = 0; k < meetings_.size(); ++k)
        order_.push_back(uint64_t{orderedBits(meetings_[k].time)} << 32 | k);
    sortByUpperHalf(order_, orderScratch_);
    for (const uint64_t key : order_) {
        const Meeting& meeting = meetings_[static_cast<uint32_t>(key)];
        float& ownDeath = ownDeath_[meeting.own];
        float& enemyDeath = enemyDeath_[meeting.enemy];
        if (ownDeath < meeting.time || enemyDeath < meeting.time)
            continue;
        if (killsOwn(meeting.kind) && meeting.time < ownDeath)
            ownDeath = meeting.time;
        if (killsEnemy(meeting.kind))
            enemyDeath = std::min(enemyDeath, meeting.time);
        const UnitView& mine = ownViews_[meeting.own];
        const UnitView& theirs = enemyViews_[meeting.enemy];
        encounters.push_back({.ownUnit = mine.unit,
                              .enemyUnit = theirs.unit,
                              .kind = meeting.kind,
                              .distance = std::fabs(theirs.x - mine.x),
                              .time = meeting.time});
    }
}

// Tower, home and checkpoint arrivals of one side's walkers: units past their spawn that strike
// towers (enemy tornadoes left out).
void AIGameReport::addWalkers(Role role) {
    const bool own = role == Role::Own;
    const std::vector<UnitView>& views = own ? ownViews_ : enemyViews_;
    const std::vector<float>& deaths = own ? ownDeath_ : enemyDeath_;
    const float target = towerX(own ? *enemy_ : *own_);
    const float home = towerX(own ? *own_ : *enemy_);
    for (size_t k = 0; k < views.size(); ++k) {
        const UnitView& view = views[k];
        const Elemental& unit = *view.unit;
        if (heldOutOfPlay(unit) || unit.strength <= 0 || (!own && unit.key() == skill_keys::kTornado))
            continue;
        const bool survives = deaths[k] == kNever;
        const bool strongThreat = !own && unit.category > 1 && unit.key() != skill_keys::kWeakUnit;
        if ((survives || strongThreat) && view.speed * target > 0)
            addArrival(own ? attacks : threats, view, target, role, strongThreat ? AIEvent::kStrongThreat : 0);
        if ((own || survives || strongThreat) && unit.countEffectsWithKey(skill_keys::kFlagCarrier) > 0)
            addArrival(own ? ownHomeWalkers : enemyHomeWalkers, view, home, role, 0);
        addCheckpoints(view, deaths[k], role);
    }
}

// Only a unit standing in a lane arrives anywhere.
void AIGameReport::addArrival(std::vector<AIEvent>& list, const UnitView& view, float targetX, Role role, int32_t kind) {
    BoardLane* lane = match_->board.laneAt(view.x);
    if (!lane)
        return;
    AIEvent event{.kind = kind, .distance = std::fabs(view.x - targetX), .time = (targetX - view.x) / view.speed};
    placeUnit(event, view.unit, lane, role);
    event.arrivalElements = elementMask(*view.unit);
    event.arrivalSpecial = view.unit->special;
    list.push_back(event);
}

// A standing unit arrives nowhere; a checkpoint behind a moving one it has not passed gets a
// negative time.
void AIGameReport::addCheckpoints(const UnitView& view, float death, Role role) {
    if (view.speed == 0)
        return;
    const size_t laneCount = match_->board.lanes.size();
    std::vector<AIEvent>& list = role == Role::Own ? ownCheckpoints : enemyCheckpoints;
    for (tq::CollisionableInterface* item : match_->board.checkpoints.items) {
        BoardCheckpoint* checkpoint = item->asBoardCheckpoint();
        if (!checkpoint || !checkpoint->lane)
            continue;
        const uint64_t index = checkpoint->lane->index;
        if (index == 0 || index + 1 == laneCount || view.unit->visitedCheckpoints.contains(checkpoint))
            continue;
        const float time = (checkpoint->transform.position.x - view.x) / view.speed;
        if (!(time < death))
            continue;
        AIEvent event{.checkpoint = checkpoint, .time = time};
        placeUnit(event, view.unit, nullptr, role);
        list.push_back(event);
    }
}

void AIGameReport::placeUnit(AIEvent& event, Elemental* unit, BoardLane* lane, Role role) {
    (role == Role::Own ? event.ownUnit : event.enemyUnit) = unit;
    (role == Role::Own ? event.ownLane : event.enemyLane) = lane;
}

// A stable insertion sort: each threat moves before the earlier ones the pairwise rule puts after it.
void AIGameReport::sortThreats() {
    for (size_t i = 1; i < threats.size(); ++i) {
        const AIEvent moving = threats[i];
        size_t j = i;
        for (; j > 0 && threatBefore(moving, threats[j - 1], rail_); --j)
            threats[j] = threats[j - 1];
        threats[j] = moving;
    }
}

void AIGameReport::takeLaneMembers() {
    std::vector<BoardLane>& boardLanes = match_->board.lanes;
    laneMembers_.resize(boardLanes.size());
    for (size_t k = 0; k < boardLanes.size(); ++k) {
        laneMembers_[k].clear();
        for (const Elemental* unit : boardLanes[k].units)
            laneMembers_[k].push_back({unit, unit->owner, elementMask(*unit)});
    }
}

void AIGameReport::countNeighbours(std::vector<AIEvent>& list) {
    Board& board = match_->board;
    places_.clear();
    for (const AIEvent& event : list) {
        EventPlaces place{};
        for (auto [unit, at] : {std::pair{event.ownUnit, &place.own}, std::pair{event.enemyUnit, &place.enemy}}) {
            if (unit)
                *at = {unit, board.laneAt(unit->transform.position.x), unit->transform.position.x, unitSpeed(*unit),
                       elementMask(*unit)};
        }
        places_.push_back(place);
    }
    for (size_t i = 0; i < list.size(); ++i) {
        AIEvent& event = list[i];
        event.enemyLaneAllies = event.enemyLaneKin = event.enemyFollowers = event.enemyFollowersKin = 0;
        event.ownLaneAllies = event.ownLaneKin = event.ownFollowers = event.ownFollowersKin = 0;
        for (Role role : {Role::Enemy, Role::Own}) {
            const Place& place = role == Role::Own ? places_[i].own : places_[i].enemy;
            if (!place.unit)
                continue;
            countLaneOf(event, place, role);
            countFollowers(list, i, role);
        }
    }
}

// The unit's lane: the event's, else the one holding its position, else its side's home lane.
void AIGameReport::countLaneOf(AIEvent& event, const Place& place, Role role) {
    const bool own = role == Role::Own;
    BoardLane*& lane = own ? event.ownLane : event.enemyLane;
    const GamePlayer& side = own ? *own_ : *enemy_;
    if (!lane)
        lane = place.lane ? place.lane : match_->board.laneBySide(side.side, 0);
    if (!lane)
        return;
    int32_t& allies = own ? event.ownLaneAllies : event.enemyLaneAllies;
    int32_t& kin = own ? event.ownLaneKin : event.enemyLaneKin;
    for (const LaneMember& member : laneMembers_[lane->index]) {
        if (member.unit == place.unit || member.side != &side)
            continue;
        ++allies;
        kin += (member.elements & place.elements) != 0 ? 1 : 0;
    }
}

// Later events whose unit of that side stands in another lane and reaches this event's lane
// before its unit leaves it.
void AIGameReport::countFollowers(std::vector<AIEvent>& list, size_t i, Role role) {
    const bool own = role == Role::Own;
    AIEvent& event = list[i];
    const BoardLane* lane = own ? event.ownLane : event.enemyLane;
    if (!lane)
        return;
    const Place& here = own ? places_[i].own : places_[i].enemy;
    const float margin = own ? kOwnFollowerMargin : kEnemyFollowerMargin;
    int32_t& followers = own ? event.ownFollowers : event.enemyFollowers;
    int32_t& kin = own ? event.ownFollowersKin : event.enemyFollowersKin;
    const FollowTest test(here.x, here.speed, *lane);
    for (size_t j = i + 1; j < list.size(); ++j) {
        const Place& there = own ? places_[j].own : places_[j].enemy;
        if (!there.unit || there.lane == lane || !test.follows(there.x, margin))
            continue;
        ++followers;
        kin += (there.elements & here.elements) != 0 ? 1 : 0;
    }
}

// The records stay from build to build only while each still names the lane it was made for: a
// restart or another board may free the lanes and make new ones of the same count.
void AIGameReport::rebuildLaneRecords() {
    std::vector<BoardLane>& boardLanes = match_->board.lanes;
    const size_t count = boardLanes.size();
    const auto laneFor = [&](size_t k) { return &boardLanes[side_ == 1 ? k : count - 1 - k]; };
    bool same = lanes.size() == count;
    for (size_t k = 0; same && k < count; ++k)
        same = lanes[k].lane == laneFor(k);
    if (same)
        return;
    lanes.clear();
    for (size_t k = 0; k < count; ++k)
        lanes.push_back({.lane = laneFor(k)});
}

void AIGameReport::analyseLane(AILaneInfo& info) {
    BoardLane& lane = *info.lane;
    info = AILaneInfo{.lane = &lane};
    const float towardEnemy = side_ == 1 ? lane.xEnd : lane.xStart;
    const float towardOwn = side_ == 1 ? lane.xStart : lane.xEnd;
    const auto nearer = [](const Elemental* unit, const Elemental* lead, float edge) {
        return !lead || std::fabs(unit->transform.position.x - edge) < std::fabs(lead->transform.position.x - edge);
    };
    for (Elemental* unit : lane.units) {
        if (unit->owner == own_) {
            ++info.ownCount;
            countElements(*unit, info, kOwnCounts);
            if (nearer(unit, info.ownLead, towardEnemy))
                info.ownLead = unit;
        } else {
            ++info.enemyCount;
            countElements(*unit, info, kEnemyCounts);
            info.enemySkillImmune += unit->skillinmune ? 1 : 0;
            if (nearer(unit, info.enemyLead, towardOwn))
                info.enemyLead = unit;
        }
    }
    countLeadFollowers(info, Role::Own);
    countLeadFollowers(info, Role::Enemy);
}

// Units of either side in the lane one step toward the lead's own base that reach the lead's lane
// before it leaves it. The end lanes have no such neighbour.
void AIGameReport::countLeadFollowers(AILaneInfo& info, Role role) {
    const bool own = role == Role::Own;
    Elemental* lead = own ? info.ownLead : info.enemyLead;
    const BoardLane& lane = *info.lane;
    std::vector<BoardLane>& boardLanes = match_->board.lanes;
    if (!lead || lane.index == 0 || lane.index + 1 == boardLanes.size())
        return;
    const bool behindIsLower = own == (side_ == 1);
    const BoardLane& behind = boardLanes[behindIsLower ? lane.index - 1 : lane.index + 1];
    const FollowTest test(lead->transform.position.x, unitSpeed(*lead), lane);
    int32_t& followers = own ? info.ownFollowers : info.enemyFollowers;
    int32_t& kin = own ? info.ownFollowersKin : info.enemyFollowersKin;
    for (const Elemental* unit : behind.units) {
        if (!test.follows(unit->transform.position.x, kOwnFollowerMargin))
            continue;
        ++followers;
        kin += shareElement(*unit, *lead) ? 1 : 0;
    }
}
