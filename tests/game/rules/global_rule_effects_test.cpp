/*
 * Checks the global effects that change a match's rules: income, lane capacity, skill cost and
 * cooldown, speeds and durations, giants and splitting, enchants, fixed lanes and fixed buffs. A
 * test takes an effect with figures from its data through loaded, or sets them by hand on one from
 * bare, casts it without owner or targets, and reads the players, lanes and units it touched. Bars
 * and visuals write to one shared log, so tests clear it before the step whose lines they count.
 * The last tests load matches from a profile and look at restarts and at a run to the end.
 */
#include "game/rules/global_rule_effects.h"

#include "game/rules/elemental_variants.h"
#include "game/rules/factory_registries.h"
#include "game/rules/tower.h"
#include "game/rules/movement_effects.h"
#include "game/rules/unit_stat_effects.h"
#include "tests/game/rules/played_effects_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using tq::test::HookLog;
using tq::test::LogCapture;
using tq::test::RecordingSkillBar;
using tq::test::VisualGiver;

// The capacity lanes have under the fixed lanes effect, 10023. Infinity compares equal to itself,
// so plain equality works on it.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The tests count on a begun match of three lanes with capacity 10 each. The helpers copy values
// out of the board, so a result taken before a cast does not follow later changes.
class GlobalRuleEffectsTest : public tq::test::PlayedEffectsFixture {
protected:
    // Gives both players a bar that writes to the log. Tests that count bar lines call this before
    // the cast; a global icon then shows as two equal lines, one per bar.
    void giveBars() {
        for (int number = 1; number <= 2; ++number)
            giveSkillBar(number, std::make_unique<RecordingSkillBar>(4, number, log));
    }

    // Casts a global effect as the match start does: no owner, no targets.
    static void castGlobal(Effect& global) { global.cast(nullptr, nullptr, nullptr, nullptr); }

    // Capacities in board order, so that one comparison covers the values and the number of lanes.
    std::vector<float> capacities() {
        std::vector<float> values;
        for (const BoardLane& each : match().board.lanes)
            values.push_back(each.captureMax);
        return values;
    }
    // The holding side of each lane in board order, 0 where nobody holds it: a rebuilt five-lane
    // board reads 1, 0, 0, 0, 2.
    std::vector<int> owners() {
        std::vector<int> sides;
        for (const BoardLane& each : match().board.lanes)
            sides.push_back(each.owner ? each.owner->side : 0);
        return sides;
    }
    // n lanes of capacity 10, the home lanes claimed; the effects on the old lanes end first.
    void rebuildLanes(uint32_t n) {
        // Effects point at their lane, so they have to end while the old lanes still stand. An
        // effect cast without a lane, as the global ones are here, is passed over and must be
        // expired by the test.
        for (const std::unique_ptr<Effect>& effect : match().world().effects())
            if (effect->lane)
                effect->expire();
        // A fatal assertion returns from this helper only: after a failed build the test itself
        // goes on, with the home lanes unclaimed.
        ASSERT_TRUE(match().board.buildUniformLanes(n, 2, 10));
        for (int number = 1; number <= 2; ++number)
            match().board.claimHomeLanes(side(number));
    }
    // Compares addresses, so another effect of the same key on the player does not count.
    bool listedBy(const GamePlayer& player, const Effect& effect) {
        return std::find(player.effects().begin(), player.effects().end(), &effect) != player.effects().end();
    }
    // Counts attached effects only, because the world also lists effects that were added but not
    // cast.
    size_t liveEffectsOf(SkillKey key) {
        return static_cast<size_t>(std::count_if(match().world().effects().begin(), match().world().effects().end(), [key](const auto& e) {
            return e->key() == key && e->isAttached();
        }));
    }
    // Lines of the log that start with the prefix.
    std::vector<std::string> linesStarting(const std::string& prefix) {
        // rfind from position 0 can only match at the very start of a line, which makes it a
        // prefix test.
        std::vector<std::string> found;
        for (const std::string& line : log)
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    }
};

// ---------------------------------------------------------------------------------------------
// Income factors

