/*
 * Puts an AIBrain into a small scene and calls one of its special cast methods at a time, checking
 * both the returned bool and the casts that were recorded. A test gives the brain skills with
 * hold, places units, then passes a hand-made AIEvent or fills brain.report with them; what the
 * brain orders lands in casts, which castKeys reduces to skill keys in the order cast. The brain,
 * the scene and casts live through a whole test, so table loops clear casts and undo what a row
 * changed, and in some tests the order of steps matters. Limits are mostly checked by two values
 * close on either side of them.
 */
#include "game/ai/ai_brain.h"

#include "tests/game/ai/ai_casts_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr float kAir = 10.0f;
// These codes are both the results of elementVerdict and the kind of an event, told from the own
// side: water against fire gives 2, fire against water 3, two equal elements 4. A unit with no
// element gives 0, which has no constant here.
constexpr int32_t kOwnDies = 3;
constexpr int32_t kBothDie = 4;
constexpr int32_t kEnemyDies = 2;

using AISpecialCastsTest = tq::test::AICastsFixture;
using tq::test::Held;

TEST_F(AISpecialCastsTest, ElementVerdicts) {
    Elemental& own = unit(1, 102, {.x = 0});
    Elemental& enemy = unit(2, 103, {.x = 1});
    const char elements[] = {'w', 'f', 'e', '-'};
    // Rows: the own unit's water, fire, earth, none; columns the enemy's.
    const int32_t expected[4][4] = {{4, 2, 3, 0}, {3, 4, 2, 0}, {2, 3, 4, 0}, {0, 0, 0, 0}};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            setElement(own, elements[row]);
            setElement(enemy, elements[column]);
            EXPECT_EQ(AIBrain::elementVerdict(own, enemy), expected[row][column]) << row << " " << column;
        }
    }
    // Water comes first, then fire; air counts for nothing.
    setElement(own, 'f');
    // The own unit now has fire, water and air against earth. Fire alone would beat earth and give
    // 2, while water loses to earth and gives 3, so the expected 3 shows which element decides.
    own.water = 1;
    own.air = 1;
    setElement(enemy, 'e');
    EXPECT_EQ(AIBrain::elementVerdict(own, enemy), 3);
}

// The target follows the kind of fight: the own unit when it alone dies, the enemy when both die
// and that enemy is of tier 1. The time limit is inclusive, so 2.0 s casts and 2.01 s does not.
TEST_F(AISpecialCastsTest, ReviveOnALoser) {
    Elemental& own = unit(1, 102, {.x = 0, .speed = 1});
    Elemental& enemy = unit(2, 103, {.x = 1, .speed = -1});
    Elemental& strong = unit(2, 203, {.x = 1.5f, .speed = -1, .hitPoints = 2});
    const struct {
        const char* name;
        float time;
        int32_t kind;
        Elemental* enemy;
        Elemental* target;
    } cases[] = {
        {"the own unit dies at 2.0 s", 2.0f, kOwnDies, &enemy, &own},
        {"the own unit dies at 2.01 s", 2.01f, kOwnDies, &enemy, nullptr},
        {"both die, tier 1", 1.0f, kBothDie, &enemy, &enemy},
        {"both die, a tier-2 enemy", 1.0f, kBothDie, &strong, nullptr},
        {"the enemy dies", 1.0f, kEnemyDies, &enemy, nullptr},
    };
    hold({{1001}, {407, EffectTargetKind::None}});
    for (const auto& c : cases) {
        // The record grows with each cast, so it has to be emptied here; otherwise the key list
        // and the empty checks below would see the casts of earlier rows.
        casts.clear();
        const AIEvent event{.ownUnit = &own, .enemyUnit = c.enemy, .enemyLane = &lane(2), .ownLane = &lane(2),
                            .kind = c.kind, .distance = 1, .time = c.time};
        EXPECT_EQ(brain.cast1001OnLoser(event), c.target != nullptr) << c.name;
        if (!c.target) {
            EXPECT_TRUE(casts.empty()) << c.name;
            continue;
        }
        // The companion first, then the revive at the target.
        EXPECT_EQ(castKeys(), (std::vector<SkillKey>{407, 1001})) << c.name;
        EXPECT_EQ(casts.back().cast.unit, c.target) << c.name;
    }
    // A lane skill where the event knows no lane: nothing is cast, yet the brain acted.
    hold({{1001, EffectTargetKind::Tile}});
    // Both lane pointers stay null while kind and time would pass for a skill on units, so the
    // missing lane is what stops the cast. A true result therefore means that the event was dealt
    // with, not that something was cast.
    const AIEvent laneless{.ownUnit = &own, .enemyUnit = &enemy, .kind = kOwnDies, .time = 1};
    EXPECT_TRUE(brain.cast1001OnLoser(laneless));
    EXPECT_TRUE(casts.empty());
}

// Two limits apply. An event without an own unit is a threat and passes up to and including 4.0 in
// the own base lane; an event with one is a fight and must be nearer than 2.5, so 2.4 casts and
// 2.5 does not. The last four rows keep a fight at 1.0, well in reach, and change one property
// that must refuse the cast.
TEST_F(AISpecialCastsTest, TheGroundSpellOnAGroundUnit) {
    hold({{503}});
    Elemental& own = unit(1, 102, {.x = -7});
    const struct {
        const char* name;
        bool withOwn;
        size_t lane;
        float distance;
        std::function<void(Elemental& enemy, Elemental& own)> change;
        bool casts;
    } cases[] = {
        {"a threat in the base lane at 4.0", false, 0, 4.0f, {}, true},
        {"a threat in the base lane at 4.1", false, 0, 4.1f, {}, false},
        {"a threat in another lane", false, 1, 1.0f, {}, false},
        {"a fight at 2.4", true, 0, 2.4f, {}, true},
        {"a fight at 2.5", true, 0, 2.5f, {}, false},
        {"an air unit", true, 0, 1.0f, [](Elemental& e, Elemental&) { e.transform.moveTo({-6, kAir, 0}); }, false},
        {"a skill-immune unit", true, 0, 1.0f, [](Elemental& e, Elemental&) { e.skillinmune = true; }, false},
        {"a frozen unit", true, 0, 1.0f, [](Elemental& e, Elemental&) { e.state = ElementalState::Frozen; }, false},
        {"against an own 607", true, 0, 1.0f, [](Elemental&, Elemental& o) { o.category = 6, o.index = 7; }, false},
    };
    for (const auto& c : cases) {
        casts.clear();
        // The position has to agree with the lane named in the event: x -6 lies in the own base
        // lane 0 and x -3 in lane 1. Each row makes a new enemy, since a row may freeze it, lift
        // it or make it immune.
        Elemental& enemy = unit(2, 103, {.x = c.lane == 0 ? -6.0f : -3.0f, .speed = -1});
        // Rows without a change hold an empty std::function, which tests false; calling it would
        // throw std::bad_function_call.
        if (c.change)
            c.change(enemy, own);
        const AIEvent event{.ownUnit = c.withOwn ? &own : nullptr, .enemyUnit = &enemy, .enemyLane = &lane(c.lane),
                            .ownLane = &lane(0), .distance = c.distance};
        EXPECT_EQ(brain.cast503OnGroundUnit(event), c.casts) << c.name;
        ASSERT_EQ(casts.size(), c.casts ? 1u : 0u) << c.name;
        if (c.casts)
            EXPECT_EQ(casts[0].cast.unit, &enemy) << c.name;
        // The enemy of this row stays in the scene, so it is marked dead to keep it from standing
        // beside the next one as a live unit.
        enemy.state = ElementalState::Dead;
        // Gives the own unit its key 102 back after a row has turned it into a 607, so that rows
        // added later do not inherit the refusal.
        own.category = 1, own.index = 2;
    }
}

