#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class BoardCheckpoint;
class BoardLane;
class Elemental;
class GamePlayer;
class MatchContext;

// One predicted event of a report: a fight between an own and an enemy unit, a unit reaching a
// tower, a checkpoint or its home, with the unit's lane and the neighbours that matter to it.
struct AIEvent {
    // The kind of a threat by a unit of tier 2 or more other than the weak unit.
    static constexpr int32_t kStrongThreat = 6;

    Elemental* ownUnit = nullptr;
    Elemental* enemyUnit = nullptr;
    BoardLane* enemyLane = nullptr;
    BoardLane* ownLane = nullptr;
    // Checkpoint events only.
    BoardCheckpoint* checkpoint = nullptr;
    // Fights: the predicted CombatOutcome (1 nobody dies, 2 the enemy unit, 3 the own unit, 4
    // both). Threats: 6 for an enemy unit of tier 2 or more other than the weak unit, else 0.
    int32_t kind = 0;
    // Along the lanes' axis, between the unit and what it reaches.
    float distance = 0;
    // Seconds until it reaches it (or until the fight).
    float time = 0;
    bool valid = true;
    // Other units of the enemy unit's side in its lane, and of those the units sharing an element
    // with it; later units of the same list that reach its lane before it leaves it, and of those
    // its kin. The same for the own unit.
    int32_t enemyLaneAllies = 0;
    int32_t enemyLaneKin = 0;
    int32_t enemyFollowers = 0;
    int32_t enemyFollowersKin = 0;
    int32_t ownLaneAllies = 0;
    int32_t ownLaneKin = 0;
    int32_t ownFollowers = 0;
    int32_t ownFollowersKin = 0;
    // Arrivals only: what the arriving unit adds to its side's tally at the next decision, its
    // elementMask and "special" flag, kept as values, since the match may delete the unit first.
    uint32_t arrivalElements = 0;
    bool arrivalSpecial = false;

    bool operator==(const AIEvent&) const = default;
};

// What stands in one lane, seen from the report's side.
struct AILaneInfo {
    BoardLane* lane = nullptr;
    // The own unit nearest the lane's edge toward the enemy base; the enemy unit nearest its edge
    // toward the own base.
    Elemental* ownLead = nullptr;
    Elemental* enemyLead = nullptr;
    int32_t ownCount = 0;
    int32_t enemyCount = 0;
    // Units of each side whose air, water, fire, earth, weak or strong value is above 0.
    int32_t enemyAir = 0;
    int32_t enemyWater = 0;
    int32_t enemyFire = 0;
    int32_t enemyEarth = 0;
    int32_t enemyWeak = 0;
    int32_t enemyStrong = 0;
    int32_t enemySkillImmune = 0;
    int32_t ownAir = 0;
    int32_t ownWater = 0;
    int32_t ownFire = 0;
    int32_t ownEarth = 0;
    int32_t ownWeak = 0;
    int32_t ownStrong = 0;
    // Units of the neighbouring lane behind each lead (toward its own base) that reach this lane
    // before the lead leaves it, and of those its kin.
    int32_t ownFollowers = 0;
    int32_t enemyFollowers = 0;
    int32_t ownFollowersKin = 0;
    int32_t enemyFollowersKin = 0;
    // Working values of the lane actions.
    int32_t rank = 0;
    int32_t rankElement = 0;

    bool operator==(const AILaneInfo&) const = default;
};

// A side's picture of the board at one moment, predicted by straight-line motion: every unit goes
// on at its present speed along the lanes' axis. Rebuilt from scratch at every build; every
// pointer in it refers to the match and holds until the match changes.
//
// Each unit's predicted death time lives here, never on the unit: two brains of one match keep
// their own, and every unit starts each build as never dying.
class AIGameReport {
public:
    // Rebuilds every list for the side (1 or 2) of the match.
    void build(MatchContext& match, int side);
    // Empties every list and the lane records: nothing of an earlier match stays.
    void clear();

    // Fights still expected after earlier ones, by time.
    std::vector<AIEvent> encounters;
    // Own units that reach the enemy tower alive, by time.
    std::vector<AIEvent> attacks;
    // Enemy units that reach the own tower, in threat order.
    std::vector<AIEvent> threats;
    // Units reaching a checkpoint they have not passed (neither end lane's), by time.
    std::vector<AIEvent> ownCheckpoints;
    std::vector<AIEvent> enemyCheckpoints;
    // Units carrying the walk-home effect, with their time to their own tower.
    std::vector<AIEvent> ownHomeWalkers;
    std::vector<AIEvent> enemyHomeWalkers;
    // One record per lane, from the own base to the enemy base.
    std::vector<AILaneInfo> lanes;

private:
    // What a build reads of one unit, taken once.
    struct UnitView {
        Elemental* unit;
        float x;
        float speed;
        bool air;
        // Neither held out of play, fight-immune nor a tornado.
        bool meets;
    };
    // A fight found: its time, its units' places in their views and its outcome. Small, as a
    // build sorts every closing pair of the board.
    struct Meeting {
        float time;
        uint32_t own;
        uint32_t enemy;
        int32_t kind;
    };
    // Where one unit of an event stands: the unit (null: none), the lane holding its position
    // (null outside), its place, speed and elementMask.
    struct Place {
        Elemental* unit = nullptr;
        BoardLane* lane = nullptr;
        float x = 0;
        float speed = 0;
        uint32_t elements = 0;
    };
    struct EventPlaces {
        Place own;
        Place enemy;
    };
    // A unit in a lane's list: its side and elementMask.
    struct LaneMember {
        const Elemental* unit;
        const GamePlayer* side;
        uint32_t elements;
    };
    enum class Role : bool { Own, Enemy };

    void clearEvents();
    void takeViews();
    void predictEncounters();
    void addWalkers(Role role);
    void addArrival(std::vector<AIEvent>& list, const UnitView& view, float targetX, Role role, int32_t kind);
    void addCheckpoints(const UnitView& view, float death, Role role);
    static void placeUnit(AIEvent& event, Elemental* unit, BoardLane* lane, Role role);
    void sortThreats();
    void countNeighbours(std::vector<AIEvent>& list);
    void takeLaneMembers();
    void countLaneOf(AIEvent& event, const Place& place, Role role);
    void countFollowers(std::vector<AIEvent>& list, size_t i, Role role);
    void rebuildLaneRecords();
    void analyseLane(AILaneInfo& info);
    void countLeadFollowers(AILaneInfo& info, Role role);

    MatchContext* match_ = nullptr;
    int side_ = 1;
    GamePlayer* own_ = nullptr;
    GamePlayer* enemy_ = nullptr;
    float rail_ = 0;
    std::vector<UnitView> ownViews_;
    std::vector<UnitView> enemyViews_;
    // Each unit's predicted death time, by its place in the views.
    std::vector<float> ownDeath_;
    std::vector<float> enemyDeath_;
    // The enemy units that may meet, by their places in the views: the ground line's, the air line's.
    std::array<std::vector<uint32_t>, 2> enemiesByLine_;
    std::vector<Meeting> meetings_;
    // Each meeting's time bits and place, sorted.
    std::vector<uint64_t> order_;
    std::vector<uint64_t> orderScratch_;
    std::vector<EventPlaces> places_;
    // Each board lane's members, by lane index.
    std::vector<std::vector<LaneMember>> laneMembers_;
};
