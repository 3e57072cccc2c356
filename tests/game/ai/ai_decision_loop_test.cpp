#include "game/ai/ai_brain.h"

#include "tests/game/ai/ai_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int64_t kFrameNanos = 16'666'667;
constexpr float kAir = 10.0f;
constexpr int64_t kSentinel = std::numeric_limits<int64_t>::min();

std::array<int64_t, 5> values(const AITally& tally) {
    return {tally.air, tally.water, tally.fire, tally.earth, tally.special};
}

// The brain of side 1 on the thin match, bound to a file without a personality (the default
// weights and rate), deciding frame by frame.
class AIDecisionLoopTest : public tq::test::AIFixture {
protected:
    AIDecisionLoopTest() { bindTo(brainFile("")); }

    void frame() {
        scene.ticks += kFrameNanos;
        scene.clock.tick();
    }

    // Frames with a think each; the number of decisions they made.
    int run(int frames) {
        int decisions = 0;
        for (int i = 0; i < frames; ++i) {
            frame();
            decisions += thinkDecided() ? 1 : 0;
        }
        return decisions;
    }

    // One think; whether it decided (a decision takes 1.0 from the accumulator).
    bool thinkDecided() {
        const float before = brain.accumulator + scene.clock.channels[AIBrain::kClockChannel].deltaF * brain.decisiontime;
        brain.think();
        return brain.accumulator < before - 0.5f;
    }

    // A decision on the next frame.
    void decide() {
        brain.accumulator = 1.0f;
        frame();
        brain.think();
    }

    // The side's global cooldown, running until stopped.
    Cooldown& globalCooldown() {
        side(1).globalCooldown = scene.match.sharedCooldown("GCDPlayer11");
        side(1).globalCooldown->active = true;
        return *side(1).globalCooldown;
    }
};

TEST_F(AIDecisionLoopTest, DecisionsComeAtThePersonalitysRate) {
    // 1.2 a second at 1/60 s: 12 in ten seconds.
    const int decisions = run(600);
    EXPECT_GE(decisions, 11);
    EXPECT_LE(decisions, 13);

    // Paused frames add nothing.
    const float before = brain.accumulator;
    scene.match.paused = true;
    EXPECT_EQ(run(120), 0);
    EXPECT_EQ(brain.accumulator, before);
    scene.match.paused = false;

    // Rate 0: never.
    brain.decisiontime = 0;
    brain.accumulator = 0;
    EXPECT_EQ(run(600), 0);
}

TEST_F(AIDecisionLoopTest, ADecisionCastingNothingCostsOne) {
    brain.accumulator = 0.99f;
    frame();
    const float step = scene.clock.channels[AIBrain::kClockChannel].deltaF * brain.decisiontime;
    brain.think();
    EXPECT_FLOAT_EQ(brain.accumulator, 0.99f + step - 1.0f);
    EXPECT_TRUE(casts.empty());
}

TEST_F(AIDecisionLoopTest, TheGlobalCooldownHoldsDecisionsBackThenTheyCatchUp) {
    brain.accumulator = 0.5f;
    Cooldown& cooldown = globalCooldown();
    // Two seconds of cooldown: nothing decided, the accumulator grows by about 2.4.
    EXPECT_EQ(run(120), 0);
    EXPECT_NEAR(brain.accumulator, 0.5f + 2.4f, 0.05f);
    cooldown.active = false;
    std::vector<bool> decided;
    for (int i = 0; i < 4; ++i) {
        frame();
        decided.push_back(thinkDecided());
    }
    // Two or three decisions on consecutive frames, then none: the accumulator is below 1 again.
    EXPECT_TRUE(decided[0] && decided[1]);
    EXPECT_FALSE(decided[3]);
    EXPECT_LT(brain.accumulator, 1.0f);
}

TEST_F(AIDecisionLoopTest, ABrainWithoutASideOrABoardDoesNotThink) {
    AIBrain unbound;
    unbound.accumulator = 5;
    frame();
    unbound.think();
    EXPECT_EQ(unbound.accumulator, 5);
    scene.match.board.lanes.clear();
    brain.accumulator = 5;
    brain.think();
    EXPECT_EQ(brain.accumulator, 5);
}