// In the row names, A stands for a strong own unit and B for a strong enemy, both of tier 2 with 2
// hit points. The reach depends on the pairing: below 8.0 for A against B, below 2.5 for A against
// a weak enemy, below 4.0 for A with no enemy. A weak own unit gets a cast only against B and only
// when its element wins, and then the target is the enemy.
TEST_F(AISpecialCastsTest, TheDuel) {
    hold({{310}, {407, EffectTargetKind::None}});
    Elemental& weakOwn = unit(1, 102, {.x = 0});
    Elemental& strongOwn = unit(1, 203, {.x = 0.5f, .hitPoints = 2});
    Elemental& weakEnemy = unit(2, 103, {.x = 1});
    Elemental& strongEnemy = unit(2, 203, {.x = 1.5f, .hitPoints = 2});
    enum Target { None, Own, Enemy };
    const struct {
        const char* name;
        Elemental* own;
        Elemental* enemy;
        char ownElement, enemyElement;
        size_t ownLane, enemyLane;
        float distance;
        Target target;
        bool companion;
    } cases[] = {
        {"not A, B, the own unit wins", &weakOwn, &strongEnemy, 'w', 'f', 2, 2, 1, Enemy, true},
        {"not A, B, the own unit loses", &weakOwn, &strongEnemy, 'w', 'e', 2, 2, 1, None, false},
        {"neither", &weakOwn, &weakEnemy, 'w', 'f', 2, 2, 1, None, false},
        {"A and B in one lane, the own unit wins", &strongOwn, &strongEnemy, 'w', 'f', 2, 2, 7.9f, Own, false},
        {"A and B at 8.0", &strongOwn, &strongEnemy, 'w', 'f', 2, 2, 8.0f, None, false},
        {"A and B, a tie in the own base lane", &strongOwn, &strongEnemy, 'w', 'w', 0, 0, 1, Own, false},
        {"A and B, a tie elsewhere", &strongOwn, &strongEnemy, 'w', 'w', 2, 2, 1, None, false},
        {"A and B in two lanes", &strongOwn, &strongEnemy, 'w', 'f', 2, 3, 1, None, false},
        {"A, not B, in reach", &strongOwn, &weakEnemy, 'w', 'f', 2, 2, 2.4f, Own, true},
        {"A, not B, out of reach", &strongOwn, &weakEnemy, 'w', 'f', 2, 2, 2.5f, None, false},
        {"A without an enemy, near", &strongOwn, nullptr, 'w', '-', 2, 2, 3.9f, Own, true},
        {"A without an enemy at 4.0", &strongOwn, nullptr, 'w', '-', 2, 2, 4.0f, None, false},
        {"not A without an enemy", &weakOwn, nullptr, 'w', '-', 2, 2, 1, None, false},
    };
    // Elements are set anew in each row because the four units are shared by the table and the
    // previous row may have left another element on them.
    for (const auto& c : cases) {
        casts.clear();
        setElement(*c.own, c.ownElement);
        if (c.enemy)
            setElement(*c.enemy, c.enemyElement);
        const AIEvent event{.ownUnit = c.own, .enemyUnit = c.enemy, .enemyLane = &lane(c.enemyLane),
                            .ownLane = &lane(c.ownLane), .distance = c.distance};
        EXPECT_EQ(brain.cast310Duel(event), c.target != None) << c.name;
        if (c.target == None) {
            EXPECT_TRUE(casts.empty()) << c.name;
            continue;
        }
        // The companion 407 goes ahead of 310 except when A meets B, where 310 is cast alone.
        // Comparing the whole list checks the order too, and makes casts.back() below the 310 in
        // both forms.
        const std::vector<SkillKey> expected = c.companion ? std::vector<SkillKey>{407, 310} : std::vector<SkillKey>{310};
        EXPECT_EQ(castKeys(), expected) << c.name;
        EXPECT_EQ(casts.back().cast.unit, c.target == Own ? c.own : c.enemy) << c.name;
    }
    // An enemy walking home is left alone.
    Effect& home = effect(9907, 2);
    home.attachUnit(&strongEnemy, UnitAttach::Forced);
    // With strongOwn still on water from the table, fire on the enemy recreates the winning fight
    // of A and B in one lane, here at distance 1. That fight would be cast on, so the attached
    // effect is what makes the difference.
    setElement(strongEnemy, 'f');
    const AIEvent walking{.ownUnit = &strongOwn, .enemyUnit = &strongEnemy, .enemyLane = &lane(2), .ownLane = &lane(2),
                          .distance = 1};
    EXPECT_FALSE(brain.cast310Duel(walking));
}

