#pragma once

#include "engine/core/resource.h"
#include "game/ai/ai_game_report.h"
#include "game/ai/ai_skill_table.h"
#include "game/match/match_brain.h"
#include "game/rules/skill.h"

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <vector>

// One cast the brain asks of its side: the bar slot, the target (a player, a lane or a unit, the
// others null) and whether it is forced, which a brain's cast never is.
struct AISkillCast {
    int32_t slot = -1;
    GamePlayer* player = nullptr;
    BoardLane* lane = nullptr;
    Elemental* unit = nullptr;
    CastForce force = CastForce::Normal;
};

// Where a brain's casts go: the side's cast entry.
using AICastFunction = std::function<void(GamePlayer& caster, const AISkillCast& cast)>;

// A side's running count per element: air, water, fire, earth and special units.
struct AITally {
    int64_t air = 0;
    int64_t water = 0;
    int64_t fire = 0;
    int64_t earth = 0;
    int64_t special = 0;
};

// One element's advantage: its value and its element bit (1 air, 4 water, 8 fire, 16 earth, 31
// the sentinel, whose value sorts last).
struct AIElementEdge {
    int64_t value = 0;
    int32_t element = 0;
};

// The line a push works on, and whether it may go past a lane enchant.
enum class AILine : bool { Air, Ground };
enum class AIPushForce : bool { Unforced, Forced };

// The four kinds of action a decision weighs, in the order equal scores are tried.
enum class AICategory : int32_t { Attack = 0, Defense = 1, Support = 2, Control = 3 };

// One category's score at a decision.
struct AICategoryScore {
    float score = 0;
    AICategory category = AICategory::Attack;

    bool operator==(const AICategoryScore&) const = default;
};

// The computer player of one side: its personality (what kind of action it prefers), its skill
// table, its picture of the board and what it remembers between decisions. A resource read from
// the brain file the match names for the side (root "rid" "AIBrain"): "personality" and, once the
// brain is bound to its side, "aiskillproperties". The match makes it at the start, binds it at
// every reset (reading the file again) and steps it once a frame; it casts through `castSkill`.
// Game thread only, except creation and clear on the match loader task.
class AIBrain : public tq::Resource, public MatchBrain {
    TQ_RESOURCE_CLASS(AIBrain)

    // Constants of the actions: distances along the lanes' axis, times in seconds.
    static constexpr float spawnLeadTime = 4.0f;
    static constexpr float enchantRenewTime = 2.0f;
    static constexpr float enchantKeepTime = 15.0f;
    static constexpr float pairDistance = 10.0f;
    static constexpr float pairWindow = 10.0f;
    static constexpr float nearDistance = 4.0f;
    static constexpr float strikeDistance = 2.5f;
    static constexpr float checkpointReach = 5.0f;
    static constexpr float arrivalWindow = 3.0f;
    static constexpr float duelDistance = 8.0f;
    static constexpr float enemyEnchantLife = 15.0f;
    static constexpr float effectAge = 3.0f;
    static constexpr float waveTime = 2.0f;
    static constexpr float spawnerDistance = 7.0f;
    static constexpr float spawnDelay = 2.5f;
    static constexpr float buffRenewTime = 10.0f;
    static constexpr float towerGuardDistance = 11.0f;
    static constexpr int32_t minFreeUnits = 3;
    static constexpr int32_t rallyCount = 5;

    // The running flags back to a fresh match: seen1004Unready, seen807Unready and freeSpawners
    // false, readyAt 0, readySlot -1, rallyCounter 0.
    void clear() override;
    // Draws the own tally from the match's generator (% 3, in the order air, water, fire, earth,
    // special).
    void seed(tq::Random& random) override;
    // "personality" (when present; an attribute it lacks reads as 0, and without "drunk" the
    // brain is never drunk), then, once bound, the skill table from "aiskillproperties". Always
    // Loaded.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;

    // Takes the side, reads the file again (now with the skill table), then sets freeSpawners or
    // holdLaneSkills by the first of the match's global effects that asks for one, and, on a
    // difficulty above 0 that the match offers a choice of, makes the brain never drunk.
    void bind(const BrainBinding& match, GamePlayer& side) override;
    // One frame: adds the frame's share of decisions (channel 3's frame time x decisiontime) and,
    // once a whole one is due and the side's global cooldown is not running, decides: moves the
    // tallies, rebuilds the report, scores the four categories and tries their actions from the
    // best score down until one acts. Nothing while the match is paused, nor for a brain without a
    // side or a board.
    void think() override;
    // A death of key 1002 makes the brain want skill 807 when it is ready; a spawner (505, 506, 508,
    // 511, 604, 611) holds the next spawn on the base lane back for spawnDelay.
    void noteSkillEffect(SkillKey key) override;
    // The death of key 1002 ended: 807 is no longer wanted for it.
    void clearSkillEffectMark(SkillKey key) override;

