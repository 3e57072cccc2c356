#include "game/rules/movement_effects.h"

#include "engine/physics/physics_actor.h"
#include "game/rules/board_checkpoint.h"
#include "game/rules/factory_registries.h"
#include "game/rules/skill.h"
#include "tests/game/rules/cast_fixture.h"
#include "tests/game/rules/effect_recorders.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using tq::test::HookLog;

class MovementEffectsTest : public tq::test::CastFixture {
protected:
    // A unit of the side at x, still in its spawn for a second: held, out of fights and tower
    // strikes, so only effects move it.
    Elemental& spawning(int number, float x, int key = 102) {
        Elemental* unit = match().world().createElemental(key / 100, key % 100, false, 0, &side(number), false);
        EXPECT_NE(unit, nullptr);
        unit->moveTo({x, unit->transform.position.y, unit->transform.position.z});
        match().board.rezoneElementals();
        return *unit;
    }

    BoardCheckpoint& checkpoint(size_t laneIndex) {
        return *match().board.checkpoints.items[laneIndex]->asBoardCheckpoint();
    }

    // The match's effects of the key, in the order added.
    std::vector<EffectFreeze*> freezesOfKey(SkillKey key) {
        std::vector<EffectFreeze*> found;
        for (const auto& effect : match().world().effects()) {
            if (effect->key() == key)
                found.push_back(dynamic_cast<EffectFreeze*>(effect.get()));
        }
        return found;
    }

    // A freeze of the key read from a definition of the test's own, added to the match.
    EffectFreeze& freezeFromFile(SkillKey key, const std::string& properties) {
        const std::string path = files.write("freeze" + std::to_string(++written_) + ".xml",
                                             "<effect rid=\"EFFE\"><properties>" + properties + "</properties></effect>");
        std::unique_ptr<Effect> made = createEffect(match().context, key, Variant::Basic);
        made->load(path, match().context.resources, EffectVisual::Keep);
        return dynamic_cast<EffectFreeze&>(*match().world().addEffect(std::move(made)));
    }

    // Whether the unit's own movement tween runs.
    static bool inMotion(const Elemental& unit) {
        return unit.landingTween.getManager() && !unit.landingTween.finished;
    }

    // What the test's recorders write; kept until the match is gone.
    HookLog log;
    int written_ = 0;
};

TEST_F(MovementEffectsTest, TheDefinitionsRead) {
    auto& push = spawn<EffectPush>(613);
    EXPECT_EQ(push.baseDistance, 1.0f);
    EXPECT_EQ(push.extendedDistance, 2.0f);
    EXPECT_EQ(push.pushTime, 0.5f);
    EXPECT_FALSE(push.targets.friendly);
    auto& gust = spawn<EffectGust>(709);
    EXPECT_EQ(gust.kind, EffectSlotKind::Enchant);
    EXPECT_EQ(gust.duration, 10);
    EXPECT_EQ(std::vector<float>({gust.distanceEnemy, gust.distanceFriend, gust.delayEnemy, gust.delayFriend,
                                  gust.distToMid}),
              std::vector<float>({0.5f, 0.25f, 0.5f, 0.5f, 2.0f}));
    EXPECT_FALSE(spawn<EffectGravity>(809).targets.friendly);
    auto& instant = spawn<EffectFreeze>(503);
    EXPECT_EQ(instant.kind, EffectSlotKind::Instant);
    EXPECT_EQ(instant.freezeDuration, 2.0);
    EXPECT_FALSE(instant.prefreeze);
    auto& enchant = spawn<EffectFreeze>(806);
    EXPECT_EQ(enchant.kind, EffectSlotKind::Enchant);
    EXPECT_EQ(enchant.freezeDuration, 1.5);
    EXPECT_TRUE(enchant.prefreeze);
    // Without a "freeze" element the freeze lasts the effect's duration.
    auto& snowball = spawn<EffectFreeze>(9901);
    EXPECT_EQ(snowball.kind, EffectSlotKind::Instant);
    EXPECT_EQ(snowball.freezeDuration, snowball.duration);
}