// The choice runs in stages: a 208 in the enemy base lane, then the nearest unit in that lane,
// then the nearest elsewhere. The first row has the 208 at distance 2 beat a unit at 1, and the
// second has a base lane unit at 2 beat one at 0.5 in lane 1.
TEST_F(AISpecialCastsTest, TheKillingSpellChoosesItsUnit) {
    hold({{910}});
    Elemental& base208 = unitOfKey(1, 208, {.x = 6});
    Elemental& baseNear = unit(1, 102, {.x = 6.5f});
    Elemental& ground101 = unit(1, 101, {.x = 0});
    Elemental& air101 = unit(1, 101, {.x = 0.5f, .height = kAir});
    Elemental& other = unit(1, 103, {.x = -3});
    Elemental& guard = unitOfKey(1, 607, {.x = -3.5f});
    // Builds a fight the own unit loses unless told otherwise, so a row spells out the kind only
    // when the kind itself is under test. The enemy unit is left null, so these choices rest on
    // the own unit, its lane, the distance and the kind.
    const auto fight = [this](Elemental& own, size_t laneIndex, float distance, int32_t kind = kOwnDies) {
        return AIEvent{.ownUnit = &own, .ownLane = &lane(laneIndex), .kind = kind, .distance = distance};
    };
    const struct {
        const char* name;
        std::vector<AIEvent> encounters;
        Elemental* target;
    } cases[] = {
        {"208 first in the enemy base lane", {fight(baseNear, 4, 1), fight(base208, 4, 2)}, &base208},
        {"else the nearest there", {fight(baseNear, 4, 2), fight(other, 1, 0.5f)}, &baseNear},
        {"elsewhere the nearest, ground 101 left out", {fight(other, 1, 1), fight(ground101, 2, 0.5f)}, &other},
        {"an air 101 is taken", {fight(other, 1, 1), fight(air101, 2, 0.5f)}, &air101},
        {"not a fight the own unit loses", {fight(other, 1, 1, kBothDie)}, nullptr},
        {"not beyond 2.5", {fight(other, 1, 2.6f)}, nullptr},
        {"not a 607", {fight(guard, 1, 1)}, nullptr},
    };
    for (const auto& c : cases) {
        casts.clear();
        // The encounters are put straight into the report rather than built from the scene, so
        // lane and distance are what the row says and need not match where the units stand.
        brain.report.encounters = c.encounters;
        EXPECT_EQ(brain.cast910(), c.target != nullptr) << c.name;
        if (c.target) {
            ASSERT_EQ(casts.size(), 1u) << c.name;
            EXPECT_EQ(casts[0].cast.unit, c.target) << c.name;
        }
    }
}

// The shield goes out while the enemy's 203 is ready or nearly so: 2.9 s left casts, 3.1 s does
// not. The enemy's 1004 can hold it back, but only after the brain has seen that skill cooling.
TEST_F(AISpecialCastsTest, TheShieldWaitsForEnemySkills) {
    hold({{902, EffectTargetKind::Player}});
    Skill& recall = skill(2, 0, 1004);
    Skill& strike = skill(2, 2, 203);
    // Enemy empty slots are passed over.
    side(2).skills.resize(4);
    advance(1);
    // The order of these steps matters, because the brain remembers between calls. In the first
    // step 1004 is ready and does not stop the cast; in the last the skills are in the same state,
    // yet the cast is refused, since the step before showed 1004 cooling.
    const struct {
        const char* name;
        double strikeLeft;
        bool recallCooling;
        bool casts;
    } steps[] = {
        {"203 ready, 1004 ready", 0, false, true},
        {"203 with 2.9 s left", 2.9, false, true},
        {"203 with 3.1 s left", 3.1, false, false},
        {"1004 seen cooling", 0, true, true},
        {"1004 ready again", 0, false, false},
    };
    for (const auto& step : steps) {
        casts.clear();
        // Ends the cooldown left by the step before, so that a step with 0 seconds left really
        // finds 203 ready.
        strike.cooldown->active = false;
        if (step.strikeLeft > 0)
            cool(strike, step.strikeLeft, now());
        recall.cooldown->active = step.recallCooling;
        EXPECT_EQ(brain.cast902(), step.casts) << step.name;
        ASSERT_EQ(casts.size(), step.casts ? 1u : 0u) << step.name;
        if (step.casts)
            EXPECT_EQ(casts[0].cast.player, &side(1)) << step.name;
    }
}

// Covers both ways a spawner may go. With 807 ready the brain notes its slot and the time, casts,
// and then waits; with neither 807 nor 1004 ready it needs freeSpawners or an event far enough
// away.
TEST_F(AISpecialCastsTest, SpawnersWaitAfterAReadySkill) {
    hold({{611, EffectTargetKind::None}, {511, EffectTargetKind::None}, {505, EffectTargetKind::None},
          {807, EffectTargetKind::None}});
    advance(10);
    // 807 ready: the spawner goes, and the next 4.5 s refuse.
    EXPECT_TRUE(brain.castSpawners(nullptr));
    EXPECT_EQ(brain.readySlot, 3);
    EXPECT_FLOAT_EQ(brain.readyAt, 10);
    // The first cast was at 10. At 14 only 4 s have passed, which is less than 4.5, so the call
    // refuses; at 15 it is 5 s and the spawner goes again.
    advance(4);
    EXPECT_FALSE(brain.castSpawners(nullptr));
    advance(1);
    EXPECT_TRUE(brain.castSpawners(nullptr));
    EXPECT_EQ(castKeys(), (std::vector<SkillKey>{611, 611}));

    // Without 807 or 1004: only when free, or for an event farther than 7.0; 611, 511, 505 in turn.
    held(807).charge = 0;
    // Moves the clock to 20, 5 s past the second cast, so the refusals that follow come from the
    // missing readiness and not from the wait.
    advance(5);
    const AIEvent at7{.distance = 7.0f};
    const AIEvent beyond{.distance = 7.1f};
    EXPECT_FALSE(brain.castSpawners(nullptr));
    EXPECT_FALSE(brain.castSpawners(&at7));
    EXPECT_EQ(brain.readySlot, -1);
    casts.clear();
    EXPECT_TRUE(brain.castSpawners(&beyond));
    // A recorded cast does not use up the skill, as the two casts of 611 above show, so charges
    // are emptied by hand to bring the next key in turn forward. No time passes between these
    // casts: with readySlot at -1 there is no wait.
    held(611).charge = 0;
    brain.freeSpawners = true;
    EXPECT_TRUE(brain.castSpawners(nullptr));
    held(511).charge = 0;
    EXPECT_TRUE(brain.castSpawners(nullptr));
    held(505).charge = 0;
    EXPECT_FALSE(brain.castSpawners(nullptr));
    EXPECT_EQ(castKeys(), (std::vector<SkillKey>{611, 511, 505}));
}