    // Moves both tallies by what the last decision's report counted (threats and attacks through
    // the values they kept, lanes as they are now), then sorts elementEdge and enemyElements.
    void countPressure();
    // The report's four category scores, best first, equal scores in category order.
    std::array<AICategoryScore, 4> scoreCategories() const;

    // The category actions: each true when it acted, which ends the decision.
    // A type-4 brain in the capture mode pushes for the first flag nobody carries.
    bool actEmergency();
    bool actAttack();
    bool actDefense();
    bool actSupport();
    // The lane steps in their order: buffs, enchants, crowded lane, group buff, failing capture,
    // capture, and for type 3 the capture guard.
    bool actControl();
    // A tower-attack lane enchant, then (forced only) a unit for the line.
    bool push(AILine line, AIPushForce force);
    // The lane whose enchant is missing or ends soonest, walking from the enemy base; null without
    // lanes.
    BoardLane* pickEnchantLane() const;

    // The lane control steps.
    bool controlBuffs();
    bool controlEnchants();
    bool controlCrowdedLane();
    bool controlGroupBuff();
    bool cast507or613OnCapture();
    bool cast706();
    bool cast310OnCapture();

    // The casts of skills the brain knows by key, each under conditions of its own: true when it
    // acted (cast, or chose a lane skill where no lane is known). Events are the report's.
    // Who wins a fight by the units' water, fire and earth values: 2 the own unit, 3 the enemy,
    // 4 a tie of equal elements, 0 no verdict.
    static int32_t elementVerdict(const Elemental& own, const Elemental& enemy);
    // The companion cast made before several others: 407 when castable.
    bool cast407();
    bool cast1001OnLoser(const AIEvent& event);
    bool cast1001OnFrozen(const AIEvent& event);
    bool cast204or410Paired(const AIEvent& event);
    bool cast503OnGroundUnit(const AIEvent& event);
    // `next`: the threat after the event's, or null.
    bool castCounterUnit(const AIEvent& event, const AIEvent* next);
    bool cast201On501();
    bool castSpellAtUnit(const AIEvent& event);
    bool cast512OnRunner(const AIEvent& event);
    bool cast507or613NearBase(const AIEvent& event);
    bool cast613NearEnemyTower(const AIEvent& event);
    bool cast310Duel(const AIEvent& event);
    bool cast910();
    bool cast902();
    bool cast1002();
    bool cast1004();
    bool cast807();
    // `event`: the threat being answered, or null.
    bool castSpawners(const AIEvent* event);
    // The castable spawner of the slot: plain, or on the own base lane when it is aimed at lanes
    // (false when that lane refuses it).
    bool castSpawner(int32_t slot);
    bool cast801();
    bool castHomeEnchant();
    bool cast1005();
    bool cast204(const AIEvent& event);

    // Casts the slot's skill at what an event names, by its target kind: a lane skill on the lane
    // (nothing without one), a unit skill on the unit, a player skill on the unit's side (the own
    // side without a unit), any other without a target. False for a slot holding no skill and for
    // a unit skill whose unit is missing or refused: nothing is cast.
    bool castAt(int32_t slot, Elemental* unit, BoardLane* lane);
    // Casts the slot's skill without an event: a player skill on the own side, any other but a
    // lane skill without a target; a lane skill is not cast, yet counts as cast. False for a slot
    // holding no skill.
    bool castPlain(int32_t slot);

    // Game time of clock channel 3 (0 before the brain is bound).
    double gameTime() const;

    // The side played, set by bind; not owned.
    GamePlayer* owner = nullptr;
    AIGameReport report;
    AISkillTable skills;
    // The personality: its type (0 to 4), its traits and the weights of the four categories.
    int32_t type = 0;
    float aggresiveness = 1.0f;
    float defensiveness = 1.0f;
    float supportiveness = 1.0f;
    float control = 1.0f;
    float attackweight = 10.0f;
    float defenseweight = 15.0f;
    float supportweight = 2.0f;
    float controlweight = 5.0f;
    // Decisions per second.
    float decisiontime = 1.2f;
    float accumulator = 0.0f;
    AITally ownTally;
    AITally enemyTally{1, 1, 1, 1, 1};
    std::array<AIElementEdge, 4> elementEdge{};
    std::array<AIElementEdge, 5> enemyElements{};
    std::vector<AILaneInfo*> scratch;
    // Game time after which the brain is drunk.
    double drunkAt = std::numeric_limits<double>::max();
    bool drunk = false;
    bool seen1004Unready = false;
    bool seen807Unready = false;
    bool freeSpawners = false;
    bool holdLaneSkills = false;
    bool want807 = false;
    bool enemyHas405 = false;
    bool ownHas902 = false;
    bool enemyHas706 = false;
    float readyAt = -1.0f;
    int32_t readySlot = -1;
    int32_t rallyCounter = 0;
    float nextSpawnAt = 0.0f;
    // The last decision's scores, best first.
    std::array<AICategoryScore, 4> lastScores{};
    // Where casts go (tests record here), none while the side's global cooldown runs. Empty: the
    // side's own cast entry, whose refusals are counted in refusedCasts.
    AICastFunction castSkill;
    int64_t refusedCasts = 0;

private:
    void readPersonality(const tinyxml2::XMLElement& personality);
    void takeMatchRules(const BrainBinding& match);
    void cast(const AISkillCast& order);
    void decide();
    void refreshSightings();
    bool tryCategory(AICategory category);
    void countArrivals(const std::vector<AIEvent>& list, AITally& tally) const;
    void countLanes();
    void sortEdges();