// The shipped skills that cast them: their cost, charges, targets and the effect they make.
TEST_F(MovementEffectsTest, TheSkillsRead) {
    struct Case {
        SkillKey key;
        int32_t costElement;
        float cost;
        EffectTargetKind targetKind;
    };
    const Case cases[] = {{613, 1, 30, EffectTargetKind::None},
                          {709, 1, 40, EffectTargetKind::Tile},
                          {503, 2, 40, EffectTargetKind::Elemental}};
    int slot = 0;
    for (const Case& c : cases) {
        side(1).setSkill(c.key / 100, c.key % 100, Variant::Basic, 0, slot);
        ASSERT_NE(side(1).skills[static_cast<size_t>(slot)], nullptr) << c.key;
        const Skill& skill = *side(1).skills[static_cast<size_t>(slot++)];
        EXPECT_EQ(skill.costElement, c.costElement) << c.key;
        EXPECT_EQ(skill.baseCost, c.cost) << c.key;
        EXPECT_EQ(skill.maxCharge, 1.0f) << c.key;
        EXPECT_EQ(skill.targetKind, c.targetKind) << c.key;
        ASSERT_NE(skill.prototype, nullptr) << c.key;
        EXPECT_EQ(skill.prototype->key(), c.key);
    }
    EXPECT_TRUE(side(1).skills[1]->lanesFriendly);
    EXPECT_FALSE(side(1).skills[1]->lanesEnemy);
    EXPECT_TRUE(side(1).skills[2]->unitsEnemy);
    EXPECT_FALSE(side(1).skills[2]->unitsFriendly);
}

TEST_F(MovementEffectsTest, BrokenNumbersAreRefused) {
    tq::test::LogCapture log;
    const std::string path = files.write("push.xml", R"(<effect rid="EFFE"><properties>
        <push baseDistance="nan" extendedDistance="5000" delay="-1"/><freeze duration="inf"/></properties></effect>)");
    auto push = createEffect(match().context, 613, Variant::Basic);
    push->load(path, match().context.resources, EffectVisual::Keep);
    const auto& read = dynamic_cast<const EffectPush&>(*push);
    EXPECT_EQ(read.baseDistance, 1.0f);
    EXPECT_EQ(read.extendedDistance, 0.0f);
    EXPECT_EQ(read.pushTime, 1.0f);
    auto freeze = createEffect(match().context, 503, Variant::Basic);
    freeze->duration = 3;
    freeze->load(path, match().context.resources, EffectVisual::Keep);
    EXPECT_EQ(dynamic_cast<const EffectFreeze&>(*freeze).freezeDuration, 3.0);
    const std::string text = log.text();
    EXPECT_NE(text.find("\"baseDistance\" of \"push\" refused"), std::string::npos) << text;
    EXPECT_NE(text.find("\"extendedDistance\" of \"push\" refused"), std::string::npos) << text;
    EXPECT_NE(text.find("\"delay\" of \"push\" refused"), std::string::npos) << text;
    EXPECT_NE(text.find("freeze \"duration\" refused"), std::string::npos) << text;
}

// Push 613 (base 1, extended 2, half a second), cast by side 1 with the towers at -9 and 9.
TEST_F(MovementEffectsTest, APushThrowsEnemiesBackByHowCloseTheyStandToTheCastersTower) {
    struct Case {
        const char* name;
        int side;
        float x;
        std::function<void(Elemental&)> prepare;
        float moved;
    };
    const std::vector<Case> cases = {
        {"at side 1's tower", 2, -9, nullptr, 3},
        {"at side 2's tower", 2, 9, nullptr, 1},
        {"half-way", 2, 0, nullptr, 1.5f},
        {"a quarter of the way", 2, -4.5f, nullptr, 0.75f * 2 * 0.75f + 1},
        {"special", 2, -3, [](Elemental& u) { u.special = true; }, 0},
        {"flag carrier", 2, -7,
         [&](Elemental& u) {
             auto carrier = std::make_unique<tq::test::RecordingEffect>(match().context, 9907, "flag", log);
             carrier->duration = -1;
             match().world().addEffect(std::move(carrier))->cast(&side(2), nullptr, nullptr, &u);
             ASSERT_EQ(u.countEffectsWithKey(9907), 1);
         },
         0},
        {"grounded", 2, 4.5f, [](Elemental& u) { u.setState(ElementalState::Grounded); }, 0},
        {"landing", 2, 6, [](Elemental& u) { u.setState(ElementalState::Landing); }, 0},
        {"own", 1, -6, nullptr, 0},
    };
    std::vector<Elemental*> units;
    for (const Case& c : cases) {
        units.push_back(&spawning(c.side, c.x));
        // Standing still once its spawn or landing has ended, only a push moves it.
        units.back()->modifyMovement(0, 0);
        if (c.prepare)
            c.prepare(*units.back());
    }
    const double cast = now();
    spawn<EffectPush>(613).cast(&side(1), nullptr, nullptr, nullptr);
    waitUntil(cast + 0.55);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_NEAR(units[i]->transform.position.x, cases[i].x + cases[i].moved, 1e-4f) << cases[i].name;
}

