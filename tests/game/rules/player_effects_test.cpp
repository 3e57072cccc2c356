/*
 * Tests effects that act on a whole side: income and cooldown changes, tower hit points, the
 * potion's refill, the time effect with its two child effects, and the hack on skills and new
 * units. Most tests snapshot a side's numbers, cast an effect, run frames and require the same
 * numbers back, bit for bit, once it has ended. Order matters: snapshots come after the lanes are
 * set up and before the cast. The last fixture plays a long seeded scenario twice, comparing the
 * two runs and checking that no change is left behind.
 */
#include "game/rules/player_effects.h"

#include "engine/core/random.h"
#include "game/rules/board.h"
#include "game/rules/cooldown.h"
#include "game/rules/tower.h"
#include "game/rules/unit_stat_effects.h"
#include "tests/game/rules/effect_recorders.h"
#include "tests/game/rules/played_effects_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using tq::test::HookLog;

// A side's income rates and cooldown modifier, compared exactly.
struct SideNumbers {
    // Three slots per element, in the order add, mult, value: element 1 fills indices 3, 4 and 5.
    std::array<float, 12> rates{};
    std::array<double, 3> modifier{};

    // Exact float equality is the point here. Undoing a factor by dividing could leave a rounding
    // residue, and a tolerance would hide it.
    bool operator==(const SideNumbers&) const = default;
};

SideNumbers numbersOf(const GamePlayer& side) {
    SideNumbers numbers;
    for (size_t e = 0; e < 4; ++e) {
        numbers.rates[e * 3] = side.resources[e].add;
        numbers.rates[e * 3 + 1] = side.resources[e].mult;
        numbers.rates[e * 3 + 2] = side.resources[e].value;
    }
    // The modifier's base is not part of the snapshot, so a test that changes the base has to save
    // and restore it itself. The value still depends on that base.
    numbers.modifier = {side.cooldownModifier.add, side.cooldownModifier.mult, side.cooldownModifier.value};
    return numbers;
}

// Runs each test in a started match with two sides, adding short ways to reach towers and a small
// known skill bar.
class PlayerEffectsTest : public tq::test::PlayedEffectsFixture {
protected:
    Tower& towerOf(int number) { return *side(number).tower; }

    // Side 1's bar: a skill of key 101 costing 50 water with three charges, then the potion skill.
    void barWithPotionSkill() {
        // Clearing first makes the slots predictable: 101 lands in slot 0 and 407 in slot 1, with
        // fresh charge and cooldown each time this is called.
        side(1).skills.clear();
        for (SkillKey key : {101, 407}) {
            auto skill = std::make_unique<tq::test::RecordingSkill>(context(), key, log);
            skill->cost = 50;
            skill->maxCharge = 3;
            skill->makeReady(side(1));
            side(1).skills.push_back(std::move(skill));
        }
    }
    // The reference lasts only until the bar is rebuilt, since barWithPotionSkill destroys the old
    // skills.
    Skill& skill(size_t slot) { return *side(1).skills[slot]; }
};