// A spawner aimed at lanes goes on the own base lane, or is passed over when that lane refuses it.
TEST_F(AISpecialCastsTest, ASpawnerAimedAtLanesGoesOnTheBaseLane) {
    hold({{611, EffectTargetKind::Tile}, {511, EffectTargetKind::None}});
    brain.freeSpawners = true;
    EXPECT_TRUE(brain.castSpawners(nullptr));
    ASSERT_EQ(castKeys(), (std::vector<SkillKey>{611}));
    EXPECT_EQ(casts[0].cast.lane, &lane(0));
    casts.clear();
    // With its own lanes refused, 611 has no lane to go on although it is still charged. The call
    // must then move on to 511 instead of giving up.
    held(611).lanesFriendly = false;
    EXPECT_TRUE(brain.castSpawners(nullptr));
    EXPECT_EQ(castKeys(), (std::vector<SkillKey>{511}));
}

// While the own player carries 902 or 507, five calls in a row are refused and the sixth casts and
// sets rallyCounter back to 0. That reset is what lets the second half, with the other effect,
// count the same five refusals again.
TEST_F(AISpecialCastsTest, TheRecallCountsItsCallsUnderAShield) {
    hold({{1004, EffectTargetKind::None}});
    Effect& shield = effect(902, 1);
    shield.attachPlayer(&side(1));
    for (int call = 1; call <= 5; ++call)
        EXPECT_FALSE(brain.cast1004()) << call;
    EXPECT_TRUE(brain.cast1004());
    EXPECT_EQ(brain.rallyCounter, 0);
    side(1).removeEffect(&shield, EffectDetach::TellEffect);
    effect(507, 1).attachPlayer(&side(1));
    for (int call = 1; call <= 5; ++call)
        EXPECT_FALSE(brain.cast1004()) << call;
    EXPECT_TRUE(brain.cast1004());
    EXPECT_EQ(casts.size(), 2u);
}

// outside + sturdy / 2 + copies > 1, or weight + sturdy / 3 + copies > 0, in whole numbers; enemy
// units weigh 2 above tier 1.
TEST_F(AISpecialCastsTest, TheRecallsThresholds) {
    using tq::test::AIMatch;
    // The sums use integer division. Two sturdy enemies give 2 / 2 = 1, not above 1, and 2 / 3 =
    // 0, not above 0, so nothing is cast. Three give 3 / 3 = 1, which passes the second test. One
    // sturdy enemy of tier 2 counts as two and fails just as two do. A single copy adds 1 and
    // passes the second test at once, while skill-immune enemies add nothing.
    const struct {
        const char* name;
        std::function<void(AIMatch&)> setUp;
        int32_t readySlot;
        bool casts;
    } cases[] = {
        {"nothing", [](AIMatch&) {}, -1, false},
        {"two sturdy enemies",
         [](AIMatch& m) {
             for (float x : {3.0f, 4.0f})
                 m.unit(2, 103, {.x = x, .hitPoints = 2});
         },
         -1, false},
        {"three sturdy enemies",
         [](AIMatch& m) {
             for (float x : {3.0f, 4.0f, 5.0f})
                 m.unit(2, 103, {.x = x, .hitPoints = 2});
         },
         -1, true},
        {"a sturdy enemy above tier 1 weighs 2", [](AIMatch& m) { m.unit(2, 203, {.x = 3, .hitPoints = 2}); }, -1, false},
        {"a skill-immune sturdy enemy",
         [](AIMatch& m) {
             for (float x : {3.0f, 4.0f, 5.0f})
                 m.unit(2, 103, {.x = x, .hitPoints = 2}).skillinmune = true;
         },
         -1, false},
        {"an enemy copy", [](AIMatch& m) { m.unit(2, 103, {.x = 3}).isClone = true; }, -1, true},
        {"a frozen own unit", [](AIMatch& m) { m.unit(1, 103, {.x = -3, .state = ElementalState::Frozen}); }, -1, true},
        {"a marked own unit",
         [](AIMatch& m) { m.effect(902, 1).attachUnit(&m.unit(1, 103, {.x = -3}), UnitAttach::Forced); },
         -1, true},
        {"a marked own unit while a skill is ready",
         [](AIMatch& m) { m.effect(902, 1).attachUnit(&m.unit(1, 103, {.x = -3}), UnitAttach::Forced); },
         0, false},
    };
    const std::string file = brainFile(R"(<aiskillproperties><skill id="1004"/></aiskillproperties>)");
    for (const auto& c : cases) {
        // Each row gets a match and a brain of its own, because units, effects and the brain's
        // memory would otherwise add up from row to row and shift the sums.
        AIMatch m;
        m.skill(1, 0, 1004);
        c.setUp(m);
        AIBrain fresh;
        std::vector<int> cast;
        fresh.castSkill = [&cast](GamePlayer&, const AISkillCast& order) { cast.push_back(order.slot); };
        fresh.setPath(file);
        fresh.bind(m.match.brainBinding(), m.side(1));
        // A value of -1 stands for no ready skill. The last two rows differ in this value alone,
        // and slot 0 turns the cast into a refusal.
        fresh.readySlot = c.readySlot;
        EXPECT_EQ(fresh.cast1004(), c.casts) << c.name;
        EXPECT_EQ(cast.size(), c.casts ? 1u : 0u) << c.name;
    }
}

TEST_F(AISpecialCastsTest, TheRecallFetchesASpawnerCarrier) {
    hold({{1004}});
    // The base lane ends 3.6 from x -9: the tower steps back so that a unit may stand 4.0 away.
    side(1).tower->transform().moveTo({-10, 0, 0});
    // With the tower at -10, this carrier is 2.0 away and the one at -5.5 is 4.5 away. Before the
    // move the second would have been only 3.5 from a tower at -9, too near to be fetched.
    Elemental& nearTower = unit(1, 102, {.x = -8});
    Elemental& placed = unit(1, 102, {.x = -5.5f});
    for (Elemental* u : {&nearTower, &placed})
        effect(611, 1).attachUnit(u, UnitAttach::Forced);
    // Both sit in the base lane; the one within 4.0 of the tower waits.
    brain.readySlot = 0;
    // The readiness is as fresh as the clock, so the limit of 4.0 applies, and the call has to
    // skip the nearer carrier although it was created first.
    brain.readyAt = 0;
    EXPECT_TRUE(brain.cast1004());
    ASSERT_EQ(casts.size(), 1u);
    EXPECT_EQ(casts[0].cast.unit, &placed);
    // Once a readiness is older than 2.5 s any carrier goes.
    advance(3);
    // The readiness is now 3 s old, past the 2.5 s, so the distance to the tower no longer counts
    // and the carrier passed over before is taken.
    casts.clear();
    EXPECT_TRUE(brain.cast1004());
    EXPECT_EQ(casts[0].cast.unit, &nearTower);
}