TEST_F(MovementEffectsTest, APushedCaptureIsLostAndSideTwoCastsTowardsSideOne) {
    Elemental& capturing = standing(2, 1.0f);
    ASSERT_TRUE(capturing.startCapture(&checkpoint(1)));
    ASSERT_EQ(capturing.state, ElementalState::Capturing);
    Elemental& target = spawning(1, 9);
    const float x = target.transform.position.x;
    const double cast = now();
    spawn<EffectPush>(613).cast(&side(1), nullptr, nullptr, nullptr);
    EXPECT_EQ(capturing.state, ElementalState::Moving);
    EXPECT_FALSE(capturing.visitedCheckpoints.contains(&checkpoint(1)));
    EXPECT_EQ(lane(1).captureValue, 0.0f);
    // Side 2's push throws side 1's units towards side 1's end: at side 2's tower by 3.
    spawn<EffectPush>(613).cast(&side(2), nullptr, nullptr, nullptr);
    waitUntil(cast + 0.55);
    EXPECT_NEAR(target.transform.position.x, x - 3, 1e-4f);
    // The capturing unit stood 10 of 18 from side 1's tower: pushed 1 + 2 (8/18)^2 back, while,
    // its capture broken, it walks on towards side 1 at speed 1.
    const float closeness = 8.0f / 18.0f;
    EXPECT_NEAR(capturing.transform.position.x, 1.0f + 1 + 2 * closeness * closeness - 0.55f, 1e-3f);
}

// Gust 709 of side 1 on the middle lane [-3, 3]: enemies within 2 of x = 0 go back by half their
// speed, side 1's units forward by a quarter, each push half a second.
TEST_F(MovementEffectsTest, AGustKeepsBlowingWhileItsLaneIsOwned) {
    giveSkillBar(1, std::make_unique<tq::test::RecordingSkillBar>(0, 1, log));
    lane(1).setOwner(&side(1), OwnerReset::Reset);
    Elemental& near = standing(2, 0.9f);
    Elemental& fast = standing(2, 0.6f);
    fast.modifyMovement(1, 1);
    Elemental& far = standing(2, 2.5f);
    Elemental& own = standing(1, -2.5f);
    auto& gust = spawn<EffectGust>(709);
    tq::test::giveVisual(gust, log);
    gust.cast(&side(1), nullptr, &lane(1), nullptr);
    EXPECT_EQ(log, (HookLog{"buffs1 add 709", "fx cast"}));
    const double cast = now();
    // Each push starts in the frame the one before ends: the own unit never stands.
    int restingFrames = 0;
    while (now() < cast + 2.5 - 1e-9) {
        harness.frame();
        restingFrames += inMotion(own) ? 0 : 1;
    }
    EXPECT_EQ(restingFrames, 0);

    // Lost, the lane gets no pushes once the running ones have ended; owned again, they resume.
    lane(1).setOwner(nullptr, OwnerReset::Keep);
    frames(40);
    const float held = own.transform.position.x;
    // 0.9 by three pushes of 0.5 to 2.4, 0.6 by two of 1 to 2.6; each then stands 2 or more from
    // the middle. The one at 2.5 stood there from the start.
    EXPECT_NEAR(near.transform.position.x, 2.4f, 1e-4f);
    EXPECT_NEAR(fast.transform.position.x, 2.6f, 1e-4f);
    EXPECT_EQ(far.transform.position.x, 2.5f);
    const float ownPushes = (held + 2.5f) / 0.25f;
    EXPECT_NEAR(ownPushes, std::round(ownPushes), 1e-3f);
    EXPECT_GE(ownPushes, 4.0f);
    EXPECT_EQ(std::count(log.begin(), log.end(), "fx gust"), 5 + std::lround(ownPushes));
    frames(40);
    EXPECT_EQ(own.transform.position.x, held);
    lane(1).setOwner(&side(1), OwnerReset::Reset);
    frames(40);
    EXPECT_GT(own.transform.position.x, held);

    log.clear();
    gust.endTime = now();
    harness.frame();
    EXPECT_NE(std::find(log.begin(), log.end(), "buffs1 remove 709"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "fx end"), log.end());
}