TEST_F(PlayerEffectsTest, DefinitionsLoad) {
    {
        auto& campfire = loaded<EffectResourceMod>(210);
        EXPECT_EQ(campfire.kind, EffectSlotKind::Buff);
        EXPECT_EQ(campfire.air, 0.5f);
        EXPECT_EQ(campfire.cooldownMult, 0.8);
        // The amounts set the element filter.
        EXPECT_TRUE(campfire.targets.air && !campfire.targets.water && !campfire.targets.earth);
    }
    {
        auto& spring = loaded<EffectResourceMod>(202);
        EXPECT_EQ(spring.water, 1.0f);
        EXPECT_EQ(spring.towerHp, 2);
        EXPECT_TRUE(spring.towerHpOnFinish && spring.towerHpCap && !spring.modMultiplier);
    }
    EXPECT_FALSE(loaded<EffectResourceMod>(705).towerHpOnFinish);
    {
        auto& drain = loaded<EffectResourceMod>(9909);
        EXPECT_TRUE(drain.modMultiplier);
        EXPECT_EQ(drain.earth, 0.5f);
        EXPECT_EQ(drain.duration, -1);
    }
    EXPECT_EQ(loaded<EffectPotion>(407).potion, 100.0f);
    EXPECT_EQ(loaded<EffectTime>(507).duration, 8);
    {
        auto& hack = loaded<EffectHack>(99999);
        EXPECT_EQ(hack.costAdd, 2.0f);
        EXPECT_EQ(hack.costMult, 0.5f);
        EXPECT_EQ(hack.cooldownMult, 0.8f);
        EXPECT_EQ(hack.speedMult, 1.2f);
        EXPECT_EQ(hack.duration, -1);
    }
    const std::pair<SkillKey, EffectTargetKind> skills[] = {
        {210, EffectTargetKind::Tile}, {407, EffectTargetKind::Player}, {507, EffectTargetKind::Player}};
    // The slot rises with the table: 210 goes to slot 6, 407 to 7 and 507 to 8, which the checks
    // after the loop rely on. A key splits by hundreds, so 407 is set as 4 and 7.
    int slot = 6;
    for (const auto& [key, target] : skills) {
        side(1).setSkill(key / 100, key % 100, Variant::Basic, 0, slot);
        ASSERT_NE(side(1).skills[static_cast<size_t>(slot)], nullptr) << key;
        EXPECT_EQ(side(1).skills[static_cast<size_t>(slot)]->targetKind, target) << key;
        ++slot;
    }
    EXPECT_EQ(side(1).skills[7]->cost, 30);
    EXPECT_TRUE(side(1).skills[7]->playersFriendly);
    EXPECT_TRUE(side(1).skills[8]->playersEnemy);
}

// The tower's amount is taken back by its negation, which the lowest int has not.
TEST_F(PlayerEffectsTest, NumbersThatAreNotFiniteKeepTheirDefaults) {
    // One definition feeds four effect types, each checked on the fields it reads. The 1e300 is
    // finite as a double but far above the largest float, about 3.4e38, so it must be refused like
    // an infinity.
    const std::string path = files.write(
        "effect.xml", R"(<effect rid="EFFE"><properties>
            <speedMod add="nan" mult="inf"/><captureMod><strength mult="-inf"/><time add="1e300"/></captureMod>
            <cooldownSkillMod base="nan" uniqueBuffFactor="inf"/>
            <resourceMod air="nan" water="inf" uniqueBuffFactor="nan" towerhp="-2147483648"/>
            <cooldownMod add="inf" mult="nan"/>
            <costSkillMod add="nan" mult="inf"/><potion>inf</potion></properties></effect>)");
    EffectStatsMod stats(match().context, 2, 4, Variant::Basic);
    EffectResourceMod resources(match().context, 2, 10, Variant::Basic);
    EffectHack hack(match().context, 999, 99, Variant::Basic);
    EffectPotion potion(match().context, 4, 7, Variant::Basic);
    // These effects live on the stack and are only loaded, never cast or added to the match, so
    // just the reading of the definition is tested.
    for (Effect* effect : std::initializer_list<Effect*>{&stats, &resources, &hack, &potion})
        effect->load(path, &harness.resources, EffectVisual::Forget);
    // Refused amounts fall back to the neutral value, 0 for something added and 1 for a factor.
    // The buff factors and the potion have defaults of their own, 0.5 and 100.
    EXPECT_EQ(stats.speedAdd, 0.0f);
    EXPECT_EQ(stats.speedMult, 1.0f);
    EXPECT_EQ(stats.strengthMult, 1.0f);
    EXPECT_EQ(stats.timeAdd, 0.0f);
    EXPECT_EQ(stats.cooldownBase, 0.0);
    EXPECT_EQ(stats.uniqueBuffFactor, 0.5);
    EXPECT_EQ(resources.air, 0.0f);
    EXPECT_EQ(resources.water, 0.0f);
    EXPECT_EQ(resources.uniqueBuffFactor, 0.5f);
    EXPECT_EQ(resources.cooldownAdd, 0.0);
    EXPECT_EQ(resources.cooldownMult, 1.0);
    EXPECT_EQ(resources.towerHp, 0);
    EXPECT_EQ(hack.costAdd, 0.0f);
    EXPECT_EQ(hack.costMult, 1.0f);
    EXPECT_EQ(potion.potion, 100.0f);
}