TEST_F(AISpecialCastsTest, TheRally) {
    hold({{807, EffectTargetKind::Tile}});
    // A carrier of 505 in the base lane, 4.0 or more from the own tower (moved back for room).
    side(1).tower->transform().moveTo({-10, 0, 0});
    Elemental& carrier = unit(1, 102, {.x = -5.5f});
    Effect& mark = effect(505, 1);
    mark.attachUnit(&carrier, UnitAttach::Forced);
    EXPECT_TRUE(brain.cast807());
    ASSERT_EQ(casts.size(), 1u);
    EXPECT_EQ(casts[0].cast.lane, &lane(0));
    carrier.detachEffect(&mark, EffectDetach::TellEffect);

    // The lane with the most frozen own units.
    casts.clear();
    // The frozen units are added after this build and still decide the lane, so the count must
    // take in units that joined since. Lane 2 gets two of them, at 0 and 0.5, against one in lane
    // 1 at -3.
    brain.report.build(scene.match.context, 1);
    for (float x : {0.0f, 0.5f})
        unit(1, 102, {.x = x, .state = ElementalState::Frozen});
    unit(1, 102, {.x = -3, .state = ElementalState::Frozen});
    EXPECT_TRUE(brain.cast807());
    EXPECT_EQ(casts[0].cast.lane, &lane(2));

    // While wanted every own unit counts, and the lane cast ends the want.
    for (const std::unique_ptr<Elemental>& u : side(1).units())
        u->state = ElementalState::Moving;
    casts.clear();
    EXPECT_FALSE(brain.cast807());
    // With no unit frozen the call has just been refused. The want makes the moving units count
    // instead: one in lane 0, one in lane 1 and two in lane 2, so lane 2 wins again.
    brain.want807 = true;
    EXPECT_TRUE(brain.cast807());
    EXPECT_EQ(casts[0].cast.lane, &lane(2));
    EXPECT_FALSE(brain.want807);
}

// A noted readiness of 1004, in slot 1, blocks 807 until that skill is seen with at least half its
// cooldown left. Then the slot is forgotten and 807 goes at the attacker.
TEST_F(AISpecialCastsTest, TheRallyForgetsAReadinessAtHalfItsCooldown) {
    hold({{807}, {1004, EffectTargetKind::None}});
    advance(1);
    // A marked own unit attacking outside the base lane, alone of its element.
    Elemental& attacker = unit(1, 102, {.x = 3, .speed = 1});
    effect(902, 1).attachUnit(&attacker, UnitAttach::Forced);
    brain.report.attacks = {AIEvent{.ownUnit = &attacker, .ownLane = &lane(3), .distance = 6, .time = 6}};
    brain.readySlot = 1;
    const struct {
        double length, left;
        bool casts;
        int32_t readySlot;
    } cases[] = {
        {10, 4.9, false, 1},
        {10, 5.0, true, -1},
        {0, 0, false, 1},
    };
    for (const auto& c : cases) {
        casts.clear();
        brain.readySlot = 1;
        Cooldown& cooldown = *held(1004).cooldown;
        cooldown.active = c.length > 0;
        // Start and end are placed around the present time so that the row sets both the length
        // and the rest. With 10 and 5.0 the cooldown began 5 s ago and ends in 5 s, exactly half,
        // which is enough; 4.9 is just under. The row of zeros is a skill that is not cooling at
        // all, which leaves the readiness as it was.
        cooldown.startTime = now() - (c.length - c.left);
        cooldown.endTime = now() + c.left;
        EXPECT_EQ(brain.cast807(), c.casts) << c.left;
        EXPECT_EQ(brain.readySlot, c.readySlot) << c.left;
        if (c.casts)
            EXPECT_EQ(casts[0].cast.unit, &attacker);
    }
}

TEST_F(AISpecialCastsTest, TheRallyAnswersAnEnemyStrikeSoonReady) {
    hold({{807}});
    advance(1);
    Elemental& strong = unit(1, 203, {.x = 3, .speed = 1, .hitPoints = 2});
    brain.report.attacks = {AIEvent{.ownUnit = &strong, .ownLane = &lane(3), .distance = 7.9f, .time = 6}};
    // The enemy's bar has an empty slot before its 303.
    side(2).skills.resize(1);
    Skill& strike = skill(2, 1, 303);
    // With 3.5 s left the enemy's 303 is too far off to answer, and with 2.5 s it is near enough.
    // Since it sits in slot 1 behind an empty one, the search must step over the empty slot
    // without reading it.
    cool(strike, 3.5, now());
    EXPECT_FALSE(brain.cast807());
    cool(strike, 2.5, now());
    EXPECT_TRUE(brain.cast807());
    EXPECT_EQ(casts[0].cast.unit, &strong);
    // The strike still has 2.5 s left, so distance is the one thing that changed: 7.9 was in reach
    // and 8.0 is not.
    brain.report.attacks[0].distance = 8.0f;
    EXPECT_FALSE(brain.cast807());
}