TEST_F(MovementEffectsTest, GravityBringsTheOpponentsFliersDown) {
    Elemental& flier = standing(2, 5, 101);
    Elemental& ownFlier = standing(1, -5, 101);
    Elemental& walker = standing(2, 7);
    const float rail = match().context.settings.aerialRail;
    ASSERT_EQ(flier.transform.position.y, rail);
    const double cast = now();
    spawn<EffectGravity>(809).cast(&side(1), nullptr, nullptr, nullptr);
    waitUntil(cast + 0.5);
    EXPECT_GT(flier.transform.position.y, 0.0f);
    EXPECT_LT(flier.transform.position.y, rail);
    waitUntil(cast + 1.05);
    EXPECT_EQ(flier.transform.position.y, 0.0f);
    EXPECT_EQ(flier.transform.position.x, 5.0f);
    std::vector<uint64_t> holding;
    for (const BoardLane& each : match().board.lanes) {
        if (each.holds(&flier))
            holding.push_back(each.index);
    }
    EXPECT_EQ(holding, std::vector<uint64_t>{2});
    EXPECT_EQ(ownFlier.transform.position.y, rail);
    EXPECT_EQ(walker.transform.position.y, 0.0f);
    EXPECT_FALSE(inMotion(walker));
}

TEST_F(MovementEffectsTest, AnInstantFreezeHoldsTheUnitWeakAndHarmlessUntilItThaws) {
    Elemental& unit = standing(2, 5);
    auto& freeze = spawn<EffectFreeze>(503);
    const double cast = now();
    freeze.cast(&side(1), nullptr, nullptr, &unit);
    EXPECT_EQ(unit.state, ElementalState::Frozen);
    EXPECT_EQ(unit.weak, 1);
    EXPECT_FALSE(unit.kill);
    EXPECT_DOUBLE_EQ(unit.stateTimer, cast + 2);
    EXPECT_EQ(freeze.frozenIds, std::set<uint64_t>{unit.runningId});
    EXPECT_EQ(freeze.units(), std::vector<Elemental*>{&unit});
    waitUntil(cast + 2.001);
    EXPECT_EQ(unit.state, ElementalState::Moving);
    EXPECT_EQ(unit.weak, 0);
    EXPECT_TRUE(unit.kill);
    EXPECT_TRUE(unit.effects().empty());
    harness.frame();
    EXPECT_TRUE(freezesOfKey(503).empty());
}

TEST_F(MovementEffectsTest, AUnitLetGoWhileFrozenThawsAtOnce) {
    Elemental& unit = standing(2, 5);
    auto& freeze = spawn<EffectFreeze>(503);
    freeze.cast(&side(1), nullptr, nullptr, &unit);
    ASSERT_EQ(unit.state, ElementalState::Frozen);
    unit.removeEffectsWithKey(503);
    EXPECT_EQ(unit.state, ElementalState::Moving);
    EXPECT_EQ(unit.weak, 0);
    EXPECT_TRUE(unit.kill);
    EXPECT_TRUE(freeze.units().empty());
}