TEST_F(PlayerEffectsTest, ALaneBuffAddsAStepPerDistinctBuffAndTakesExactlyThatOff) {
    holdEveryLaneWithBuffsFrom(1);
    // Taken after the lanes are held, so whatever holding them does to the side is already in the
    // numbers to return to.
    const SideNumbers before = numbersOf(side(1));
    const float air = side(1).incomeRates()[0];
    auto& campfire = loaded<EffectResourceMod>(210);
    campfire.cast(&side(1), nullptr, &lane(0), nullptr);
    ASSERT_EQ(match().board.uniqueLaneBuffs[0], 3);
    // 0.5 x (2 x 0.5 + 1) above the rate it had.
    EXPECT_EQ(side(1).incomeRates()[0], air + 1.0f);
    // Three distinct buffs on the lanes count as two steps, because the first buff adds no step.
    EXPECT_EQ(campfire.appliedStep, 2);
    EXPECT_DOUBLE_EQ(side(1).cooldownModifier.mult, 0.8);
    // A buff fewer: one step fewer at the next tick.
    lane(2).laneBuff->expire();
    // The step is worked out again on a tick, not when the other buff expires, so one frame must
    // run. With one step left the sum is 0.5 x (1 x 0.5 + 1) = 0.75.
    frames(1);
    EXPECT_EQ(side(1).incomeRates()[0], air + 0.75f);
    untilEnded(campfire);
    EXPECT_FALSE(campfire.isAttached());
    EXPECT_EQ(numbersOf(side(1)), before);
}

TEST_F(PlayerEffectsTest, ALostLaneGivesTheChangeBackOnce) {
    lane(1).setOwner(&side(1), OwnerReset::Reset);
    const SideNumbers before = numbersOf(side(1));
    const int32_t hp = towerOf(1).hitpoints;
    auto& buff = bare<EffectResourceMod>(210, EffectSlotKind::Buff, 5);
    buff.air = 2;
    buff.cooldownMult = 0.5;
    buff.towerHp = 2;
    buff.towerHpOnFinish = false;
    buff.cast(&side(1), nullptr, &lane(1), nullptr);
    EXPECT_EQ(towerOf(1).hitpoints, hp + 2);
    EXPECT_NE(numbersOf(side(1)), before);
    // No frame runs between the hand-over and the checks, so the change has to be taken back
    // inside setOwner itself.
    lane(1).setOwner(nullptr, OwnerReset::Reset);
    EXPECT_EQ(numbersOf(side(1)), before);
    EXPECT_EQ(towerOf(1).hitpoints, hp);
    // The buff is still to reach its own end after the lane is lost. Giving back a second time
    // there would leave the tower at hp - 2 and the rates below their start.
    untilEnded(buff);
    EXPECT_FALSE(buff.isAttached());
    EXPECT_EQ(numbersOf(side(1)), before);
    EXPECT_EQ(towerOf(1).hitpoints, hp);
    // An enchant on the lane nobody holds now is cancelled at its end: given back all the same.
    auto& enchant = bare<EffectResourceMod>(210, EffectSlotKind::Enchant, 5);
    enchant.air = 2;
    enchant.cast(&side(1), nullptr, &lane(1), nullptr);
    // Unlike the buff, the enchant does change the numbers of its caster though nobody holds the
    // lane, and keeps doing so until its end.
    EXPECT_NE(numbersOf(side(1)), before);
    untilEnded(enchant);
    EXPECT_EQ(numbersOf(side(1)), before);
}