TEST_F(AISpecialCastsTest, TheWave) {
    hold({{1002, EffectTargetKind::None}, {807}});
    held(807).charge = 0;
    Elemental& attacker = unit(1, 102, {.x = 6, .speed = 1});
    Elemental& threat = unit(2, 103, {.x = -6, .speed = -1});
    side(1).tower->hitpoints = 5;
    attacker.strength = 1;
    const AIEvent attack{.ownUnit = &attacker, .ownLane = &lane(4), .distance = 3, .time = 3};
    const AIEvent lateThreat{.enemyUnit = &threat, .enemyLane = &lane(0), .distance = 3, .time = 2.5f};
    const AIEvent soonThreat{.enemyUnit = &threat, .enemyLane = &lane(0), .distance = 3, .time = 2.0f};
    // The own tower has 5 hit points. When attacks are under way, a late threat of strength 4
    // leaves room for the wave, while one of strength 5 would use the tower up and holds the wave
    // back. A threat counts only when it arrives later than 2.0 s.
    const struct {
        const char* name;
        std::vector<AIEvent> attacks, threats;
        int32_t threatStrength;
        bool casts;
    } cases[] = {
        {"nothing", {}, {}, 1, false},
        {"threats and no attacks", {}, {lateThreat}, 1, true},
        {"a threat at 2.0 s is not counted", {}, {soonThreat}, 1, false},
        {"attacks and threats below the tower's hit points", {attack}, {lateThreat}, 4, true},
        {"attacks and threats of the tower's hit points", {attack}, {lateThreat}, 5, false},
    };
    for (const auto& c : cases) {
        casts.clear();
        brain.report.attacks = c.attacks;
        brain.report.threats = c.threats;
        threat.strength = c.threatStrength;
        EXPECT_EQ(brain.cast1002(), c.casts) << c.name;
    }

    // An attack arriving within 3 s with 807 ready: 807 goes at it instead.
    casts.clear();
    // The report matches the last row of the table, which was refused, so the charge on 807 alone
    // brings the cast. The attack's time of 3 shows that the 3 s limit is inclusive, and the call
    // returns true although 1002 itself was not cast.
    held(807).charge = 1;
    brain.report.attacks = {attack};
    EXPECT_TRUE(brain.cast1002());
    EXPECT_EQ(castKeys(), (std::vector<SkillKey>{807}));
    EXPECT_EQ(casts[0].cast.unit, &attacker);
    held(807).charge = 0;

    // A skill-immune 208 near the tower, while the enemy tower stands below 4.0.
    brain.report.attacks.clear();
    // Turns the threat into a skill-immune 208. As the refusal below shows, being immune stops it
    // from calling for the wave as an ordinary late threat would; it needs the enemy tower to
    // stand close as well.
    threat.category = 2, threat.index = 8;
    threat.skillinmune = true;
    brain.report.threats = {lateThreat};
    EXPECT_FALSE(brain.cast1002());
    side(2).tower->transform().moveTo({3.9f, 0, 0});
    EXPECT_TRUE(brain.cast1002());
    // Puts the enemy tower back so that its nearness cannot bring about the casts checked next.
    side(2).tower->transform().moveTo({9, 0, 0});

    // More than three enemies open to skills.
    brain.report.threats.clear();
    // The immune 208 is still in the scene but is not counted. Were it counted, the third unit
    // added here would already make four and the refusal after it would fail; the cast comes with
    // the fourth open enemy.
    for (float x : {1.0f, 2.0f})
        unit(2, 103, {.x = x});
    EXPECT_FALSE(brain.cast1002());
    unit(2, 103, {.x = 3});
    EXPECT_FALSE(brain.cast1002());
    unit(2, 103, {.x = 4});
    EXPECT_TRUE(brain.cast1002());
}

// Checks which own unit answers an enemy unit: by the enemy's element if it has one, else by the
// brain's elementEdge list. An answer of 103 is led by the companion 407, whereas 602 goes alone.
TEST_F(AISpecialCastsTest, TheCounterUnit) {
    const std::string unitRecord = R"(elemental="1" targets="2" )";
    hold({{604, EffectTargetKind::None, unitRecord + R"(waterdefense="9")"},
          {103, EffectTargetKind::None, unitRecord + R"(firedefense="5")"},
          {602, EffectTargetKind::None, unitRecord + R"(earthdefense="5")"},
          {407, EffectTargetKind::None}});
    Elemental& plain = unit(2, 103, {.x = 3, .speed = -1});
    setElement(plain, '-');
    Elemental& burning = unit(2, 103, {.x = 4, .speed = -1});
    const AIEvent onPlain{.enemyUnit = &plain, .distance = 5};
    const AIEvent onBurning{.enemyUnit = &burning, .distance = 5};
    // Makes the list with a chosen first entry. A first value of 4 gives 4, 8, 16, 31 and leads to
    // 103 for the plain unit; a first value of 16 gives 16, 4, 16, 31 and leads to 602.
    const auto edges = [](int32_t first) {
        return std::array<AIElementEdge, 4>{{{3, first}, {2, first == 4 ? 8 : 4}, {1, 16}, {0, 31}}};
    };
    const struct {
        const char* name;
        const AIEvent* event;
        const AIEvent* next;
        int32_t firstEdge;
        std::vector<SkillKey> cast;
    } cases[] = {
        {"by the unit's elements", &onBurning, nullptr, 4, {407, 103}},
        {"by the edges, 604 passed over", &onPlain, nullptr, 4, {407, 103}},
        {"602 without the companion", &onPlain, nullptr, 16, {602}},
        {"a tier-1 next threat decides", &onBurning, &onPlain, 4, {}},
    };
    for (const auto& c : cases) {
        casts.clear();
        brain.elementEdge = edges(c.firstEdge);
        // The expected result follows from the key list, so a row with an empty list asks for both
        // a refusal and an empty record. In the last row the burning unit would be answered by
        // itself, but the plain next threat is the one that decides.
        EXPECT_EQ(brain.castCounterUnit(*c.event, c.next), !c.cast.empty()) << c.name;
        EXPECT_EQ(castKeys(), c.cast) << c.name;
    }
}

