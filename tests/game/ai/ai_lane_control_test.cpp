#include "game/ai/ai_brain.h"

#include "tests/game/ai/ai_casts_fixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using tq::test::Held;

const std::string kLaneSpell = R"(spell="1" targets="2" groundattack="3")";

// Side 1's brain on the five lanes of the thin match (lane 0 its base, lane 2 the middle, lane 4
// the enemy's base), each step asked on its own after a report build.
class AILaneControlTest : public tq::test::AICastsFixture {
protected:
    void build() { brain.report.build(scene.match.context, 1); }
    // An effect of the key that started `age` seconds ago and has `left` seconds to go (negative:
    // no end).
    Effect& timed(SkillKey key, int number, double age, double left) {
        Effect& made = effect(key, number);
        made.startTime = now() - age;
        made.endTime = left < 0 ? -1.0 : now() + left;
        return made;
    }
};

TEST_F(AILaneControlTest, OneLaneIsBothBasesAndTheMiddle) {
    scene.match.board.buildUniformLanes(1, 18, 8);
    scene.match.board.claimHomeLanes(side(1));
    hold({{705, EffectTargetKind::Tile, R"(buff="1" targets="1" grounddefense="2")"}});
    build();
    ASSERT_EQ(brain.report.lanes.size(), 1u);
    EXPECT_TRUE(brain.controlBuffs());
    EXPECT_EQ(castKeys(), (std::vector<SkillKey>{705}));
    EXPECT_EQ(casts[0].cast.lane, &lane(0));
}

TEST_F(AILaneControlTest, Buffs) {
    advance(10);
    const std::string defense = R"(buff="1" targets="1" grounddefense="2")";
    const std::string answer = R"(buff="1" debuff="1" targets="1" groundattack="2")";
    hold({{705, EffectTargetKind::Tile, defense}, {802, EffectTargetKind::Tile, answer}});
    lane(1).owner = &side(1);
    lane(2).owner = &side(1);
    lane(3).owner = &side(2);
    // The own base lane without a buff gets one first.
    build();
    EXPECT_TRUE(brain.controlBuffs());
    EXPECT_EQ(casts.back().cast.lane, &lane(0));
    // With the own lanes buffed by 705, an enemy buff older than 3.0 s is answered; a younger one not.
    for (size_t i : {0, 1, 2})
        lane(i).laneBuff = &effect(705, 1);
    Effect& enemyBuff = timed(801, 2, 2.9, 20);
    lane(3).laneBuff = &enemyBuff;
    casts.clear();
    EXPECT_FALSE(brain.controlBuffs());
    enemyBuff.startTime = now() - 3.1;
    EXPECT_TRUE(brain.controlBuffs());
    EXPECT_EQ(castKeys(), (std::vector<SkillKey>{802}));
    EXPECT_EQ(casts[0].cast.lane, &lane(3));
}

TEST_F(AILaneControlTest, Enchants) {
    advance(10);
    const std::string control = R"(enchant="1" targets="1" groundcontrol="3")";
    hold({{1108, EffectTargetKind::Tile, control},
          {402, EffectTargetKind::Tile, R"(enchant="1" debuff="1" targets="1" groundcontrol="2")"}});
    for (size_t i : {1, 2})
        lane(i).owner = &side(1);
    lane(3).owner = &side(2);
    // The middle lane gets the control enchant.
    build();
    EXPECT_TRUE(brain.controlEnchants());
    EXPECT_EQ(castKeys(), (std::vector<SkillKey>{1108}));
    EXPECT_EQ(casts[0].cast.lane, &lane(2));
    // An own 1108 is never replaced and keeps another 1108 off the other lanes.
    lane(2).laneEnchant = &timed(1108, 1, 1, 0.5);
    casts.clear();
    EXPECT_FALSE(brain.controlEnchants());
    // An endless enemy enchant older than 3.0 s is answered; one ending within 15 s, or younger, not.
    const struct {
        const char* name;
        double age;
        double left;
        bool answered;
    } cases[] = {
        {"endless, 3.1 s old", 3.1, -1, true},
        {"endless, 2.9 s old", 2.9, -1, false},
        {"15.0 s left", 3.1, 15.0, false},
        {"15.5 s left", 3.1, 15.5, true},
    };
    for (const auto& c : cases) {
        casts.clear();
        lane(3).laneEnchant = &timed(401, 2, c.age, c.left);
        EXPECT_EQ(brain.controlEnchants(), c.answered) << c.name;
        EXPECT_EQ(castKeys(), c.answered ? std::vector<SkillKey>{402} : std::vector<SkillKey>{}) << c.name;
    }
}

TEST_F(AILaneControlTest, AnEndlessOwnEnchantIsKept) {
    advance(10);
    hold({{309, EffectTargetKind::Tile, R"(enchant="1" targets="1" groundcontrol="3")"}});
    lane(2).owner = &side(1);
    lane(0).laneEnchant = &timed(308, 1, 1, -1);
    lane(2).laneEnchant = &timed(309, 1, 1, -1);
    build();
    // Endless, the own enchant is never about to end: nothing to renew, whatever the draws.
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(brain.controlEnchants());
    lane(2).laneEnchant->endTime = now() + 0.0;
    EXPECT_TRUE(brain.controlEnchants());
    EXPECT_EQ(castKeys(), (std::vector<SkillKey>{309}));
}