TEST_F(AIDecisionLoopTest, ScoresAndTheirOrder) {
    const auto event = AIEvent{};
    const struct {
        const char* name;
        size_t attacks, threats, encounters, enemyCheckpoints, ownCheckpoints;
        std::array<AICategoryScore, 4> expected;
    } cases[] = {
        {"the default weights",
         2,
         1,
         3,
         1,
         1,
         {{{21, AICategory::Attack}, {16, AICategory::Defense}, {11, AICategory::Control}, {7, AICategory::Support}}}},
        {"all equal",
         0,
         0,
         0,
         0,
         0,
         {{{1, AICategory::Attack}, {1, AICategory::Defense}, {1, AICategory::Support}, {1, AICategory::Control}}}},
        {"checkpoints only",
         0,
         0,
         0,
         2,
         0,
         {{{11, AICategory::Control}, {1, AICategory::Attack}, {1, AICategory::Defense}, {1, AICategory::Support}}}},
    };
    for (const auto& c : cases) {
        brain.report.attacks.assign(c.attacks, event);
        brain.report.threats.assign(c.threats, event);
        brain.report.encounters.assign(c.encounters, event);
        brain.report.enemyCheckpoints.assign(c.enemyCheckpoints, event);
        brain.report.ownCheckpoints.assign(c.ownCheckpoints, event);
        EXPECT_EQ(brain.scoreCategories(), c.expected) << c.name;
    }
}

TEST_F(AIDecisionLoopTest, PersonalityTypesChangeTheAttackList) {
    // Two own units walking to the enemy tower attack; another walks home carrying 9907.
    unit(1, 102, {.x = 0, .speed = 1});
    unit(1, 104, {.x = 3, .speed = 1});
    Elemental& walker = unit(1, 103, {.x = -3, .speed = -1});
    effect(9907, 1).attachUnit(&walker, UnitAttach::Forced);
    for (int32_t type : {0, 1, 3, 4}) {
        brain.type = type;
        brain.aggresiveness = 3;
        decide();
        const size_t expected = type == 0 ? 2 : type == 4 ? 1 : 0;
        EXPECT_EQ(brain.report.attacks.size(), expected) << type;
        if (type == 4)
            EXPECT_EQ(brain.report.attacks, brain.report.ownHomeWalkers);
        const AICategoryScore attack = *std::find_if(brain.lastScores.begin(), brain.lastScores.end(),
                                                     [](const AICategoryScore& s) { return s.category == AICategory::Attack; });
        EXPECT_FLOAT_EQ(attack.score, static_cast<float>(expected) * brain.attackweight + 3) << type;
    }
}

// What one count moves: the tallies after the previous decision's report, each counter having lost
// 1 (the tallies start at 0 here). Each case on a match of its own.
TEST_F(AIDecisionLoopTest, CountPressure) {
    using tq::test::AIMatch;
    const struct {
        const char* name;
        std::function<void(AIMatch&)> setUp;
        std::array<int64_t, 5> own, enemy;
    } cases[] = {
        {"nothing", [](AIMatch&) {}, {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}},
        {"a threat with water and fire",
         [](AIMatch& m) { m.unit(2, 102, {.x = 5, .speed = -1}).fire = 1; },
         {-1, -1, -1, -1, -1},
         {-1, 0, 0, -1, -1}},
        {"a special threat",
         [](AIMatch& m) { m.unit(2, 104, {.x = 5, .speed = -1}).special = true; },
         {-1, -1, -1, -1, -1},
         {-1, -1, -1, 0, 0}},
        {"an attack by an air unit",
         [](AIMatch& m) { m.unit(1, 101, {.x = 0, .speed = 1, .height = kAir}); },
         {0, -1, -1, -1, -1},
         {-1, -1, -1, -1, -1}},
        {"an own lane buff for air and earth",
         [](AIMatch& m) {
             Effect& buff = m.effect(801, 1);
             buff.targets.water = buff.targets.fire = false;
             m.lane(0).laneBuff = &buff;
         },
         {0, -1, -1, 0, -1},
         {-1, -1, -1, -1, -1}},
        {"own enchants 309, 312 and 308",
         [](AIMatch& m) {
             const SkillKey keys[] = {309, 312, 308};
             for (size_t i = 0; i < 3; ++i) {
                 m.lane(i).owner = &m.side(1);
                 m.lane(i).laneEnchant = &m.effect(keys[i], 1);
             }
         },
         {-1, 0, 0, 0, -1},
         {-1, -1, -1, -1, -1}},
        {"enemy enchants 404, 403 and 401",
         [](AIMatch& m) {
             const SkillKey keys[] = {404, 403, 401};
             for (size_t i = 0; i < 3; ++i) {
                 m.lane(4 - i).owner = &m.side(2);
                 m.lane(4 - i).laneEnchant = &m.effect(keys[i], 2);
             }
         },
         {-1, -2, -2, -2, -1},
         {-1, -1, -1, -1, -1}},
        {"a held 406 beside empty slots",
         [](AIMatch& m) {
             m.skill(1, 1, 406);
             m.side(1).skills.resize(3);
         },
         {3, -1, -1, -1, -1},
         {-1, -1, -1, -1, -1}},
    };
    const std::string file = brainFile("");
    for (const auto& c : cases) {
        AIMatch m;
        c.setUp(m);
        AIBrain fresh;
        fresh.setPath(file);
        fresh.bind(m.match.brainBinding(), m.side(1));
        fresh.report.build(m.match.context, 1);
        fresh.enemyTally = {};
        fresh.countPressure();
        EXPECT_EQ(values(fresh.ownTally), c.own) << c.name;
        EXPECT_EQ(values(fresh.enemyTally), c.enemy) << c.name;
    }
}