TEST_F(PlayerEffectsTest, TowerHitPointsAtTheStartOrAtAFullEnd) {
    struct Case {
        const char* name;
        SkillKey key;
        // Ended by its time, else by an early expiry (as the match reset does).
        bool runsOut;
        int32_t atStart;
        int32_t atEnd;
    };
    // From 3 of 5 hit points: capped at 5 at the end; unclamped at the start.
    const Case cases[] = {
        {"on finish, run out", 202, true, 3, 5},
        {"on finish, ended early", 202, false, 3, 3},
        {"at the start, run out", 705, true, 5, 3},
        {"at the start, ended early", 705, false, 5, 3},
    };
    // Every pass restores the tower and ends its effect, so the cases do not build on each other.
    for (const Case& c : cases) {
        towerOf(1).setHitpoints(5);
        // A negative amount takes hit points away: 5 - 2 leaves 3, with room for exactly the 2
        // points an effect adds.
        towerOf(1).applyDamage(-2, HitpointBounds::Clamped, HitLayer::Still);
        auto& effect = loaded<EffectResourceMod>(c.key);
        effect.cast(&side(1), &side(1), nullptr, nullptr);
        EXPECT_EQ(towerOf(1).hitpoints, c.atStart) << c.name;
        if (c.runsOut) {
            untilEnded(effect);
        } else {
            // Lets the effect run for a while first, so the early expiry hits one already under
            // way and not one just cast.
            frames(60);
            effect.expire();
        }
        EXPECT_FALSE(effect.isAttached()) << c.name;
        EXPECT_EQ(towerOf(1).hitpoints, c.atEnd) << c.name;
    }
    // On finish, on a lane lost before its end time: nothing at the hand-over, nor at the end.
    lane(1).setOwner(&side(1), OwnerReset::Reset);
    towerOf(1).setHitpoints(5);
    towerOf(1).applyDamage(-2, HitpointBounds::Clamped, HitLayer::Still);
    auto& spring = bare<EffectResourceMod>(202, EffectSlotKind::Buff, 2);
    spring.towerHp = 2;
    spring.cast(&side(1), nullptr, &lane(1), nullptr);
    lane(1).setOwner(nullptr, OwnerReset::Reset);
    untilEnded(spring);
    EXPECT_EQ(towerOf(1).hitpoints, 3);
    // Unclamped from full: 7 of 5.
    towerOf(1).setHitpoints(5);
    auto& bulwark = loaded<EffectResourceMod>(705);
    bulwark.cast(&side(1), &side(1), nullptr, nullptr);
    EXPECT_EQ(towerOf(1).hitpoints, 7);
    // An early expiry takes back the 2 that were added, 7 - 2 = 5, without first cutting the
    // surplus down to the tower's maximum.
    bulwark.expire();
    EXPECT_EQ(towerOf(1).hitpoints, 5);
}

TEST_F(PlayerEffectsTest, FactorsOfZeroComeBack) {
    const SideNumbers before = numbersOf(side(1));
    // Kept apart because numbersOf leaves the base out, and the base is changed further down while
    // the effect runs.
    const double base = side(1).cooldownModifier.base;
    const ElementAmounts rates = side(1).incomeRates();
    auto& effect = bare<EffectResourceMod>(9909, EffectSlotKind::None, -1);
    // With this flag the amounts multiply the rates instead of adding to them. Elements given no
    // amount keep their rate and are not multiplied by 0.
    effect.modMultiplier = true;
    effect.air = 1.5f;
    effect.cooldownMult = 0;
    effect.cast(&side(1), &side(1), nullptr, nullptr);
    EXPECT_EQ(side(1).incomeRates(), (ElementAmounts{rates[0] * 1.5f, rates[1], rates[2], rates[3]}));
    // A new base during the effect must still give 0. Once the value is 0 it cannot be divided
    // back, so the end has to work it out from the base and the changes that remain.
    side(1).cooldownModifier.setBase(8);
    EXPECT_EQ(side(1).cooldownModifier.value, 0);
    effect.expire();
    // Restored before the comparison, since the modifier's value is derived from the base and
    // would differ with 8 in place.
    side(1).cooldownModifier.setBase(base);
    EXPECT_EQ(numbersOf(side(1)), before);
}