TEST_F(GlobalRuleEffectsTest, IncomeFactorsScaleTheBaseTermsAndGiveThemBackExactly) {
    giveBars();
    auto& global = loaded<GEffectResourceMult>(10001);
    EXPECT_EQ((std::array<float, 4>{global.air, global.water, global.fire, global.earth}),
              (std::array<float, 4>{2, 0.5f, 1, 0}));
    EXPECT_TRUE(global.targets.air && global.targets.water && global.targets.fire);
    EXPECT_FALSE(global.targets.earth);

    side(2).setIncomeRates({3.3f, 7.1f, 0.9f, 12});
    // Side 2's earth goes from 12 to 12 * 0 = 0, and no division brings 12 back from that, so
    // undoing the effect takes more than its factors.
    const ElementAmounts before[2] = {{10, 10, 10, 10}, {3.3f, 7.1f, 0.9f, 12}};
    castGlobal(global);
    // Base times factor for each element. For side 2: 3.3 * 2 = 6.6, 7.1 * 0.5 = 3.55, 0.9 * 1 =
    // 0.9 and 12 * 0 = 0.
    const ElementAmounts during[2] = {{20, 5, 10, 0}, {6.6f, 3.55f, 0.9f, 0}};
    for (int number = 1; number <= 2; ++number) {
        GamePlayer& player = side(number);
        for (size_t e = 0; e < 4; ++e)
            EXPECT_FLOAT_EQ(player.resources[e].base, during[number - 1][e]) << number << " " << e;
        // Silent: listed on the effect, not the effect on the player, so no player hook reaches it.
        EXPECT_FALSE(listedBy(player, global));
    }
    EXPECT_EQ(global.players(), (std::vector<GamePlayer*>{&side(1), &side(2)}));
    EXPECT_TRUE(global.isAttached());
    EXPECT_EQ(global.endTime, -1);
    EXPECT_EQ(linesStarting("bar global"),
              (std::vector<std::string>{"bar global 41 @GE_0001_Description@", "bar global 41 @GE_0001_Description@"}));

    // The rates are compared exactly from here on, unlike during the effect: a small error left at
    // each end would add up over restarts.
    global.expire();
    for (int number = 1; number <= 2; ++number)
        for (size_t e = 0; e < 4; ++e)
            EXPECT_EQ(side(number).resources[e].base, before[number - 1][e]) << number << " " << e;
}

// ---------------------------------------------------------------------------------------------
// Lane capacities

TEST_F(GlobalRuleEffectsTest, CapacitiesChangeAtTheStartAndComeBackAtTheEnd) {
    EXPECT_EQ(loaded<GEffectZoneCap>(10005).add, 2);
    EXPECT_EQ(loaded<GEffectZoneCap>(10005).mult, 0.5f);
    struct Case {
        float add, mult, during;
    };
    // The sum comes before the product: (10 + 2) * 0.5 = 6, (10 + 0) * 0 = 0 and (10 - 4) * 3 =
    // 18. Multiplying first would give 7, 0 and 26.
    for (const Case& c : {Case{2, 0.5f, 6}, Case{0, 0, 0}, Case{-4, 3, 18}}) {
        auto& global = bare<GEffectZoneCap>(10005, EffectSlotKind::None, 0);
        global.add = c.add;
        global.mult = c.mult;
        castGlobal(global);
        EXPECT_EQ(capacities(), std::vector<float>(3, c.during)) << c.mult;
        EXPECT_FALSE(listedBy(side(1), global));
        // Ends the effect within its case, since the next one counts on starting from capacity 10
        // again.
        global.expire();
        // Exactly, and never 0 / 0: a zero factor gives back the kept capacity.
        EXPECT_EQ(capacities(), std::vector<float>(3, 10)) << c.mult;
    }
}

// ---------------------------------------------------------------------------------------------
// Skill costs and cooldowns