TEST_F(AILaneControlTest, CrowdedLane) {
    hold({{601, EffectTargetKind::Tile, kLaneSpell + R"( grounddefense="1")"}});
    Elemental& first = unit(2, 103, {.x = 0, .speed = -1});
    build();
    EXPECT_FALSE(brain.controlCrowdedLane());
    unit(2, 103, {.x = 0.5f, .speed = -1});
    build();
    EXPECT_TRUE(brain.controlCrowdedLane());
    EXPECT_EQ(casts.back().cast.lane, &lane(2));
    // An enemy there about to die in a fight: nothing.
    Elemental& own = unit(1, 102, {.x = -3, .speed = 1});
    build();
    brain.report.encounters = {{.ownUnit = &own, .enemyUnit = &first, .kind = 2}};
    casts.clear();
    EXPECT_FALSE(brain.controlCrowdedLane());
    // More followers than the crowd's rank: held.
    brain.report.encounters.clear();
    brain.report.lanes[1].enemyFollowers = 3;
    EXPECT_FALSE(brain.controlCrowdedLane());
    EXPECT_TRUE(casts.empty());
}

TEST_F(AILaneControlTest, CrowdedLaneByElement) {
    // The spell may go on enemy lanes only: the crowd's neutral lane refuses it.
    hold({{602, EffectTargetKind::Tile, R"(spell="1" targets="2" waterdefense="4")"}});
    Skill& spell = held(602);
    spell.lanesFriendly = spell.lanesNeutral = false;
    lane(3).owner = &side(2);
    unit(2, 103, {.x = -3, .speed = -1});
    unit(2, 103, {.x = -2.5f, .speed = -1});
    for (float x : {3.0f, 3.5f})
        unit(2, 102, {.x = x, .speed = -1});
    for (int round = 0; round < 2; ++round) {
        casts.clear();
        build();
        EXPECT_TRUE(brain.controlCrowdedLane()) << round;
        ASSERT_EQ(casts.size(), 1u);
        EXPECT_EQ(casts[0].cast.lane, &lane(3));
        // Emptied before each fill: the four element choices of this decision only.
        EXPECT_EQ(brain.scratch.size(), 4u);
    }
    // Kin following a water lead hold the water spell back.
    build();
    brain.report.lanes[3].enemyFollowersKin = 1;
    casts.clear();
    EXPECT_FALSE(brain.controlCrowdedLane());
    EXPECT_TRUE(casts.empty());
}

TEST_F(AILaneControlTest, GroupBuff) {
    hold({{305, EffectTargetKind::Tile, R"(unitbuff="1" targets="2" groundcontrol="3")"}});
    Elemental& a = unit(1, 102, {.x = -3, .speed = 1});
    unit(1, 102, {.x = -2.5f, .speed = 1});
    build();
    EXPECT_TRUE(brain.controlGroupBuff());
    EXPECT_EQ(casts.back().cast.lane, &lane(1));
    // A lane whose own unit fights a fight that does not end with the enemy's death is left out.
    Elemental& enemy = unit(2, 104, {.x = 5, .speed = -1});
    brain.report.encounters = {{.ownUnit = &a, .enemyUnit = &enemy, .kind = 3}};
    casts.clear();
    EXPECT_FALSE(brain.controlGroupBuff());
    brain.report.encounters[0].kind = 2;
    EXPECT_TRUE(brain.controlGroupBuff());
}

TEST_F(AILaneControlTest, CaptureSteps) {
    hold({{706, EffectTargetKind::None, R"(spell="1")"}});
    for (size_t i = 0; i < 5; ++i) {
        lane(i).owner = &side(1);
        lane(i).captureValue = -lane(i).captureMax;
    }
    build();
    // Side 1 at its full value has progress -1: it casts whenever it can.
    EXPECT_TRUE(brain.cast706());
    brain.holdLaneSkills = true;
    EXPECT_FALSE(brain.cast706());
    brain.holdLaneSkills = false;
    // Side 2 holding every lane in full does not; a lane of maximum 0 counts as held in full.
    tq::test::AIMatch& m = scene;
    AIBrain second;
    std::vector<SkillKey> cast;
    second.castSkill = [&](GamePlayer& caster, const AISkillCast& c) { cast.push_back(caster.skills[c.slot]->key()); };
    skill(2, 0, 706);
    second.setPath(brainFile(R"(<aiskillproperties><skill id="706" spell="1"/></aiskillproperties>)"));
    second.bind(m.match.brainBinding(), side(2));
    for (size_t i = 0; i < 5; ++i) {
        lane(i).owner = &side(2);
        lane(i).captureValue = lane(i).captureMax;
    }
    lane(2).captureMax = 0;
    lane(2).captureValue = 0;
    second.report.build(m.match.context, 2);
    EXPECT_FALSE(second.cast706());
    lane(3).captureValue = 0.5f * lane(3).captureMax;
    EXPECT_TRUE(second.cast706());
    EXPECT_EQ(cast, (std::vector<SkillKey>{706}));
}

TEST_F(AILaneControlTest, ControlOrderAndHeldLaneSkills) {
    hold({{706, EffectTargetKind::None, R"(spell="1")"},
          {310, EffectTargetKind::Elemental, R"(spell="1" unitbuff="1" targets="1")"},
          {705, EffectTargetKind::Tile, R"(buff="1" targets="1" grounddefense="2")"}});
    build();
    // Buffs come before the capture step.
    EXPECT_TRUE(brain.actControl());
    EXPECT_EQ(castKeys(), (std::vector<SkillKey>{705}));
    held(705).charge = 0;
    casts.clear();
    EXPECT_TRUE(brain.actControl());
    EXPECT_EQ(castKeys(), (std::vector<SkillKey>{706}));
    casts.clear();
    brain.holdLaneSkills = true;
    brain.type = 3;
    EXPECT_FALSE(brain.actControl());
    EXPECT_TRUE(casts.empty());
}

} // namespace