// A freeze cast on nothing takes the sides its flags name; their units thaw by their own timers.
TEST_F(MovementEffectsTest, AFreezeOnNothingFreezesTheNamedSides) {
    Elemental& enemy = standing(2, 5);
    Elemental& own = standing(1, -5);
    auto& freeze = spawn<EffectFreeze>(503);
    freeze.cast(&side(1), nullptr, nullptr, nullptr);
    EXPECT_EQ(enemy.state, ElementalState::Frozen);
    EXPECT_EQ(own.state, ElementalState::Moving);
    EXPECT_TRUE(freeze.units().empty());
    EXPECT_TRUE(freeze.players().empty());
    EXPECT_EQ(freeze.frozenIds, std::set<uint64_t>{enemy.runningId});
    frames(130);
    EXPECT_EQ(enemy.state, ElementalState::Moving);
}

// Enchant 806 (1.5 s, prefreeze) of side 1 on the middle lane, which side 1 holds.
TEST_F(MovementEffectsTest, APrefreezeEnchantFreezesACapturingUnitOnce) {
    giveSkillBar(1, std::make_unique<tq::test::RecordingSkillBar>(0, 1, log));
    lane(1).setOwner(&side(1), OwnerReset::Reset);
    auto& enchant = spawn<EffectFreeze>(806);
    enchant.cast(&side(1), nullptr, &lane(1), nullptr);
    EXPECT_EQ(log, HookLog{"buffs1 add 806"});
    Elemental& unit = standing(2, 1.0f);
    ASSERT_TRUE(unit.startCapture(&checkpoint(1)));
    EXPECT_EQ(unit.state, ElementalState::Frozen);
    const std::vector<EffectFreeze*> instants = freezesOfKey(806);
    ASSERT_EQ(instants.size(), 2u);
    const EffectFreeze& instant = *instants[1];
    EXPECT_EQ(instant.kind, EffectSlotKind::Instant);
    EXPECT_EQ(instant.duration, 1.5);
    EXPECT_EQ(instant.freezeDuration, 1.5);
    EXPECT_EQ(instant.owner, &side(1));
    EXPECT_EQ(instant.units(), std::vector<Elemental*>{&unit});
    EXPECT_EQ(enchant.frozenIds, std::set<uint64_t>{unit.runningId});
    frames(95);
    ASSERT_EQ(unit.state, ElementalState::Moving);
    // Its second capture start: recorded, it is left alone.
    unit.hold(true);
    ASSERT_TRUE(unit.startCapture(&checkpoint(1)));
    EXPECT_EQ(unit.state, ElementalState::Capturing);
    EXPECT_EQ(freezesOfKey(806).size(), 1u);

    // The lane's loss takes the icon off; its owner's return puts it back.
    log.clear();
    lane(1).setOwner(nullptr, OwnerReset::Keep);
    lane(1).setOwner(&side(1), OwnerReset::Reset);
    EXPECT_EQ(log, (HookLog{"buffs1 remove 806", "buffs1 add 806"}));
}

TEST_F(MovementEffectsTest, AFreezeEnchantWithoutPrefreezeFreezesAtTheCapturesEnd) {
    lane(1).setOwner(&side(1), OwnerReset::Reset);
    auto& enchant = spawn<EffectFreeze>(806);
    enchant.prefreeze = false;
    enchant.cast(&side(1), nullptr, &lane(1), nullptr);
    Elemental& unit = standing(2, 1.0f);
    ASSERT_TRUE(unit.startCapture(&checkpoint(1)));
    EXPECT_EQ(unit.state, ElementalState::Capturing);
    EXPECT_EQ(freezesOfKey(806).size(), 1u);
    waitUntil(unit.captureEnd + 0.001);
    EXPECT_EQ(unit.state, ElementalState::Frozen);
    EXPECT_EQ(freezesOfKey(806).size(), 2u);
    EXPECT_TRUE(unit.visitedCheckpoints.contains(&checkpoint(1)));
}