// Two uses share this call. 802 answers an enemy 801 whose time is running out, on the lane where
// it lies; otherwise the own 801 goes on an own lane, and for that the own tower must have lost
// hit points.
TEST_F(AISpecialCastsTest, TheLaneBuff) {
    const std::string answer = R"(buff="1" debuff="1" targets="1")";
    hold({{801, EffectTargetKind::Tile}, {802, EffectTargetKind::Tile, answer}});
    advance(1);
    Effect& enemyBuff = effect(801, 2);
    lane(3).owner = &side(2);
    lane(3).laneBuff = &enemyBuff;
    lane(1).owner = &side(1);
    lane(2).owner = &side(1);
    brain.report.build(scene.match.context, 1);
    // The enemy's 801 with 10 s left is answered on its lane; with more, the own 801 waits for a
    // damaged tower.
    enemyBuff.endTime = now() + 10.0;
    EXPECT_TRUE(brain.cast801());
    EXPECT_EQ(castKeys(), (std::vector<SkillKey>{802}));
    EXPECT_EQ(casts[0].cast.lane, &lane(3));
    enemyBuff.endTime = now() + 10.5;
    casts.clear();
    EXPECT_FALSE(brain.cast801());
    // One lost hit point is enough. The enemy buff keeps its 10.5 s, just over the limit of 10, so
    // 802 stays out of the way in the rows below.
    side(1).tower->hitpoints = side(1).tower->maxHitpoints - 1;
    const struct {
        int32_t type;
        bool secondHeld;
        size_t lane;
    } cases[] = {
        {0, true, 2}, {3, true, 1}, {4, true, 1}, {3, false, 0}, {0, false, 2},
    };
    // Type 0 takes lane 2, the foremost own lane, whether or not lane 1 is held. Types 3 and 4
    // take lane 1, and type 3 falls back to the base lane 0 when lane 1 is lost. The owner changes
    // after the report was built, so the choice must follow the lane's present owner.
    for (const auto& c : cases) {
        casts.clear();
        brain.type = c.type;
        lane(1).owner = c.secondHeld ? &side(1) : nullptr;
        EXPECT_TRUE(brain.cast801()) << c.type;
        ASSERT_EQ(castKeys(), (std::vector<SkillKey>{801})) << c.type;
        EXPECT_EQ(casts[0].cast.lane, &lane(c.lane)) << c.type << " " << c.secondHeld;
    }
    // Already in place on an own lane.
    lane(2).laneBuff = &effect(801, 1);
    EXPECT_FALSE(brain.cast801());
}

TEST_F(AISpecialCastsTest, TheHomeEnchant) {
    hold({{308, EffectTargetKind::Tile}, {312, EffectTargetKind::Tile}});
    EXPECT_TRUE(brain.castHomeEnchant());
    held(308).charge = 0;
    EXPECT_TRUE(brain.castHomeEnchant());
    EXPECT_EQ(castKeys(), (std::vector<SkillKey>{308, 312}));
    EXPECT_EQ(casts[1].cast.lane, &lane(0));
    // 312 is still charged and was cast a moment ago, so this refusal comes from the enchant
    // already lying on the home lane, even though its key is another one.
    lane(0).laneEnchant = &effect(305, 1);
    EXPECT_FALSE(brain.castHomeEnchant());
}

// A skill of those keys that is aimed at units never goes to the home lane, which refuses it.
TEST_F(AISpecialCastsTest, TheHomeEnchantLeavesASpellOnUnits) {
    hold({{309, EffectTargetKind::Elemental}, {312, EffectTargetKind::Elemental}});
    EXPECT_FALSE(brain.castHomeEnchant());
    // 309 is still unusable here, but it must not end the search: the call passes over it and
    // finds 308, which is aimed at lanes.
    hold({{309, EffectTargetKind::Elemental}, {308, EffectTargetKind::Tile}});
    EXPECT_TRUE(brain.castHomeEnchant());
    EXPECT_EQ(castKeys(), (std::vector<SkillKey>{308}));
}

TEST_F(AISpecialCastsTest, TheAirStrikeWantsNoEnemyInTheAir) {
    hold({{1005, EffectTargetKind::None}});
    EXPECT_TRUE(brain.cast1005());
    // An enemy on the ground does not stop the cast; the next one, at height kAir, does.
    unit(2, 103, {.x = 3});
    EXPECT_TRUE(brain.cast1005());
    unit(2, 101, {.x = 4, .height = kAir});
    EXPECT_FALSE(brain.cast1005());
    EXPECT_EQ(casts.size(), 2u);
}

TEST_F(AISpecialCastsTest, TheHaste) {
    Elemental& own = unit(1, 102, {.x = 0});
    Elemental& enemy = unit(2, 103, {.x = 1});
    // The columns acts and casts are separate because the two can differ: a lane skill makes the
    // call return true with nothing cast. Without an enemy the lane decides, and both base lanes
    // refuse; with one, the kind of fight decides, so a fight the enemy loses passes even in the
    // own base lane.
    const struct {
        const char* name;
        EffectTargetKind kind;
        size_t lane;
        Elemental* enemy;
        int32_t fight;
        bool acts;
        bool casts;
    } cases[] = {
        {"no enemy in a middle lane", EffectTargetKind::Elemental, 2, nullptr, 0, true, true},
        {"no enemy in the own base lane", EffectTargetKind::Elemental, 0, nullptr, 0, false, false},
        {"no enemy in the enemy base lane", EffectTargetKind::Elemental, 4, nullptr, 0, false, false},
        {"a fight the enemy loses", EffectTargetKind::Elemental, 0, &enemy, kEnemyDies, true, true},
        {"a fight the own unit loses", EffectTargetKind::Elemental, 2, &enemy, kOwnDies, false, false},
        {"a lane skill", EffectTargetKind::Tile, 2, nullptr, 0, true, false},
        {"a player skill", EffectTargetKind::Player, 2, nullptr, 0, true, true},
    };
    for (const auto& c : cases) {
        // The size checks below expect 0 or 1 for each row, which relies on hold starting with an
        // empty record as well as replacing the skills.
        hold({{204, c.kind}});
        const AIEvent event{.ownUnit = &own, .enemyUnit = c.enemy, .ownLane = &lane(c.lane), .kind = c.fight};
        EXPECT_EQ(brain.cast204(event), c.acts) << c.name;
        ASSERT_EQ(casts.size(), c.casts ? 1u : 0u) << c.name;
        if (c.casts && c.kind == EffectTargetKind::Player)
            EXPECT_EQ(casts[0].cast.player, &side(1)) << c.name;
        else if (c.casts)
            EXPECT_EQ(casts[0].cast.unit, &own) << c.name;
    }
}