TEST_F(PlayerEffectsTest, APotionRefillsTheNextOtherSkill) {
    for (bool withBar : {false, true}) {
        SCOPED_TRACE(withBar ? "with a skill bar" : "without a skill bar");
        if (withBar)
            giveSkillBar(1, std::make_unique<tq::test::RecordingSkillBar>(2, 1, log));
        // Rebuilt on each pass, so the charge and cooldown left by the previous pass cannot reach
        // this one.
        barWithPotionSkill();
        auto& first = loaded<EffectPotion>(407);
        first.cast(&side(1), &side(1), nullptr, nullptr);
        // A second one ends at its next update.
        auto& second = loaded<EffectPotion>(407);
        second.cast(&side(1), &side(1), nullptr, nullptr);
        // One potion at a time: the first stays in force and the second ends at this frame without
        // having refilled anything.
        frames(1);
        EXPECT_TRUE(first.isAttached());
        EXPECT_FALSE(second.isAttached());
        // The potion skill itself leaves it.
        ASSERT_EQ(side(1).castSkill(1, nullptr, nullptr, nullptr, CastForce::Forced), CastResult::Cast);
        frames(1);
        EXPECT_TRUE(first.isAttached());
        // The next other cast: charge 100 / 50 and the cooldown over.
        ASSERT_EQ(side(1).castSkill(0, nullptr, nullptr, nullptr, CastForce::Forced), CastResult::Cast);
        // Read straight after the cast with no frame between: the refill belongs to the cast,
        // while the potion itself only leaves at the next frame. The 2 charges stay under the
        // maximum of 3, so no cap affects the result.
        EXPECT_EQ(skill(0).charge, 2.0f);
        EXPECT_FALSE(skill(0).cooldown->active);
        frames(1);
        EXPECT_FALSE(first.isAttached());
        // Used up: the cast after it gets nothing.
        ASSERT_EQ(side(1).castSkill(0, nullptr, nullptr, nullptr, CastForce::Forced), CastResult::Cast);
        EXPECT_EQ(skill(0).charge, 0.0f);
        EXPECT_TRUE(skill(0).cooldown->active);
    }
    // The log is not cleared between the passes, so this asks only that the potion was added to
    // side 1's buffs at least once.
    EXPECT_NE(std::find(log.begin(), log.end(), "buffs1 add 407"), log.end());
}

TEST_F(PlayerEffectsTest, TimeSlowsTheOpponentAndCutsItsIncome) {
    Elemental& enemy = walking(103, 2, 5);
    // A flier: the two never hurt each other.
    Elemental& own = walking(101, 1, -5);
    const SideNumbers opponent = numbersOf(side(2));
    const SideNumbers caster = numbersOf(side(1));
    auto& time = loaded<EffectTime>(507);
    time.cast(&side(1), &side(2), nullptr, nullptr);
    // The time effect keeps identifiers of its two children, not pointers, and the world turns
    // each into an effect or null.
    Effect* slow = match().world().findEffect(time.slowEffect);
    Effect* drain = match().world().findEffect(time.drainEffect);
    ASSERT_NE(slow, nullptr);
    ASSERT_NE(drain, nullptr);
    EXPECT_EQ(slow->key(), 9908);
    // The owners differ on purpose: the slow belongs to the caster, but a resource effect changes
    // the rates of its owner, so the drain has to belong to the opponent.
    EXPECT_EQ(slow->owner, &side(1));
    EXPECT_EQ(drain->key(), 9909);
    EXPECT_EQ(drain->owner, &side(2));
    EXPECT_EQ(enemy.movement.mult, 0.5f);
    EXPECT_EQ(own.movement.mult, 1.0f);
    EXPECT_EQ(side(2).incomeRates()[1], 5.0f);
    EXPECT_EQ(numbersOf(side(1)), caster);
    // The opponent's new units are slowed too.
    Elemental& later = unitOf(102, 2);
    EXPECT_EQ(later.movement.mult, 0.5f);
    untilEnded(time);
    EXPECT_FALSE(slow->isAttached());
    EXPECT_FALSE(drain->isAttached());
    EXPECT_EQ(enemy.movement.mult, 1.0f);
    EXPECT_EQ(later.movement.mult, 1.0f);
    EXPECT_EQ(numbersOf(side(2)), opponent);
}