TEST_F(AIDecisionLoopTest, AThreatsUnitDeletedBeforeTheNextDecisionStillCounts) {
    Elemental& threat = unit(2, 102, {.x = 5, .speed = -1});
    threat.fire = 1;
    decide();
    ASSERT_EQ(brain.report.threats.size(), 1u);
    // The match deletes the unit between two decisions.
    scene.match.world().clear();
    brain.ownTally = {};
    brain.enemyTally = {};
    brain.countPressure();
    EXPECT_EQ(values(brain.enemyTally), (std::array<int64_t, 5>{-1, 0, 0, -1, -1}));
}

// The next match may lay its lanes out anew and delete every unit: a bind keeps nothing of the
// report its first count would read.
TEST_F(AIDecisionLoopTest, ABindForgetsTheReportOfAnEarlierMatch) {
    unit(2, 102, {.x = 5, .speed = -1});
    decide();
    ASSERT_FALSE(brain.report.lanes.empty());
    ASSERT_FALSE(brain.report.threats.empty());
    bindTo(brainFile(""));
    EXPECT_TRUE(brain.report.lanes.empty());
    EXPECT_TRUE(brain.report.threats.empty());
}

TEST_F(AIDecisionLoopTest, EdgesSortDescendingWithTheSentinelLast) {
    brain.report.clear();
    // After the count's -1: own water 4, fire 1, earth 4; enemy air 2, water 0, fire 4, earth 0.
    brain.ownTally = {0, 5, 2, 5, 0};
    brain.enemyTally = {3, 1, 5, 1, 1};
    brain.countPressure();
    const std::array<AIElementEdge, 4> edges = brain.elementEdge;
    const std::array<std::pair<int64_t, int32_t>, 4> expectedEdges = {{{4, 4}, {1, 8}, {0, 16}, {kSentinel, 31}}};
    for (size_t i = 0; i < edges.size(); ++i)
        EXPECT_EQ(std::make_pair(edges[i].value, edges[i].element), expectedEdges[i]) << i;
    // Water and earth tie at 0: they keep the listed order.
    const std::array<std::pair<int64_t, int32_t>, 5> expectedEnemy = {{{4, 8}, {2, 1}, {0, 4}, {0, 16}, {kSentinel, 31}}};
    for (size_t i = 0; i < expectedEnemy.size(); ++i)
        EXPECT_EQ(std::make_pair(brain.enemyElements[i].value, brain.enemyElements[i].element), expectedEnemy[i]) << i;
    // Equal edges keep the order water, fire, earth.
    brain.ownTally = {0, 1, 1, 1, 0};
    brain.enemyTally = {1, 1, 1, 1, 1};
    brain.countPressure();
    EXPECT_EQ(brain.elementEdge[0].element, 4);
    EXPECT_EQ(brain.elementEdge[1].element, 8);
    EXPECT_EQ(brain.elementEdge[2].element, 16);
}