    // What the special casts read of the match.
    int32_t castableSlot(SkillKey key) const { return skills.pickByKey(key); }
    int32_t firstCastable(std::initializer_list<SkillKey> keys) const;
    // The skill in the side's bar slot; null for an empty or missing slot.
    Skill* skillAt(int32_t slot) const;
    GamePlayer* enemy() const;
    BoardLane* ownBaseLane() const;
    BoardLane* enemyBaseLane() const;
    // The lane listing the unit; null when none does.
    BoardLane* laneHolding(const Elemental& unit) const;
    bool onAir(const Elemental& unit) const;
    // Whether the side's effect list holds an effect of the key.
    bool sideHolds(SkillKey key) const;
    // The cooldown time a skill has left: 0 while it is not cooling.
    double cooldownLeft(const Skill& skill) const;
    // Whether the enemy holds a skill of one of the keys with less than `seconds` of cooldown left.
    bool enemyReadySoon(std::initializer_list<SkillKey> keys, double seconds) const;

    // Parts of the special casts.
    int32_t counterUnitSlot(const AIEvent& event, const AIEvent* next);
    // The nearest enemy unit on the unit's line walking toward it, `except` left out.
    Elemental* nearestChaser(Elemental& unit, const Elemental* except) const;
    const AIEvent* target910() const;
    bool meteorOnLateThreats(int32_t slot);
    bool recallCounts() const;
    Elemental* spawnerCarrier(double readyAge) const;
    bool cast807OnLane(int32_t slot);
    bool dropReadySlot();
    bool cast807OnAttacks(int32_t slot);
    bool cast807OnEncounters(int32_t slot);
    bool cast807NearRunner(int32_t slot);
    BoardLane* lane801For(BoardLane* lastOwnWithout) const;

    // Parts of the category actions.
    // The slot of the best castable pure elemental by the record's score; -1 for none.
    int32_t bestPureElemental(int64_t (*scoreOf)(const AISkillProperties&)) const;
    bool guardInOwnBase() const;
    bool groundWave();
    bool airWave();
    bool pushUnit(AILine line);
    // What one threat's answer left: go on, cast, or end the action without a cast.
    enum class AIStep { Next, Acted, Stop };
    AIStep defendAgainst(size_t index, uint32_t (&running)[2], int32_t& allowance);
    bool defendWithSpawns(size_t index, uint32_t running, int32_t& allowance);
    bool escort(const AIEvent& threat, uint32_t mask);
    bool answerAtThreat(const AIEvent& threat, uint32_t mask);
    bool answerHomeWalker(const AIEvent& walker);
    AIStep supportEncounter(const AIEvent& encounter);
    AIStep areaCast(const AIEvent& encounter, int32_t slot);
    bool supportAttack(const AIEvent& attack);
    bool baseEnchant(Elemental& unit, BoardLane* lane, uint32_t extra);
    bool isBaseLane(const BoardLane* lane) const;
    bool isMiddleLane(const BoardLane& lane) const;
    // Seconds of effect time an effect has left (+infinity without an end) and has lasted.
    double timeLeft(const Effect& effect) const;
    double effectAgeOf(const Effect& effect) const;
    bool ownBuffLane(BoardLane& lane, bool enemyBuffSeen);
    bool emptyOwnBuffLane(BoardLane& lane);
    bool ownEnchantLane(BoardLane& lane, bool pastMiddle, bool own1108);
    // Whether another lane the side holds carries an enchant of the key.
    bool otherOwnLaneCarries(BoardLane& lane, SkillKey key) const;
    bool crowdedElementCast();
    // Whether an enemy unit in the lane dies in a predicted fight; whether an own unit in it
    // fights one that ends otherwise.
    bool enemyDiesInLane(const BoardLane& lane) const;
    bool ownUnitFightsInLane(const BoardLane& lane) const;

    MatchContext* match_ = nullptr;
    const GameController* mode_ = nullptr;
};

// Registers the class "AIBrain" (again; a static initialiser registers it too), so that a program
// linking the library as a plain archive keeps it.
void registerAIBrain();