TEST_F(PlayerEffectsTest, TimeLeavesAnEffectThatEndedOnItsOwnAlone) {
    Elemental& enemy = walking(103, 2, 5);
    auto& time = loaded<EffectTime>(507);
    time.cast(&side(1), &side(2), nullptr, nullptr);
    match().world().findEffect(time.slowEffect)->expire();
    frames(2);
    // A null here shows that the ended effect is gone from the world while the time effect still
    // holds its identifier.
    EXPECT_EQ(match().world().findEffect(time.slowEffect), nullptr);
    // Newer effects, which may take the ended one's memory.
    std::vector<Effect*> newer;
    for (int i = 0; i < 4; ++i) {
        // The same key as the ended slow, so a time effect that ended its child by key, or by a
        // kept address, would take one of these with it and fail the count of 4.
        auto& slower = bare<EffectStatsMod>(9908, EffectSlotKind::None, -1);
        slower.speedMult = 0.9f;
        slower.cast(&side(1), nullptr, nullptr, &enemy);
        newer.push_back(&slower);
    }
    untilEnded(time);
    EXPECT_FALSE(time.isAttached());
    for (Effect* effect : newer)
        EXPECT_TRUE(effect->isAttached());
    EXPECT_EQ(enemy.countEffectsWithKey(9908), 4);
}

TEST_F(PlayerEffectsTest, AHackChangesTheSidesSkillsAndNewUnits) {
    std::vector<std::pair<float, double>> before;
    for (const auto& each : side(1).skills)
        before.emplace_back(each->cost, each->cooldownTime);
    // As the match start casts a start effect.
    std::unique_ptr<Effect> made = createEffect(context(), 99999, Variant::Basic);
    made->loadForSkill(context().resources, EffectVisual::Keep);
    // The world takes ownership, and the reference stays good while the effect is held there.
    Effect& hack = *match().world().addEffect(std::move(made));
    // The owner is set before setUp and begin, which are called by hand here in place of cast.
    hack.owner = &side(1);
    hack.setUp(&side(1), nullptr, nullptr);
    hack.begin();
    for (size_t slot = 0; slot < before.size(); ++slot) {
        const Skill& each = *side(1).skills[slot];
        // The addition comes before the factor: a cost of 30 becomes (2 + 30) x 0.5 = 16, not 30 x
        // 0.5 + 2 = 17.
        EXPECT_EQ(each.cost, (2 + before[slot].first) * 0.5f) << slot;
        EXPECT_EQ(each.baseCost, each.cost) << slot;
        // The factor is stored as a float, and 0.8f widened to double is about 0.80000001.
        // Comparing with a plain 0.8 would fall outside the few units in the last place this check
        // allows.
        EXPECT_DOUBLE_EQ(each.cooldownTime, before[slot].second * 0.8f) << slot;
    }
    EXPECT_EQ(unitOf(103, 1).movement.value, 1.2f);
    EXPECT_EQ(unitOf(103, 2).movement.value, 1.0f);
    // It lasts the match.
    frames(600);
    EXPECT_TRUE(hack.isAttached());
    EXPECT_EQ(unitOf(104, 1).movement.value, 1.2f);
}

// The hack as the match definition gives it, a start effect of side 1: every start of the match,
// a restart too, applies it once to the definition's numbers.
TEST_F(PlayerEffectsTest, EveryStartAppliesTheHackOnce) {
    // Worked out from the fixture's own match, which has no hack, as cost, base cost and cooldown
    // per slot.
    std::vector<std::array<double, 3>> once;
    for (const auto& each : side(1).skills)
        once.push_back({(2 + each->cost) * 0.5f, (2 + each->cost) * 0.5f, each->cooldownTime * 0.8f});
    std::string players = kTwoPlayers;
    // Replaces the first closing tag, 9 characters long, so the start effect goes to the first
    // player only.
    players.replace(players.find("</player>"), 9, R"(<effect difficulty="0" id="99999"/></player>)");
    tq::test::MatchHarness hacked;
    ASSERT_TRUE(hacked.load(profileFile(matchBody("data/gamemodes/combat.xml", "<board>data/boards/b3.xml</board>",
                                                  "<map>data/maps/combat.xml</map>", players)),
                            5));
    // If a restart kept the changed numbers, the second start would turn a cost of 16 into (2 +
    // 16) x 0.5 = 9.
    for (int start = 1; start <= 4; ++start) {
        ASSERT_TRUE(hacked.begin());
        std::vector<std::array<double, 3>> numbers;
        for (const auto& each : hacked.match().player(1)->skills)
            numbers.push_back({each->cost, each->baseCost, each->cooldownTime});
        // Fatal on a mismatch, because the loop below indexes both lists by slot.
        ASSERT_EQ(numbers.size(), once.size());
        for (size_t slot = 0; slot < once.size(); ++slot) {
            for (size_t i = 0; i < 3; ++i)
                EXPECT_NEAR(numbers[slot][i], once[slot][i], 1e-6) << "start " << start << ", slot " << slot;
        }
        // Running some frames makes the next begin a restart of a match under way.
        hacked.run(30);
    }
    hacked.unload();
}

