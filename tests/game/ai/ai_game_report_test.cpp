#include "game/ai/ai_game_report.h"

#include "game/ai/ai_units.h"
#include "tests/game/ai/ai_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using tq::test::AIMatch;
using tq::test::UnitPlan;

// Board b5: lanes [-9, -5.4], [-5.4, -1.8], [-1.8, 1.8], [1.8, 5.4], [5.4, 9], checkpoints at
// their centres; side 1's tower at -9, side 2's at 9; the air line from height 10.
constexpr float kAir = 10;

class AIGameReportTest : public tq::test::AIFixture {
protected:
    AIGameReport& build(int number = 1) {
        report.build(scene.match.context, number);
        return report;
    }

    // The units of the list's events on the given side, in list order.
    static std::vector<const Elemental*> unitsOf(const std::vector<AIEvent>& list, bool own) {
        std::vector<const Elemental*> units;
        for (const AIEvent& event : list)
            units.push_back(own ? event.ownUnit : event.enemyUnit);
        return units;
    }

    AIGameReport report;
};

TEST_F(AIGameReportTest, WhichPairsMeet) {
    struct Side {
        SkillKey key;
        UnitPlan plan;
    };
    const struct {
        const char* name;
        Side own, enemy;
        bool meets;
        int32_t kind;
        float time, distance;
    } cases[] = {
        {"closing on the ground", {102, {.x = -3, .speed = 1}}, {103, {.x = 3, .speed = -1}}, true, 2, 3, 6},
        {"closing in the air", {101, {.x = -3, .speed = 1, .height = kAir}}, {101, {.x = 1, .speed = -1, .height = kAir}},
         true, 4, 2, 4},
        {"the enemy walks away faster", {102, {.x = -3, .speed = 1}}, {103, {.x = -6, .speed = 2}}, false, 0, 0, 0},
        {"the own unit stands", {102, {.x = -3}}, {103, {.x = 3, .speed = -1}}, false, 0, 0, 0},
        {"ground against air", {102, {.x = -3, .speed = 1}}, {101, {.x = 3, .speed = -1, .height = kAir}}, false, 0, 0, 0},
        {"no fight between them", {101, {.x = -3, .speed = 1}}, {103, {.x = 3, .speed = -1}}, false, 0, 0, 0},
        {"an enemy still spawning", {102, {.x = -3, .speed = 1}},
         {103, {.x = 3, .speed = -1, .state = ElementalState::Spawning}}, false, 0, 0, 0},
        {"an enemy behind, caught up", {102, {.x = 0, .speed = 2}}, {103, {.x = -2, .speed = 1}}, true, 2, -2, 2},
    };
    for (const auto& c : cases) {
        AIMatch local;
        local.unit(1, c.own.key, c.own.plan);
        local.unit(2, c.enemy.key, c.enemy.plan);
        report.build(local.match.context, 1);
        ASSERT_EQ(report.encounters.size(), c.meets ? 1u : 0u) << c.name;
        if (!c.meets)
            continue;
        const AIEvent& event = report.encounters[0];
        EXPECT_EQ(event.kind, c.kind) << c.name;
        EXPECT_FLOAT_EQ(event.time, c.time) << c.name;
        EXPECT_FLOAT_EQ(event.distance, c.distance) << c.name;
        EXPECT_TRUE(event.valid) << c.name;
    }
}