// A threat or a fight of an enemy unit is answered by hurrying the own unit that kills it further
// on (a fight the enemy loses within ten units of the event), by haste on that unit or, failing
// that, by the lane buff on its lane.
TEST_F(AISpecialCastsTest, ThePairedHasteHurriesTheUnitThatKillsTheEnemy) {
    Elemental& own = unit(1, 102, {.x = -2});
    Elemental& enemy = unit(2, 103, {.x = 1});
    const AIEvent threat{.enemyUnit = &enemy, .enemyLane = &lane(2), .distance = 3};
    const AIEvent losing{.ownUnit = &own, .enemyUnit = &enemy, .enemyLane = &lane(2), .ownLane = &lane(1),
                         .kind = kOwnDies, .distance = 3};
    // The window runs from the event's distance to ten units beyond it. The events are at 3, so a
    // fight at 13 is taken, one at 13.5 is too far, and one at 2 lies before the event. A fight
    // both lose is good enough when the own unit would die anyway, but not for a mere threat.
    const struct {
        const char* name;
        std::vector<Held> held;
        AIEvent event;
        int32_t pairKind;
        float pairDistance;
        SkillKey cast;
    } cases[] = {
        {"a threat, haste", {{204}}, threat, kEnemyDies, 13, 204},
        {"a threat, the lane buff", {{410, EffectTargetKind::Tile}}, threat, kEnemyDies, 6, 410},
        {"a threat, the fight beyond the window", {{204}}, threat, kEnemyDies, 13.5f, 0},
        {"a threat, the fight before it", {{204}}, threat, kEnemyDies, 2, 0},
        {"a threat, a fight the enemy wins", {{204}}, threat, kOwnDies, 6, 0},
        {"a lost fight, a fight both lose", {{204}}, losing, kBothDie, 6, 204},
        {"a threat, a fight both lose", {{204}}, threat, kBothDie, 6, 0},
        {"nothing ready", {{1001}}, threat, kEnemyDies, 6, 0},
    };
    for (const auto& c : cases) {
        hold(c.held);
        brain.report.encounters = {{.ownUnit = &own, .enemyUnit = &enemy, .enemyLane = &lane(2),
                                    .ownLane = &lane(2), .kind = c.pairKind, .distance = c.pairDistance}};
        EXPECT_EQ(brain.cast204or410Paired(c.event), c.cast != 0) << c.name;
        ASSERT_EQ(casts.size(), c.cast ? 1u : 0u) << c.name;
        if (c.cast == 204)
            EXPECT_EQ(casts[0].cast.unit, &own) << c.name;
        if (c.cast == 410)
            EXPECT_EQ(casts[0].cast.lane, &lane(2)) << c.name;
    }
}

TEST_F(AISpecialCastsTest, TheDeathOnARunner) {
    hold({{201}, {407, EffectTargetKind::None}});
    // The report is built while there is no runner, so the first call refuses. The 501 comes
    // afterwards and is found without a new build.
    brain.report.build(scene.match.context, 1);
    EXPECT_FALSE(brain.cast201On501());
    Elemental& runner = unitOfKey(2, 501, {.x = 3});
    EXPECT_TRUE(brain.cast201On501());
    EXPECT_EQ(castKeys(), (std::vector<SkillKey>{407, 201}));
    EXPECT_EQ(casts[1].cast.unit, &runner);
}

TEST_F(AISpecialCastsTest, TheRunnersBuff) {
    hold({{512}});
    Elemental& runner = unit(1, 103, {.x = 0, .speed = 1});
    runner.strength = 1;
    const AIEvent at5{.ownUnit = &runner, .ownLane = &lane(2), .distance = 5.0f};
    const AIEvent beyond{.ownUnit = &runner, .ownLane = &lane(2), .distance = 5.1f};
    EXPECT_TRUE(brain.cast512OnRunner(at5));
    EXPECT_FALSE(brain.cast512OnRunner(beyond));
    // A water unit catching up from behind would kill the tier-1 fire runner.
    Elemental& chaser = unit(2, 102, {.x = -1, .speed = 2});
    EXPECT_FALSE(brain.cast512OnRunner(at5));
    // Not the event's own enemy, nor one on the other line.
    const AIEvent withChaser{.ownUnit = &runner, .enemyUnit = &chaser, .ownLane = &lane(2), .distance = 5.0f};
    EXPECT_TRUE(brain.cast512OnRunner(withChaser));
    // On the other line the chaser cannot meet the runner, so the event without an enemy casts
    // again. It stays there for the last check, leaving the strength of 0 as the sole reason for
    // that refusal.
    chaser.transform.moveTo({-1, kAir, 0});
    EXPECT_TRUE(brain.cast512OnRunner(at5));
    runner.strength = 0;
    EXPECT_FALSE(brain.cast512OnRunner(at5));
    EXPECT_EQ(casts.size(), 3u);
}

TEST_F(AISpecialCastsTest, TheNearBaseAndTowerGuards) {
    Elemental& enemy = unit(2, 103, {.x = -6, .speed = -1});
    Elemental& own = unit(1, 102, {.x = -2});
    const AIEvent nearBase{.enemyUnit = &enemy, .enemyLane = &lane(0), .distance = 3.9f};
    const AIEvent atFour{.enemyUnit = &enemy, .enemyLane = &lane(0), .distance = 4.0f};
    hold({{613, EffectTargetKind::None}});
    // Types 0 and 1 only; any type outside 1 to 4 plays as 0.
    for (int32_t type : {0, 1, 2, 3, 4, 5}) {
        // Type 5 is included to check the fallback to 0, so three of these six calls cast: types
        // 0, 1 and 5.
        brain.type = type;
        EXPECT_EQ(brain.cast507or613NearBase(nearBase), type < 2 || type > 4) << type;
    }
    brain.type = 0;
    EXPECT_FALSE(brain.cast507or613NearBase(atFour));
    // The near-base guard is meant for threats alone: at distance 1 this event is well within
    // reach, but its own unit makes the call refuse. The same event then serves the tower guard,
    // which needs that unit.
    const AIEvent withOwn{.ownUnit = &own, .enemyUnit = &enemy, .enemyLane = &lane(0), .distance = 1};
    EXPECT_FALSE(brain.cast507or613NearBase(withOwn));
    // The tower guard: the own unit 11.0 from the enemy tower (at 9) or nearer.
    EXPECT_TRUE(brain.cast613NearEnemyTower(withOwn));
    // At -2 the own unit was exactly 9 + 2 = 11.0 from the enemy tower and passed; at -2.1 it is
    // 11.1 away and fails.
    own.transform.moveTo({-2.1f, 0, 0});
    EXPECT_FALSE(brain.cast613NearEnemyTower(withOwn));
    // Three casts from the loop over the types and one from the tower guard.
    EXPECT_EQ(casts.size(), 4u);
}

} // namespace