// A seeded scenario of both sides' units and of haste, tailwind, campfire, potion and time casts,
// with the bar's skills cast between them.
class PlayerEffectsDeterminismTest : public tq::test::PlayedEffectsFixture {
protected:
    // Towers of 100 hit points: the match runs the whole scenario.
    void SetUp() override { start(); }
    // Separate from SetUp because the test calls it again after unloading, to get the same match a
    // second time.
    void start() {
        std::string players = kTwoPlayers;
        // Searching from the beginning each time still terminates, as the replaced text no longer
        // matches the pattern.
        for (size_t at = players.find("towerhp=\"5\""); at != std::string::npos; at = players.find("towerhp=\"5\""))
            players.replace(at, 11, "towerhp=\"100\"");
        ASSERT_TRUE(harness.load(profileFile(matchBody("data/gamemodes/combat.xml", "<board>data/boards/b3.xml</board>",
                                                       "<map>data/maps/combat.xml</map>", players)),
                                 5));
        ASSERT_TRUE(harness.begin());
    }

    // What one run produced, held by value so that it outlives the unloading of the match.
    struct Outcome {
        tq::test::HarnessReport report;
        std::vector<float> numbers;

        bool operator==(const Outcome&) const = default;
    };

    // Effects are cast up to frame 4,000 and all have ended by frame 6,000.
    Outcome play(uint32_t seed) {
        // The standard fixes the output of mt19937 for a seed, and the script uses raw draws with
        // a remainder, so the scenario does not depend on a library's distributions.
        std::mt19937 script(seed);
        Outcome outcome;
        for (int f = 0; f < 6000; ++f) {
            // Casts fall on frames 0, 40 and so on to 3960, 100 in all, each made before its frame
            // is run.
            if (f < 4000 && f % 40 == 0)
                castSomething(script);
            const tq::test::HarnessReport step = harness.run(1, unitsAndBar(script, f));
            outcome.report.frames.insert(outcome.report.frames.end(), step.frames.begin(), step.frames.end());
        }
        outcome.numbers = everyNumber();
        return outcome;
    }

    std::vector<tq::test::ScriptedCast> unitsAndBar(std::mt19937& script, int f) {
        // Drawn on every frame, even when nothing is cast. Moving this draw into a branch would
        // shift all later draws and give another scenario.
        const int side = 1 + static_cast<int>(script() % 2);
        // Tested before 45 because multiples of 90 satisfy both: frames 0 and 90 bring a unit,
        // frames 45 and 135 a skill from the bar.
        if (f % 90 == 0)
            return {{.frame = harness.frameNumber(), .side = side, .key = 101 + static_cast<int>(script() % 4)}};
        if (f % 45 == 0)
            return {{.frame = harness.frameNumber(), .side = side, .slot = static_cast<int>(script() % 4)}};
        return {};
    }