TEST_F(AIGameReportTest, FightsAfterAPredictedDeathAreDropped) {
    // The own fire unit dies to the water unit at t 1 and never meets the earth unit at t 3.
    {
        AIMatch local;
        Elemental& mine = local.unit(1, 103, {.x = 0, .speed = 1});
        Elemental& water = local.unit(2, 102, {.x = 2, .speed = -1});
        local.unit(2, 104, {.x = 6, .speed = -1});
        report.build(local.match.context, 1);
        ASSERT_EQ(report.encounters.size(), 1u);
        EXPECT_EQ(report.encounters[0].enemyUnit, &water);
        EXPECT_EQ(report.encounters[0].kind, 3);
        EXPECT_TRUE(report.attacks.empty());
        EXPECT_EQ(unitsOf(report.threats, false).size(), 2u);
        EXPECT_EQ(report.encounters[0].ownUnit, &mine);
    }
    // A fight nobody dies of moves no death time: the later fight stays, the unit still attacks.
    {
        AIMatch local;
        Elemental& mine = local.unit(1, 102, {.x = 0, .speed = 1});
        local.unit(2, 103, {.x = 2, .speed = -1}).ghost = true;
        Elemental& fire = local.unit(2, 103, {.x = 6, .speed = -1});
        report.build(local.match.context, 1);
        ASSERT_EQ(report.encounters.size(), 2u);
        EXPECT_EQ(report.encounters[0].kind, 1);
        EXPECT_EQ(report.encounters[1].enemyUnit, &fire);
        EXPECT_EQ(report.encounters[1].kind, 2);
        EXPECT_EQ(unitsOf(report.attacks, true), std::vector<const Elemental*>{&mine});
        // The dead fire unit is no threat; the ghost, never killed, is.
        ASSERT_EQ(report.threats.size(), 1u);
        EXPECT_TRUE(report.threats[0].enemyUnit->ghost);
    }
}