// A freeze that would last no time would leave its unit frozen for good: nobody is frozen and
// nothing recorded.
TEST_F(MovementEffectsTest, AFreezeOfNoTimeFreezesNobody) {
    {
        // A "freeze" element without "duration": an instant of 0 s.
        EffectFreeze& freeze = freezeFromFile(503, R"(<duration>2</duration><slot instant="1"/>
            <target friendly="0" enemy="1"/><freeze/>)");
        EXPECT_EQ(freeze.freezeDuration, 0.0);
        Elemental& unit = standing(2, 5);
        freeze.cast(&side(1), nullptr, nullptr, &unit);
        EXPECT_EQ(unit.state, ElementalState::Moving);
        EXPECT_TRUE(freeze.frozenIds.empty());
        harness.frame();
        EXPECT_TRUE(freeze.units().empty());
        // Cast on nothing, it takes nobody of the side either.
        freeze.cast(&side(1), nullptr, nullptr, nullptr);
        EXPECT_EQ(unit.state, ElementalState::Moving);
    }
    {
        // Not an instant, cast on a player: nobody of the player's units.
        EffectFreeze& freeze = freezeFromFile(503, R"(<duration>2</duration>
            <target friendly="0" enemy="1"/><freeze/>)");
        Elemental& unit = standing(2, 6);
        freeze.cast(&side(1), &side(2), nullptr, nullptr);
        ASSERT_EQ(freeze.players(), std::vector<GamePlayer*>{&side(2)});
        EXPECT_EQ(unit.state, ElementalState::Moving);
        EXPECT_TRUE(freeze.frozenIds.empty());
    }
    {
        // An endless enchant without "freeze": its instants would inherit -1 s.
        lane(1).setOwner(&side(1), OwnerReset::Reset);
        EffectFreeze& enchant = freezeFromFile(806, R"(<duration>-1</duration><slot enchant="1"/>
            <target friendly="0" enemy="1"/>)");
        EXPECT_EQ(enchant.freezeDuration, -1.0);
        enchant.cast(&side(1), nullptr, &lane(1), nullptr);
        Elemental& unit = standing(2, 1.0f);
        ASSERT_TRUE(unit.startCapture(&checkpoint(1)));
        waitUntil(unit.captureEnd + 0.001);
        EXPECT_EQ(unit.state, ElementalState::Moving);
        EXPECT_EQ(freezesOfKey(806).size(), 1u);
        EXPECT_TRUE(enchant.frozenIds.empty());
    }
}

TEST_F(MovementEffectsTest, ASnowballsFreezeTakesOnlyAFreezableUnit) {
    Elemental& target = standing(2, 5);
    Elemental& bystander = standing(2, 7);
    EffectFreeze* freeze = EffectFreeze::freezeUnit(&side(1), &target, 1.25);
    ASSERT_NE(freeze, nullptr);
    EXPECT_EQ(freeze->key(), 9901);
    EXPECT_EQ(freeze->duration, 1.25);
    EXPECT_EQ(freeze->freezeDuration, 1.25);
    EXPECT_EQ(freeze->owner, &side(1));
    EXPECT_EQ(freeze->units(), std::vector<Elemental*>{&target});
    EXPECT_EQ(target.state, ElementalState::Frozen);
    {
        // A frozen unit.
        EXPECT_EQ(EffectFreeze::freezeUnit(&side(1), &target, 1.25), nullptr);
    }
    {
        // A snowball: refused by the freeze's filter, and nobody else is taken instead.
        Elemental& snowball = standing(2, 3);
        snowball.category = 6;
        snowball.index = 2;
        EXPECT_EQ(EffectFreeze::freezeUnit(&side(1), &snowball, 1.25), nullptr);
        EXPECT_EQ(snowball.state, ElementalState::Moving);
        EXPECT_EQ(bystander.state, ElementalState::Moving);
    }
    {
        // No time, no player, a unit out of hit points.
        EXPECT_EQ(EffectFreeze::freezeUnit(&side(1), &bystander, 0), nullptr);
        EXPECT_EQ(EffectFreeze::freezeUnit(&side(1), &bystander, -1), nullptr);
        EXPECT_EQ(EffectFreeze::freezeUnit(nullptr, &bystander, 1), nullptr);
        bystander.hitPoints = 0;
        EXPECT_EQ(EffectFreeze::freezeUnit(&side(1), &bystander, 1), nullptr);
        EXPECT_EQ(bystander.state, ElementalState::Moving);
    }
    // The refused effects are attached to nothing and leave with the next clean-up.
    harness.frame();
    EXPECT_EQ(freezesOfKey(9901), std::vector<EffectFreeze*>{freeze});
}

} // namespace