    // Returns nothing because a fatal assertion needs a void function. A failure leaves only this
    // call, and play goes on.
    void castSomething(std::mt19937& script) {
        static constexpr SkillKey kKeys[] = {204, 810, 210, 407, 507};
        const SkillKey key = kKeys[script() % 5];
        GamePlayer& caster = side(1 + static_cast<int>(script() % 2));
        // Maps 1 to 2 and 2 to 1.
        GamePlayer& opponent = side(3 - caster.side);
        const tq::Random before = context().random;
        Effect* effect = match().world().spawnEffect(key, Variant::Basic);
        ASSERT_NE(effect, nullptr);
        BoardLane& home = lane(caster.side == 1 ? 0 : 2);
        // Each key gets the target it works on: a unit for 204, a lane for 810 and 210, the caster
        // for 407 and the opponent for 507. With no units yet, 204 is cast on null.
        switch (key) {
        case 204:
            effect->cast(&caster, nullptr, nullptr, caster.units().empty() ? nullptr : caster.units().back().get());
            break;
        case 810:
        case 210: effect->cast(&caster, nullptr, &home, nullptr); break;
        case 407: effect->cast(&caster, &caster, nullptr, nullptr); break;
        default: effect->cast(&caster, &opponent, nullptr, nullptr); break;
        }
        // No draw of the match's generator: it gives what it would have given.
        tq::Random untouched = before;
        // Both draws come from copies. Drawing from the match's own generator would advance it and
        // change the very run being checked.
        EXPECT_EQ(untouched.u32(), tq::Random(context().random).u32()) << key;
    }

    // Each side's rates and modifier, and every live unit's stats.
    std::vector<float> everyNumber() {
        // The list grows with the live units, so two runs that end with different numbers of units
        // compare unequal as well.
        std::vector<float> numbers;
        for (int number = 1; number <= 2; ++number) {
            for (const StatBlock<float>& rate : side(number).resources)
                numbers.insert(numbers.end(), {rate.add, rate.mult, rate.value});
            const StatBlock<double>& modifier = side(number).cooldownModifier;
            numbers.insert(numbers.end(), {static_cast<float>(modifier.add), static_cast<float>(modifier.mult)});
            for (const auto& unit : side(number).units()) {
                for (const ElementalStat* stat : {&unit->movement, &unit->captureStrength, &unit->captureTime, &unit->staggerTime})
                    numbers.insert(numbers.end(), {stat->add, stat->mult, stat->value});
            }
        }
        return numbers;
    }

    // Every rate, modifier and stat at its base, with no change left recorded.
    void expectAtBase() {
        for (int number = 1; number <= 2; ++number) {
            for (const StatBlock<float>& rate : side(number).resources) {
                // An empty list matters beyond the value: two leftover changes could cancel out
                // and still give the base number.
                EXPECT_TRUE(rate.changes.empty());
                EXPECT_EQ(rate.add, 0);
                EXPECT_EQ(rate.mult, 1);
                EXPECT_EQ(rate.value, rate.base);
            }
            EXPECT_TRUE(side(number).cooldownModifier.changes.empty());
            EXPECT_EQ(side(number).cooldownModifier.add, 0);
            EXPECT_EQ(side(number).cooldownModifier.mult, 1);
            for (const auto& unit : side(number).units()) {
                for (const ElementalStat* stat : {&unit->movement, &unit->captureStrength, &unit->captureTime, &unit->staggerTime}) {
                    EXPECT_TRUE(stat->changes.empty()) << unit->runningId;
                    EXPECT_EQ(stat->value, stat->base) << unit->runningId;
                }
            }
        }
    }
};

TEST_F(PlayerEffectsDeterminismTest, ASeededScenarioRepeatsAndEndsAtBase) {
    const Outcome first = play(11);
    // A match decided early would stop the scenario short, so the checks after it need the match
    // still running.
    ASSERT_TRUE(match().inProgress);
    expectAtBase();
    // At least one unit must be left at the last frame, or the unit checks in expectAtBase would
    // pass with nothing to look at.
    EXPECT_GT(first.report.frames.back().units[0] + first.report.frames.back().units[1], 0u);
    // Again in this harness, from the same match definition and seed.
    harness.unload();
    start();
    // play seeds its script afresh, so the same seed on a newly loaded match must repeat every
    // frame report and every number exactly.
    EXPECT_EQ(play(11), first);
    expectAtBase();
}

} // namespace