TEST_F(AIDecisionLoopTest, EachDecisionLooksAtTheSidesAgain) {
    Elemental& blocker = unit(2, 102, {.x = 5, .speed = -1});
    blocker.category = 4, blocker.index = 5;
    Elemental& dead = unit(2, 102, {.x = 6, .speed = -1, .state = ElementalState::Dead});
    dead.category = 7, dead.index = 6;
    brain.skills.noElementals = true;
    Effect& shield = effect(902, 1);
    shield.attachPlayer(&side(1));
    brain.drunkAt = 0.5;
    decide();
    EXPECT_TRUE(brain.enemyHas405);
    EXPECT_FALSE(brain.enemyHas706);
    EXPECT_TRUE(brain.ownHas902);
    // Cleared by the loop, set again by the actions from what was seen.
    EXPECT_TRUE(brain.skills.noElementals);
    EXPECT_FALSE(brain.drunk);
    // A living 706; the 405 dies; the game time passes drunkAt.
    dead.state = ElementalState::Moving;
    blocker.state = ElementalState::Dead;
    side(1).removeEffect(&shield, EffectDetach::TellEffect);
    advance(1);
    decide();
    EXPECT_FALSE(brain.enemyHas405);
    EXPECT_TRUE(brain.enemyHas706);
    EXPECT_FALSE(brain.ownHas902);
    EXPECT_FALSE(brain.skills.noElementals);
    EXPECT_TRUE(brain.drunk);
}

TEST_F(AIDecisionLoopTest, NotedEffects) {
    Skill& rally = skill(1, 0, 807);
    bindTo(brainFile(R"(<aiskillproperties><skill id="807" spell="1"/></aiskillproperties>)"));
    advance(3);
    // A death of 1002 with 807 cooling: not wanted; castable: wanted, until the death ends.
    rally.cooldown->active = true;
    brain.noteSkillEffect(1002);
    EXPECT_FALSE(brain.want807);
    rally.cooldown->active = false;
    brain.noteSkillEffect(1002);
    EXPECT_TRUE(brain.want807);
    brain.clearSkillEffectMark(1002);
    EXPECT_FALSE(brain.want807);
    // Spawners hold the next spawn back; other keys change nothing.
    for (SkillKey key : {505, 506, 508, 511, 604, 611}) {
        brain.nextSpawnAt = 0;
        brain.noteSkillEffect(key);
        EXPECT_FLOAT_EQ(brain.nextSpawnAt, static_cast<float>(brain.gameTime()) + 2.5f) << key;
    }
    brain.nextSpawnAt = 0;
    for (SkillKey key : {507, 1001, 807})
        brain.noteSkillEffect(key);
    EXPECT_EQ(brain.nextSpawnAt, 0);
    EXPECT_FALSE(brain.want807);
}

// The match tells every brain it made, side 1's first, whether the computer plays the side or not.
TEST_F(AIDecisionLoopTest, TheMatchTellsBothBrainsSide1First) {
    struct Recording : MatchBrain {
        Recording(std::vector<std::string>& log, int side) : log_(log), side_(side) {}
        void clear() override {}
        void seed(tq::Random&) override {}
        void bind(const BrainBinding&, GamePlayer&) override {}
        void think() override {}
        void noteSkillEffect(SkillKey key) override { log_.push_back(std::to_string(side_) + " note " + std::to_string(key)); }
        void clearSkillEffectMark(SkillKey key) override {
            log_.push_back(std::to_string(side_) + " clear " + std::to_string(key));
        }
        std::vector<std::string>& log_;
        int side_;
    };
    std::vector<std::string> log;
    scene.match.brains = {std::make_unique<Recording>(log, 1), std::make_unique<Recording>(log, 2)};
    scene.match.brainStepped = {false, true};
    scene.match.noteSkillEffect(1002);
    scene.match.clearSkillEffectMark(1002);
    EXPECT_EQ(log, (std::vector<std::string>{"1 note 1002", "2 note 1002", "1 clear 1002", "2 clear 1002"}));
    scene.match.brains = {};
}

} // namespace