namespace {

// An effect of the script: at a frame, a side casts a key on a lane, on the first unit of a side,
// or on nothing.
struct ScriptedEffect {
    int frame = 0;
    int side = 1;
    SkillKey key = 0;
    int lane = -1;
    int unitOf = 0;
};

// What a seeded match with movers came to: its frames, where each unit ended and in which state,
// and whether the match's generator was drawn from after the begin.
struct MoverRun {
    tq::test::HarnessReport report;
    std::vector<std::pair<float, int>> units;
    bool drew = false;

    bool operator==(const MoverRun&) const = default;
};

class MoverDeterminismTest : public tq::test::HarnessFixture {
protected:
    // Units of both sides walking the board and, over 15 s, a push, a gust, a freeze, a freeze
    // enchant, an immunity and a ghost, on a match of the seed.
    MoverRun play(uint32_t seed) {
        std::vector<tq::test::ScriptedCast> units;
        for (int i = 0; i < 12; ++i)
            units.push_back({.frame = 50 * i, .side = 1 + i % 2, .key = 101 + i % 4});
        const std::vector<ScriptedEffect> effects = {
            {.frame = 0, .side = 2, .key = 806, .lane = 1},   {.frame = 30, .side = 1, .key = 709, .lane = 0},
            {.frame = 200, .side = 2, .key = 807, .unitOf = 2}, {.frame = 250, .side = 1, .key = 910, .unitOf = 1},
            {.frame = 300, .side = 1, .key = 503, .unitOf = 2}, {.frame = 400, .side = 1, .key = 613}};
        tq::test::MatchHarness match;
        EXPECT_TRUE(match.load(profile, seed));
        EXPECT_TRUE(match.begin());
        MatchContext& context = match.context();
        context.board.lanes[1].setOwner(context.player(2), OwnerReset::Reset);
        const tq::Random begun = context.random;
        MoverRun run;
        for (int frame = 0; frame < 900; ++frame) {
            for (const ScriptedEffect& entry : effects) {
                if (entry.frame == frame)
                    castScripted(match, entry);
            }
            const tq::test::HarnessReport step = match.run(1, units);
            run.report.frames.insert(run.report.frames.end(), step.frames.begin(), step.frames.end());
        }
        for (int side = 1; side <= 2; ++side) {
            for (const auto& unit : context.player(side)->units())
                run.units.emplace_back(unit->transform.position.x, static_cast<int>(unit->state));
        }
        tq::Random untouched = begun;
        run.drew = untouched.u32() != context.random.u32();
        return run;
    }

    static void castScripted(tq::test::MatchHarness& match, const ScriptedEffect& entry) {
        MatchContext& context = match.context();
        Effect* effect = match.match().world().spawnEffect(entry.key, Variant::Basic);
        ASSERT_NE(effect, nullptr);
        BoardLane* lane = entry.lane >= 0 ? &context.board.lanes[static_cast<size_t>(entry.lane)] : nullptr;
        GamePlayer* holder = entry.unitOf != 0 ? context.player(entry.unitOf) : nullptr;
        Elemental* unit = holder && !holder->units().empty() ? holder->units().front().get() : nullptr;
        effect->cast(context.player(entry.side), nullptr, lane, unit);
    }

    std::string profile = profileFile(matchBody());
};

TEST_F(MoverDeterminismTest, TheSameSeedPlaysTheSameTwiceAndDrawsNothing) {
    const MoverRun first = play(11);
    const MoverRun second = play(11);
    EXPECT_EQ(first, second);
    EXPECT_FALSE(first.drew);
    EXPECT_FALSE(first.units.empty());
    const auto most = std::max_element(first.report.frames.begin(), first.report.frames.end(),
                                       [](const auto& a, const auto& b) { return a.effects < b.effects; });
    EXPECT_GE(most->effects, 3u);
}

} // namespace