TEST_F(GlobalRuleEffectsTest, SkillModifiersReadTheirOwnKeysOnly) {
    struct Case {
        SkillKey key;
        float costAdd, costMult, cooldownAdd, cooldownMult;
    };
    // 10099 reads the hack's folder, whose keys are of other names.
    for (const Case& c : {Case{10006, 1, 0.5f, 2, 0.5f}, Case{10097, 0, 1.25f, 0, 1}, Case{10099, 0, 1, 0, 1}}) {
        // Made by key and not by type, so the cast below also shows that each of the three keys
        // yields a skill modifier.
        std::unique_ptr<Effect> made = createEffect(context(), c.key, Variant::Basic);
        auto* mod = dynamic_cast<GEffectSkillMod*>(made.get());
        ASSERT_NE(mod, nullptr) << c.key;
        mod->loadForSkill(&harness.resources, EffectVisual::Keep);
        EXPECT_EQ((std::array<float, 4>{mod->costAdd, mod->costMult, mod->cooldownAdd, mod->cooldownMult}),
                  (std::array<float, 4>{c.costAdd, c.costMult, c.cooldownAdd, c.cooldownMult}))
            << c.key;
    }
}

TEST_F(GlobalRuleEffectsTest, SkillModifiersClampTheCooldownAndCostFromTheBaseCost) {
    struct Case {
        double base, min, max, effective;
    };
    // Serves as "no upper bound", and is also what max has to read once the effect has ended.
    constexpr double kLargest = std::numeric_limits<double>::max();
    // The bounds apply after sum and product. Base 6 gives (6 + 2) * 0.5 = 4, which a max of 3
    // cuts to 3; base 0 gives (0 + 2) * 0.5 = 1, which a min of 1.5 lifts to 1.5.
    for (const Case& c : {Case{6, 0, kLargest, 4}, Case{6, 0, 3, 3}, Case{0, 1.5, kLargest, 1.5}}) {
        for (int number = 1; number <= 2; ++number) {
            StatBlock<double>& modifier = side(number).cooldownModifier;
            modifier.min = c.min;
            modifier.max = c.max;
            modifier.setBase(c.base);
            Skill& first = *side(number).skills[0];
            // Both are set, because cost still holds 2.5 from the case before. The start works
            // from the base cost: (4 + 1) * 0.5 = 2.5.
            first.cost = first.baseCost = 4;
        }
        auto& global = loaded<GEffectSkillMod>(10006);
        castGlobal(global);
        for (int number = 1; number <= 2; ++number) {
            const StatBlock<double>& modifier = side(number).cooldownModifier;
            EXPECT_EQ(modifier.add, 2);
            EXPECT_EQ(modifier.mult, 0.5);
            EXPECT_EQ(modifier.value, c.effective) << c.base << " " << c.max;
            EXPECT_EQ(side(number).skills[0]->cost, 2.5f);
        }
        global.expire();
        for (int number = 1; number <= 2; ++number) {
            const StatBlock<double>& modifier = side(number).cooldownModifier;
            EXPECT_EQ(modifier.value, modifier.base);
            // The end resets the bound as well: the case that set max to 3 finds the largest
            // double here.
            EXPECT_EQ(modifier.max, kLargest);
            EXPECT_EQ(modifier.add, 0);
            EXPECT_EQ(modifier.mult, 1);
            // Costs keep the change; the next start computes them from the base cost again.
            EXPECT_EQ(side(number).skills[0]->cost, 2.5f);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Speed effects and durations

TEST_F(GlobalRuleEffectsTest, SpeedChangesOfTheListedKeysGrowAsTheyJoinTheMatch) {
    auto& global = loaded<GEffectSpeedUp>(10007);
    EXPECT_TRUE(global.listener);
    castGlobal(global);
    EXPECT_TRUE(listedBy(side(1), global) && listedBy(side(2), global));
    struct Case {
        SkillKey key;
        float after;
    };
    // The first five keys go from 0.2 to 0.6. 305 and 416 make the same type of effect and keep
    // 0.2, so the key decides and not the type.
    for (const Case& c : {Case{204, 0.6f}, Case{409, 0.6f}, Case{410, 0.6f}, Case{414, 0.6f}, Case{509, 0.6f},
                          Case{305, 0.2f}, Case{416, 0.2f}}) {
        std::unique_ptr<Effect> made = createEffect(context(), c.key, Variant::Basic);
        // The reference stays good after the move below, which hands over the pointer and leaves
        // the object where it is.
        auto& stats = dynamic_cast<EffectStatsMod&>(*made);
        stats.speedAdd = 0.2f;
        // Joining the match is the moment that counts, so the speed has to be set before this
        // call.
        match().world().addEffect(std::move(made));
        // Before any cast.
        EXPECT_FLOAT_EQ(stats.speedAdd, c.after) << c.key;
        EXPECT_FALSE(stats.isAttached());
    }
}

TEST_F(GlobalRuleEffectsTest, ListedEffectsAndSnowballsLastLonger) {
    auto& global = loaded<GEffectSkillDuration>(10008);
    EXPECT_EQ(global.keys, (std::unordered_set<SkillKey>{503, 806}));
    castGlobal(global);
    // The two figures of a freeze effect are judged apart: 503 has both raised from 2 to 3, 806
    // only its freeze, an endless 503 only its freeze, and the unlisted 9901 neither.
    struct Case {
        SkillKey key;
        double duration, freeze;
        double durationAfter, freezeAfter;
    };
    // An endless duration stays endless.
    for (const Case& c : {Case{503, 2, 2, 3, 3}, Case{806, 2, 2, 2, 3}, Case{503, -1, 2, -1, 3}, Case{9901, 2, 2, 2, 2}}) {
        std::unique_ptr<Effect> made = createEffect(context(), c.key, Variant::Basic);
        auto& freeze = dynamic_cast<EffectFreeze&>(*made);
        // Set before the effect joins the match, because the durations are raised at that moment
        // and not at a cast.
        freeze.duration = c.duration;
        freeze.freezeDuration = c.freeze;
        match().world().addEffect(std::move(made));
        EXPECT_EQ(freeze.duration, c.durationAfter) << c.key;
        EXPECT_EQ(freeze.freezeDuration, c.freezeAfter) << c.key;
    }
    // A snowball only when 602 is listed.
    for (const bool listed : {false, true}) {
        if (listed)
            global.keys.insert(602);
        // 6 and 2 make key 602. The unit is not placed in the world, so the effect is told of it
        // by hand below.
        std::unique_ptr<Elemental> made = createElementalUnit(context(), 6, 2, Variant::Basic);
        auto& snowball = dynamic_cast<ElementalSnowball&>(*made);
        snowball.freezeDuration = 2;
        global.notifyUnitSpawned(&snowball);
        EXPECT_EQ(snowball.freezeDuration, listed ? 3 : 2);
    }
}

// ---------------------------------------------------------------------------------------------
// Giants and splitting

TEST_F(GlobalRuleEffectsTest, NewUnitsOfTheChosenElementsBecomeGiants) {
    auto& global = loaded<GEffectGiants>(10009);
    castGlobal(global);
    struct Case {
        int key;
        int category;
        int air, earth, fire;
        bool special;
        bool giant;
    };
    // The effect's data chooses earth and leaves out fire, which is why the first row turns giant
    // and the second does not.
    const Case cases[] = {
        {104, 1, 0, 1, 0, false, true},  // tier 1, earth
        {103, 1, 0, 0, 1, false, false}, // tier 1, fire
        {203, 2, 0, 1, 0, false, false}, // tier 2, earth: only air counts above tier 1
        {104, 1, 0, 1, 0, true, false},  // special
    };
    for (int number = 1; number <= 2; ++number) {
        for (const Case& c : cases) {
            Elemental* unit = match().world().createElemental(c.key / 100, c.key % 100, false, 0, &side(number), true);
            ASSERT_NE(unit, nullptr);
            // The effect looks at a unit when it is placed, so category, elements and the special
            // mark are set before that. They overwrite what the key brought, which ties each case
            // to the values in its row.
            unit->category = c.category;
            unit->air = c.air;
            unit->earth = c.earth;
            unit->fire = c.fire;
            unit->special = c.special;
            // Read before placing, because a giant gains its one point of strength there.
            const int32_t strength = unit->strength;
            match().world().placeElemental(*unit, &side(number));
            EXPECT_EQ(unit->giant, c.giant) << c.key << " side " << number;
            EXPECT_EQ(unit->strength, strength + (c.giant ? 1 : 0)) << c.key;
            EXPECT_EQ(lookOf(*unit).giant, c.giant) << c.key;
        }
    }
}

TEST_F(GlobalRuleEffectsTest, NewUnitsOfTheChosenElementsSplitInTwo) {
    // This one only has its data checked. It is not cast, so the bare effect below acts alone.
    EXPECT_TRUE(loaded<GEffectSplitT2>(10011).targets.earth);
    auto& global = bare<GEffectSplitT2>(10011, EffectSlotKind::None, 0);
    // Leaves fire as the one chosen element, which counts on a new effect having it switched on.
    // The fire unit then splits in two, while the earth unit, no longer chosen, keeps splitsAsOne.
    global.targets.air = global.targets.water = global.targets.earth = false;
    castGlobal(global);
    for (int number = 1; number <= 2; ++number) {
        Elemental& fire = unitOf(203, number);
        Elemental& earth = unitOf(104, number);
        EXPECT_FALSE(fire.splitsAsOne);
        EXPECT_TRUE(earth.splitsAsOne);
    }
}

// ---------------------------------------------------------------------------------------------
// Spreading enchants

TEST_F(GlobalRuleEffectsTest, AnEnchantSpreadsShortenedOverItsCastersLanes) {
    giveBars();
    // With lanes 1 and 2 given to side 1, an enchant cast on lane 0 has two lanes to spread to.
    lane(1).setOwner(&side(1), OwnerReset::Reset);
    lane(2).setOwner(&side(1), OwnerReset::Reset);
    match().world().addEffect(std::make_unique<VisualGiver>(context(), 409, log));
    auto& global = loaded<GEGlobalEnchants>(10021);
    EXPECT_EQ(global.reduction, 0.6f);
    castGlobal(global);
    // Drops what the global effect's own start wrote, so the counts below concern the enchant and
    // its copies.
    log.clear();

    Effect& enchant = spawn(409);
    ASSERT_EQ(enchant.kind, EffectSlotKind::Enchant);
    enchant.duration = 10;
    enchant.cast(&side(1), nullptr, &lane(0), nullptr);
    const double start = now();
    // The float is widened before multiplying, as the comparisons are exact: 0.6f is about
    // 0.60000002, so the result lies a hair above 6 and differs from a plain 0.6 * 10.
    const double shortened = double{0.6f} * 10;
    EXPECT_EQ(enchant.duration, shortened);
    EXPECT_EQ(enchant.endTime, start + shortened);
    // The icon leaves and rejoins the owner's buff bar after its own start put it there; then the
    // copies start.
    EXPECT_EQ(linesStarting("buffs1"), (std::vector<std::string>{"buffs1 add 409", "buffs1 remove 409", "buffs1 add 409",
                                                                 "buffs1 add 409", "buffs1 add 409"}));
    // The copies carry the same key and owner and the already shortened 6 seconds. Were the factor
    // applied to a copy once more, it would read 3.6.
    for (size_t i = 1; i < 3; ++i) {
        Effect* copy = lane(i).laneEnchant;
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, &enchant);
        EXPECT_EQ(copy->key(), 409);
        EXPECT_EQ(copy->owner, &side(1));
        EXPECT_EQ(copy->duration, shortened);
        EXPECT_FALSE(copy->enchantUnique);
    }
    // Both copies muted; no copy spread again.
    EXPECT_EQ(linesStarting("fx muted").size(), 2u);
    EXPECT_EQ(liveEffectsOf(409), 3u);
    EXPECT_EQ(lane(0).laneEnchant, &enchant);

    // The two waits lie on either side of the end, near start + 6: the original and its copies
    // live just before it and are gone just after, although the enchant was given 10 seconds.
    waitUntil(start + 5.9);
    EXPECT_EQ(liveEffectsOf(409), 3u);
    waitUntil(start + 6.1);
    EXPECT_EQ(liveEffectsOf(409), 0u);
}

TEST_F(GlobalRuleEffectsTest, BuffsAndTheUnspreadEnchantStayAsCast) {
    // Gives the caster a second lane, so that a spread would have somewhere to go and would show
    // as that lane's enchant.
    lane(1).setOwner(&side(1), OwnerReset::Reset);
    castGlobal(loaded<GEGlobalEnchants>(10021));
    struct Case {
        SkillKey key;
        EffectSlotKind kind;
    };
    // 409 spreads as an enchant in the test above, so keeping it single as a buff shows that the
    // kind matters. 402 is an enchant and stays single, so the key matters too.
    for (const Case& c : {Case{409, EffectSlotKind::Buff}, Case{402, EffectSlotKind::Enchant}}) {
        Effect& effect = spawn(c.key);
        effect.kind = c.kind;
        effect.duration = 10;
        effect.cast(&side(1), nullptr, &lane(0), nullptr);
        EXPECT_DOUBLE_EQ(effect.duration, 10) << c.key;
        EXPECT_EQ(liveEffectsOf(c.key), 1u) << c.key;
        EXPECT_EQ(lane(1).laneEnchant, nullptr) << c.key;
    }
}

// ---------------------------------------------------------------------------------------------
// Fixed lanes

TEST_F(GlobalRuleEffectsTest, FixedZonesHandOutTheLanesBetweenTheHomes) {
    EXPECT_TRUE(loaded<GEFixedZones>(10023).autoZones);
    struct Case {
        uint32_t lanes;
        bool autoZones;
        std::vector<int> owners;
    };
    // With autoZones the left half alternates starting from side 1, and the right half mirrors it
    // with the sides swapped: of seven lanes, 1 and 5 go to sides 2 and 1, and 2 and 4 to sides 1
    // and 2. An odd count leaves the middle lane without an owner. Without autoZones the owners
    // stay as they were.
    const Case cases[] = {
        {5, false, {1, 0, 0, 0, 2}},
        {4, true, {1, 2, 1, 2}},
        {5, true, {1, 2, 0, 1, 2}},
        {7, true, {1, 2, 1, 0, 2, 1, 2}},
    };
    for (const Case& c : cases) {
        rebuildLanes(c.lanes);
        giveBars();
        log.clear();
        auto& global = bare<GEFixedZones>(10023, EffectSlotKind::None, 0);
        global.autoZones = c.autoZones;
        global.iconId = 63;
        castGlobal(global);
        EXPECT_EQ(owners(), c.owners) << c.lanes << " " << c.autoZones;
        EXPECT_EQ(capacities(), std::vector<float>(c.lanes, kInfinity));
        EXPECT_TRUE(listedBy(side(1), global) && listedBy(side(2), global));
        EXPECT_EQ(global.endTime, -1);
        EXPECT_EQ(linesStarting("bar global").size(), 2u);
        // rebuildLanes ends effects that have a lane, and this one has none, so it must be ended
        // here before the next board is built.
        global.expire();
    }
}

TEST_F(GlobalRuleEffectsTest, AFixedZoneHeldAtAFiniteValueIsNeverLost) {
    lane(1).setOwner(&side(1), OwnerReset::Reset);
    auto& global = bare<GEFixedZones>(10023, EffectSlotKind::None, 0);
    global.autoZones = false;
    castGlobal(global);
    // Side 1's hold counts as negative: a full hold of the old capacity reads -10, and it stays
    // finite while the capacity is infinite.
    EXPECT_EQ(lane(1).captureValue, -10);
    // Adding 25 for side 2 would bring -10 to 15, past neutral and past the old capacity of 10.
    // The owner stays all the same, and the fraction reads -1, a full hold, where -10 divided by
    // infinity would give 0.
    EXPECT_TRUE(lane(1).addCapture(&side(2), 25));
    EXPECT_EQ(lane(1).owner, &side(1));
    EXPECT_EQ(lane(1).captureFraction(), -1);
}

// ---------------------------------------------------------------------------------------------
// Fixed buffs

TEST_F(GlobalRuleEffectsTest, FixedBuffsPutAnUpgradedMutedBuffOnEveryLane) {
    struct Case {
        uint32_t lanes;
        std::vector<SkillKey> keys;
    };
    // Set 0 serves the two outermost lanes, set 2 the middle one and set 1 the lanes between. Four
    // lanes have no middle, so 9952 is not placed. With a single key per set the draw has one
    // outcome.
    for (const Case& c : {Case{5, {9950, 9951, 9952, 9951, 9950}}, Case{4, {9950, 9951, 9951, 9950}}}) {
        rebuildLanes(c.lanes);
        // An inner lane held by a side lets the owner check below cover more than the home lanes
        // and those nobody holds.
        lane(1).setOwner(&side(2), OwnerReset::Reset);
        giveBars();
        log.clear();
        match().world().addEffect(std::make_unique<VisualGiver>(context(), 9951, log));
        auto& global = loaded<GEFixedBuffs>(10024);
        EXPECT_EQ(global.sets, (std::array<std::vector<SkillKey>, 3>{{{9950}, {9951}, {9952}}}));
        castGlobal(global);
        std::vector<SkillKey> placed;
        for (BoardLane& each : match().board.lanes) {
            Effect* buff = each.laneBuff;
            ASSERT_NE(buff, nullptr) << c.lanes << " lane " << each.index;
            placed.push_back(buff->key());
            EXPECT_TRUE(buff->upgraded);
            EXPECT_EQ(buff->owner, each.owner);
            EXPECT_EQ(buff->duration, -1);
        }
        EXPECT_EQ(placed, c.keys) << c.lanes;
        // Lanes 1 and n - 2 take 9951, whose visuals the giver made: both muted.
        EXPECT_EQ(linesStarting("fx muted").size(), 2u);
        EXPECT_EQ(linesStarting("bar global").size(), 2u);
        // The buffs are placed during the cast and the effect is then due to end, while the buffs,
        // with duration -1, stay.
        EXPECT_EQ(global.endTime, 0);
        // Copied before the frame, because the frame removes the effect and the reference to it
        // must not be used afterwards.
        const uint64_t serial = global.serial;
        harness.frame();
        EXPECT_EQ(match().world().findEffect(serial), nullptr);
        // Two in the second round as well, since rebuildLanes ended the buffs of the first round
        // along with their lanes.
        EXPECT_EQ(liveEffectsOf(9950), 2u);
    }
}

TEST_F(GlobalRuleEffectsTest, FixedBuffsOnlyOnTheDecidingMachineAndNotFromAnEmptySet) {
    rebuildLanes(5);
    {
        // Not deciding: nothing at all.
        context().role.authoritative = false;
        castGlobal(loaded<GEFixedBuffs>(10024));
        for (const BoardLane& each : match().board.lanes)
            EXPECT_EQ(each.laneBuff, nullptr);
        // Back to deciding, or the next block would place nothing whatever its sets hold.
        context().role.authoritative = true;
    }
    {
        // Set 1 empty: lanes 1 and 3 stay bare, with a log line; sets 0 and 2 still draw.
        LogCapture logged;
        auto& global = bare<GEFixedBuffs>(10024, EffectSlotKind::None, 0);
        global.sets = {{{9950}, {}, {9952}}};
        castGlobal(global);
        // A lane without a buff is written down as 0, which keeps the positions in line with the
        // lanes.
        std::vector<SkillKey> placed;
        for (const BoardLane& each : match().board.lanes)
            placed.push_back(each.laneBuff ? each.laneBuff->key() : 0);
        EXPECT_EQ(placed, (std::vector<SkillKey>{9950, 0, 9952, 0, 9950}));
        EXPECT_NE(logged.text().find("buff set 1 is empty"), std::string::npos);
    }
}

TEST_F(GlobalRuleEffectsTest, FixedBuffDrawsRepeatFromTheSeed) {
    rebuildLanes(5);
    const std::vector<SkillKey> keys = {9950, 9951, 9952};
    auto drawn = [&](uint32_t seed) {
        // Seeded right before the cast, so that two calls with the same seed draw from the same
        // point of the sequence.
        context().random.seed(seed);
        auto& global = bare<GEFixedBuffs>(10024, EffectSlotKind::None, 0);
        // Three keys per set give the draw something to choose. With one key the result would
        // repeat whatever the seed.
        global.sets = {keys, keys, keys};
        castGlobal(global);
        std::vector<SkillKey> placed;
        for (const BoardLane& each : match().board.lanes)
            placed.push_back(each.laneBuff->key());
        return placed;
    };
    const std::vector<SkillKey> first = drawn(7);
    EXPECT_EQ(drawn(7), first);
    // The home lanes share set 0's pick, the lanes between set 1's.
    EXPECT_EQ(first[0], first[4]);
    EXPECT_EQ(first[1], first[3]);
}

// ---------------------------------------------------------------------------------------------
// Whole matches

class GlobalRuleMatchTest : public tq::test::HarnessFixture {
protected:
    // The numbers a match start computes. The defaulted comparison is exact, so the smallest drift
    // in a float makes two starts differ.
    struct StartFigures {
        std::vector<ElementAmounts> rates;
        std::vector<float> capacities;
        std::vector<float> costs;
        bool operator==(const StartFigures&) const = default;
    };

    // Meant to be read straight after a start, before a frame runs. Costs are gathered side by
    // side in skill order, so equal lists mean equal costs skill by skill.
    StartFigures figures() {
        StartFigures taken;
        GameModule& match = harness.match();
        for (int side = 1; side <= 2; ++side) {
            taken.rates.push_back(match.player(side)->incomeRates());
            for (const std::unique_ptr<Skill>& skill : match.player(side)->skills)
                taken.costs.push_back(skill->cost);
        }
        for (const BoardLane& lane : match.board.lanes)
            taken.capacities.push_back(lane.captureMax);
        return taken;
    }

    // Adds one geffect tag per index to the match body. Indices 1 and 5 bring the effects of keys
    // 10001 and 10005, as the income and capacity expected below show.
    std::string withGlobalEffects(const std::vector<int>& indices) {
        std::string listed;
        for (int index : indices)
            listed += "<geffect id=\"" + std::to_string(index) + "\"/>";
        return profileFile(matchBody() + listed);
    }
};

TEST_F(GlobalRuleMatchTest, RestartsBeginWithTheFirstStartsNumbers) {
    struct Case {
        std::vector<int> indices;
        float capacity;
    };
    // With 23 listed after 5 the lanes end up endless; without it they stay at (10 + 2) * 0.5 = 6.
    for (const Case& c : {Case{{1, 5, 21, 23}, kInfinity}, Case{{1, 5, 6}, 6}}) {
        ASSERT_TRUE(harness.load(withGlobalEffects(c.indices), 11));
        ASSERT_TRUE(harness.begin());
        const StartFigures first = figures();
        EXPECT_EQ(first.rates[0], (ElementAmounts{20, 5, 10, 0}));
        EXPECT_EQ(first.capacities, std::vector<float>(3, c.capacity));
        // A start that built on the results of the last one would show here: side 1's income would
        // go from 20 and 5 to 40 and 2.5, and a capacity of 6 to (6 + 2) * 0.5 = 4.
        for (int restart = 0; restart < 3; ++restart) {
            harness.frame();
            ASSERT_TRUE(harness.match().beginMatch());
            EXPECT_EQ(figures(), first) << restart;
        }
        // Both cases share one harness, so the match is unloaded before the next profile is
        // loaded.
        harness.unload();
    }
}

TEST_F(GlobalRuleMatchTest, AMatchWithGlobalEffectsPlaysToItsEnd) {
    ASSERT_TRUE(harness.load(withGlobalEffects({1, 5, 21, 23}), 17));
    ASSERT_TRUE(harness.begin());
    std::vector<tq::test::ScriptedCast> script;
    // Six casts by side 1, at frames 0, 120 and so on up to 600. The script gives side 2 none.
    for (int frame = 0; frame <= 600; frame += 120)
        script.push_back({.frame = frame, .side = 1, .key = 103});
    // 6000 frames are a limit and not a length: the match has to end within them, by the fall of
    // side 2's tower.
    const tq::test::HarnessReport report = harness.run(6000, script);
    ASSERT_TRUE(report.ended);
    EXPECT_EQ(report.result, MatchResult::Side1Won);
    EXPECT_EQ(harness.match().player(2)->tower->hitpoints, 0);
}

} // namespace