TEST_F(AIGameReportTest, ThreatsAttacksAndHomeWalkers) {
    struct Expect {
        size_t threats, attacks, ownHome, enemyHome;
        int32_t threatKind;
    };
    const struct {
        const char* name;
        SkillKey enemyKey;
        UnitPlan enemy;
        bool ownKiller;
        void (*change)(Elemental&);
        Expect expect;
    } cases[] = {
        {"a tier-1 enemy walking in", 103, {.x = 3, .speed = -1}, false, nullptr, {1, 0, 0, 0, 0}},
        {"a tier-1 enemy predicted to die", 103, {.x = 3, .speed = -1}, true, nullptr, {0, 1, 0, 0, 0}},
        {"a tier-2 enemy predicted to die", 203, {.x = 3, .speed = -1, .hitPoints = 2}, true, nullptr, {1, 1, 0, 0, 6}},
        {"a weak unit of tier 2 predicted to die", 103, {.x = 3, .speed = -1}, true,
         [](Elemental& u) { u.category = 2, u.index = 8; }, {0, 1, 0, 0, 0}},
        {"a weak unit of tier 2 walking in", 103, {.x = 3, .speed = -1}, false,
         [](Elemental& u) { u.category = 2, u.index = 8; }, {1, 0, 0, 0, 0}},
        {"an enemy walking home", 103, {.x = 3, .speed = 1}, false, nullptr, {0, 0, 0, 0, 0}},
        {"an enemy without strength", 103, {.x = 3, .speed = -1}, false, [](Elemental& u) { u.strength = 0; },
         {0, 0, 0, 0, 0}},
        {"an enemy tornado", 103, {.x = 3, .speed = -1}, false, [](Elemental& u) { u.category = 4, u.index = 5; },
         {0, 0, 0, 0, 0}},
        {"an enemy outside every lane", 103, {.x = 9.5f, .speed = -1}, false, nullptr, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        AIMatch local;
        if (c.ownKiller)
            local.unit(1, 102, {.x = -3, .speed = 1});
        Elemental& enemy = local.unit(2, c.enemyKey, c.enemy);
        if (c.change)
            c.change(enemy);
        report.build(local.match.context, 1);
        EXPECT_EQ(report.threats.size(), c.expect.threats) << c.name;
        EXPECT_EQ(report.attacks.size(), c.expect.attacks) << c.name;
        if (report.threats.empty())
            continue;
        const AIEvent& threat = report.threats[0];
        EXPECT_EQ(threat.kind, c.expect.threatKind) << c.name;
        EXPECT_EQ(threat.enemyLane, &local.lane(3)) << c.name;
        EXPECT_FLOAT_EQ(threat.distance, 12) << c.name;
        EXPECT_FLOAT_EQ(threat.time, 12) << c.name;
    }
    // Units carrying the walk-home effect, each walking back to its own tower; one outside every
    // lane walks nowhere, and an enemy predicted to die is not counted.
    Effect& home = effect(9907);
    Elemental& ownWalker = unit(1, 102, {.x = -3, .speed = -1});
    Elemental& enemyWalker = unit(2, 104, {.x = 3, .speed = 2, .height = kAir});
    Elemental& lost = unit(1, 102, {.x = -9.5f, .speed = -1});
    Elemental& doomedWalker = unit(2, 103, {.x = 7, .speed = 1});
    unit(1, 102, {.x = 5, .speed = 3});
    for (Elemental* u : {&ownWalker, &enemyWalker, &lost, &doomedWalker})
        home.attachUnit(u, UnitAttach::Forced);
    build();
    ASSERT_EQ(report.ownHomeWalkers.size(), 1u);
    EXPECT_EQ(report.ownHomeWalkers[0].ownUnit, &ownWalker);
    EXPECT_EQ(report.ownHomeWalkers[0].ownLane, &lane(1));
    EXPECT_FLOAT_EQ(report.ownHomeWalkers[0].time, 6);
    ASSERT_EQ(report.enemyHomeWalkers.size(), 1u);
    EXPECT_EQ(report.enemyHomeWalkers[0].enemyUnit, &enemyWalker);
    EXPECT_FLOAT_EQ(report.enemyHomeWalkers[0].time, 3);
    EXPECT_FLOAT_EQ(report.enemyHomeWalkers[0].distance, 6);
}

TEST_F(AIGameReportTest, CheckpointArrivals) {
    // Ahead of the own unit at 4 lies no inner checkpoint: the three behind it get negative times,
    // the end lanes' none.
    Elemental& mine = unit(1, 102, {.x = 4, .speed = 1});
    build();
    std::vector<float> times;
    for (const AIEvent& event : report.ownCheckpoints) {
        EXPECT_EQ(event.ownUnit, &mine);
        times.push_back(event.time);
    }
    EXPECT_EQ(times.size(), 3u);
    EXPECT_NEAR(times.at(0), -7.6f, 1e-5);
    EXPECT_NEAR(times.at(1), -4, 1e-5);
    EXPECT_NEAR(times.at(2), -0.4f, 1e-5);
    EXPECT_EQ(report.ownCheckpoints[2].checkpoint->lane, &lane(3));
    // A passed checkpoint is left out; a unit standing still reaches none.
    mine.visitedCheckpoints.insert(report.ownCheckpoints[1].checkpoint);
    unit(1, 103, {.x = -4});
    build();
    EXPECT_EQ(report.ownCheckpoints.size(), 2u);
    // An enemy reaches only the checkpoints before its predicted death (at 0, t 5).
    AIMatch local;
    local.unit(1, 102, {.x = -5, .speed = 1});
    Elemental& doomed = local.unit(2, 103, {.x = 5, .speed = -1});
    report.build(local.match.context, 1);
    ASSERT_EQ(report.enemyCheckpoints.size(), 1u);
    EXPECT_EQ(report.enemyCheckpoints[0].enemyUnit, &doomed);
    EXPECT_NEAR(report.enemyCheckpoints[0].time, 1.4f, 1e-5);
    EXPECT_EQ(report.ownCheckpoints.size(), 3u);
}

TEST_F(AIGameReportTest, ThreatOrder) {
    // The nearer threat N walks slowly in lane 1, the farther F fast in lane 2: F arrives first.
    const struct {
        const char* name;
        int laneOwner;
        SkillKey enchant;
        float height;
        bool immuneFarther;
        bool sameLane;
        bool nearerFirst;
    } cases[] = {
        {"no enchant", 1, 0, 0, false, false, false},
        {"305 on a lane the brain holds, ground pair", 1, 305, 0, false, false, true},
        {"305 on a lane the enemy holds", 2, 305, 0, false, false, false},
        {"305 on a neutral lane", 0, 305, 0, false, false, false},
        {"709, ground pair", 1, 709, 0, false, false, false},
        {"709, air pair", 1, 709, kAir, false, false, true},
        {"305, air pair", 1, 305, kAir, false, false, false},
        {"305, the farther unit skill-immune", 1, 305, 0, true, false, false},
        {"305, both in its lane", 1, 305, 0, false, true, false},
    };
    for (const auto& c : cases) {
        AIMatch local;
        Elemental& nearer = local.unit(2, 101, {.x = -4, .speed = -0.5f, .height = c.height});
        Elemental& farther = local.unit(2, 101, {.x = c.sameLane ? -3.0f : -1.0f, .speed = -2, .height = c.height});
        farther.skillinmune = c.immuneFarther;
        local.lane(1).owner = c.laneOwner ? &local.side(c.laneOwner) : nullptr;
        if (c.enchant)
            local.lane(1).laneEnchant = &local.effect(c.enchant, 1);
        report.build(local.match.context, 1);
        const std::vector<const Elemental*> expected =
            c.nearerFirst ? std::vector<const Elemental*>{&nearer, &farther} : std::vector<const Elemental*>{&farther, &nearer};
        EXPECT_EQ(unitsOf(report.threats, false), expected) << c.name;
    }
}

// A by distance before B, B by time before C, C by time before A: no ordering, yet one result.
TEST_F(AIGameReportTest, ThreatsOutOfAnyOrderEndTheSameEveryRun) {
    const auto scene5 = [](AIMatch& m) {
        m.lane(1).laneEnchant = &m.effect(305, 1);
        m.lane(1).owner = &m.side(1);
        const UnitPlan plans[] = {{.x = -4, .speed = -0.25f}, {.x = 0, .speed = -2.25f}, {.x = -6, .speed = -0.3f},
                                  {.x = 3, .speed = -2}, {.x = -3, .speed = -1}};
        std::vector<const Elemental*> made;
        for (const UnitPlan& plan : plans)
            made.push_back(&m.unit(2, 104, plan));
        return made;
    };
    std::vector<std::vector<size_t>> orders;
    for (int run = 0; run < 2; ++run) {
        AIMatch local;
        const std::vector<const Elemental*> made = scene5(local);
        for (int again = 0; again < 2; ++again) {
            report.build(local.match.context, 1);
            std::vector<size_t> order;
            for (const AIEvent& threat : report.threats)
                order.push_back(static_cast<size_t>(std::find(made.begin(), made.end(), threat.enemyUnit) - made.begin()));
            orders.push_back(order);
        }
    }
    // Inserted in the units' order: B stays behind A (A nearer, in the enchanted lane), C behind B
    // (later), D between B and C (earlier than C, not than B); E, nearer than B and D from the
    // enchanted lane and earlier than A in it, goes first.
    for (const std::vector<size_t>& order : orders)
        EXPECT_EQ(order, (std::vector<size_t>{4, 0, 1, 3, 2}));
}

TEST_F(AIGameReportTest, NeighbourCounts) {
    // Followers: a later unit in the lane behind reaching the lane before the first one leaves it.
    // Own units need 5 % to spare, enemy units none.
    const struct {
        const char* name;
        int number;
        float x, laterX;
        bool follows;
    } cases[] = {
        {"own, just inside", 1, -3, -6.54f, true},
        {"own, just outside", 1, -3, -6.56f, false},
        {"enemy, just inside", 2, 3, 6.59f, true},
        {"enemy, inside without the own margin", 2, 3, 6.55f, true},
        {"enemy, just outside", 2, 3, 6.61f, false},
    };
    for (const auto& c : cases) {
        AIMatch local;
        const float toward = c.number == 1 ? 1.0f : -1.0f;
        local.unit(c.number, 102, {.x = c.x, .speed = toward});
        local.unit(c.number, 102, {.x = c.laterX, .speed = toward});
        report.build(local.match.context, 1);
        const std::vector<AIEvent>& list = c.number == 1 ? report.attacks : report.threats;
        ASSERT_EQ(list.size(), 2u) << c.name;
        const AIEvent& first = list[0];
        EXPECT_EQ(c.number == 1 ? first.ownFollowers : first.enemyFollowers, c.follows ? 1 : 0) << c.name;
        EXPECT_EQ(c.number == 1 ? first.ownFollowersKin : first.enemyFollowersKin, c.follows ? 1 : 0) << c.name;
    }
    // Kin share one element value above 0, weak and strong among them; allies are the lane's other
    // units of the side.
    const struct {
        const char* name;
        int32_t Elemental::*element;
        bool kin;
    } kinCases[] = {{"weak alone", &Elemental::weak, true},
                    {"strong alone", &Elemental::strong, true},
                    {"nothing shared", nullptr, false}};
    for (const auto& c : kinCases) {
        AIMatch local;
        Elemental& first = local.unit(1, 102, {.x = -3, .speed = 1});
        Elemental& ally = local.unit(1, 103, {.x = -4});
        Elemental& later = local.unit(1, 104, {.x = -6.5f, .speed = 1});
        for (Elemental* u : {&first, &ally, &later}) {
            for (int32_t Elemental::*element : kElementMembers)
                u->*element = 0;
        }
        first.water = ally.fire = later.earth = 1;
        if (c.element)
            first.*c.element = ally.*c.element = later.*c.element = 1;
        report.build(local.match.context, 1);
        ASSERT_EQ(report.attacks.size(), 2u) << c.name;
        EXPECT_EQ(report.attacks[0].ownLaneAllies, 1) << c.name;
        EXPECT_EQ(report.attacks[0].ownLaneKin, c.kin ? 1 : 0) << c.name;
        EXPECT_EQ(report.attacks[0].ownFollowers, 1) << c.name;
        EXPECT_EQ(report.attacks[0].ownFollowersKin, c.kin ? 1 : 0) << c.name;
    }
    // A fight's units outside every lane count in their side's home lane: the own unit at -9.5
    // in the first lane, the enemy unit at 9.5 (in the air) in the last.
    unit(1, 102, {.x = -9.5f, .speed = 1});
    unit(2, 103, {.x = -7, .speed = -1});
    unit(1, 102, {.x = 8, .speed = 1, .height = kAir});
    unit(2, 103, {.x = 9.5f, .speed = -1, .height = kAir});
    build();
    ASSERT_EQ(report.encounters.size(), 2u);
    EXPECT_EQ(report.encounters[0].ownLane, &lane(4));
    EXPECT_EQ(report.encounters[0].enemyLane, &lane(4));
    EXPECT_EQ(report.encounters[0].ownLaneAllies, 0);
    EXPECT_EQ(report.encounters[1].ownLane, &lane(0));
    EXPECT_EQ(report.encounters[1].enemyLane, &lane(0));
}

TEST_F(AIGameReportTest, LaneRecords) {
    Elemental& ownBack = unit(1, 102, {.x = -1, .speed = 1});
    Elemental& ownFront = unit(1, 103, {.x = 1, .speed = 1});
    Elemental& enemyFront = unit(2, 104, {.x = -1.5f, .speed = -1});
    Elemental& enemyBack = unit(2, 101, {.x = 0.5f, .speed = -1});
    enemyBack.skillinmune = true;
    // Behind side 1's lead (lane 1) and behind side 2's (lane 3): near enough, and too far.
    unit(2, 103, {.x = -2.3f});
    unit(1, 102, {.x = -2.8f});
    unit(1, 104, {.x = 2.0f});
    unit(2, 104, {.x = 2.4f});
    build(1);
    ASSERT_EQ(report.lanes.size(), 5u);
    for (size_t k = 0; k < 5; ++k)
        EXPECT_EQ(report.lanes[k].lane, &lane(k));
    const AILaneInfo middle = report.lanes[2];
    EXPECT_EQ(middle.ownLead, &ownFront);
    EXPECT_EQ(middle.enemyLead, &enemyFront);
    EXPECT_EQ(middle.ownCount, 2);
    EXPECT_EQ(middle.enemyCount, 2);
    EXPECT_EQ(middle.ownWater + middle.ownFire + middle.ownAir, 2);
    EXPECT_EQ(middle.enemyAir, 1);
    EXPECT_EQ(middle.enemyEarth, 1);
    EXPECT_EQ(middle.enemySkillImmune, 1);
    EXPECT_EQ(middle.ownFollowers, 1);
    EXPECT_EQ(middle.ownFollowersKin, 1);
    EXPECT_EQ(middle.enemyFollowers, 1);
    EXPECT_EQ(middle.enemyFollowersKin, 1);
    // Side 2 sees the lanes from its own base, and the leads the other way round.
    build(2);
    for (size_t k = 0; k < 5; ++k)
        EXPECT_EQ(report.lanes[k].lane, &lane(4 - k));
    EXPECT_EQ(report.lanes[2].ownLead, &enemyFront);
    EXPECT_EQ(report.lanes[2].enemyLead, &ownFront);
    EXPECT_NE(report.lanes[2].ownLead, &ownBack);
    // With one lane, neither lead has followers; the records follow the new lanes.
    AIMatch one;
    one.match.board.buildUniformLanes(1, 18, 8);
    one.unit(1, 102, {.x = 0, .speed = 1});
    one.unit(1, 102, {.x = -5, .speed = 1});
    one.unit(2, 103, {.x = 5, .speed = -1});
    report.build(one.match.context, 1);
    ASSERT_EQ(report.lanes.size(), 1u);
    EXPECT_EQ(report.lanes[0].lane, &one.lane(0));
    EXPECT_EQ(report.lanes[0].ownCount, 2);
    EXPECT_EQ(report.lanes[0].ownFollowers + report.lanes[0].enemyFollowers, 0);
}

// Another board of as many lanes: the records name its lanes, not the first board's.
TEST_F(AIGameReportTest, LaneRecordsFollowAnotherBoardOfAsManyLanes) {
    build(1);
    AIMatch other;
    report.build(other.match.context, 1);
    ASSERT_EQ(report.lanes.size(), 5u);
    for (size_t k = 0; k < 5; ++k)
        EXPECT_EQ(report.lanes[k].lane, &other.lane(k));
}

// Each side's report holds its own death times: building one never changes the other.
TEST_F(AIGameReportTest, TwoSidesBuildAsEachWouldAlone) {
    unit(1, 102, {.x = -3, .speed = 1});
    unit(1, 103, {.x = -6, .speed = 1}).fightInmune = true;
    Elemental& ownTornado = unit(1, 104, {.x = -1, .speed = 1});
    ownTornado.category = 4;
    ownTornado.index = 5;
    unit(1, 101, {.x = 0, .speed = 1, .height = kAir});
    unit(2, 103, {.x = 3, .speed = -1});
    unit(2, 104, {.x = 5, .speed = -1});
    unit(2, 101, {.x = 4, .speed = -1, .height = kAir});
    Elemental& enemyTornado = unit(2, 102, {.x = 7, .speed = -1});
    enemyTornado.category = 4;
    enemyTornado.index = 5;
    AIGameReport alone1, alone2, both1, both2;
    alone1.build(scene.match.context, 1);
    alone2.build(scene.match.context, 2);
    both2.build(scene.match.context, 2);
    both1.build(scene.match.context, 1);
    both2.build(scene.match.context, 2);
    for (auto [a, b] : {std::pair{&alone1, &both1}, std::pair{&alone2, &both2}}) {
        EXPECT_EQ(a->encounters, b->encounters);
        EXPECT_EQ(a->attacks, b->attacks);
        EXPECT_EQ(a->threats, b->threats);
        EXPECT_EQ(a->ownCheckpoints, b->ownCheckpoints);
        EXPECT_EQ(a->enemyCheckpoints, b->enemyCheckpoints);
        EXPECT_EQ(a->lanes, b->lanes);
    }
    EXPECT_FALSE(alone1.encounters.empty());
    EXPECT_FALSE(alone2.encounters.empty());
}

} // namespace
