/*
 * Checks the effects that turn a unit into another kind or move it to the other side: the swap
 * with its four operations, the opposed effect and the confusion. Some tests set an effect's owner
 * by hand and call transform, convert or appliesTo for one unit; others cast it on a lane or unit
 * and let frames run. A change may replace the unit object while its running id stays, so tests
 * note the id first and look the unit up again afterwards. Keys are tier times 100 plus number, so
 * 208 is number 8 of tier 2.
 */
#include "game/rules/transformation_effects.h"

#include "game/rules/board.h"
#include "game/rules/skill.h"
#include "tests/game/rules/lane_effects_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using Operation = EffectElementalSwap::Operation;

class TransformationTest : public tq::test::LaneEffectsFixture {
protected:
    // A swap of the operation owned by side 1, on what it is handed.
    EffectElementalSwap& swapOf(Operation operation) {
        // Any swap definition would do, since the operation is overwritten. Setting the owner
        // without a cast leaves the effect without a lane, so transform judges the unit alone and
        // no offset holds it back.
        auto& swap = spawn<EffectElementalSwap>(309);
        swap.operation = operation;
        swap.owner = &side(1);
        return swap;
    }
    // The live units of the side, by key.
    std::vector<SkillKey> keysOf(int number) {
        // Units at 0 hit points or below are skipped, so one that died or was replaced does not
        // count even if it is still in the list.
        std::vector<SkillKey> keys;
        for (const std::unique_ptr<Elemental>& unit : side(number).units()) {
            if (unit->hitPoints > 0)
                keys.push_back(unit->key());
        }
        return keys;
    }
};

// -------------------------------------------------------------------------------------------------
// Swap

TEST_F(TransformationTest, TheDefinitionsRead) {
    auto& upgrade = spawn<EffectElementalSwap>(308);
    EXPECT_EQ(upgrade.operation, Operation::Upgrade);
    EXPECT_EQ(upgrade.maxSwaps, 2u);
    EXPECT_FLOAT_EQ(upgrade.offset, 0.8f);
    EXPECT_FLOAT_EQ(upgrade.costIncrease, 5.0f);
    EXPECT_EQ(upgrade.kind, EffectSlotKind::Enchant);
    EXPECT_EQ(spawn<EffectElementalSwap>(309).operation, Operation::Split);
    auto& swap = spawn<EffectElementalSwap>(312);
    EXPECT_EQ(swap.operation, Operation::Swap);
    EXPECT_EQ(swap.swapTier * 100 + swap.swapNum, 208);
    // The largest 32-bit unsigned value, in practice no limit on the number of swaps.
    EXPECT_EQ(swap.maxSwaps, 4294967295u) << "the element without the attribute";
    EXPECT_EQ(spawn<EffectConfuse>(802).duration, 5.0);
    EXPECT_EQ(spawn<EffectConfuse>(9904).duration, 4.0);
    EXPECT_FALSE(spawn<EffectConfuse>(9904).targets.aerial);
    EXPECT_EQ(spawn<EffectOpposed>(1001).duration, 0.0);
}

// A 103 given extra water still becomes 203, not the 207 that a 102 becomes, so water is not the
// first element found there. 101 has no upgrade and 203 is already tier 2: both stay as they are.
TEST_F(TransformationTest, AnUpgradeMakesTheTierTwoKindOfTheFirstElementFound) {
    struct Case {
        SkillKey key;
        int extraWater;
        SkillKey becomes;
    };
    const Case cases[] = {{103, 1, 203}, {102, 0, 207}, {104, 0, 206}, {101, 0, 101}, {203, 0, 203}};
    for (const Case& c : cases) {
        Elemental& unit = standing(1, -6, c.key);
        unit.water += c.extraWater;
        const uint64_t id = unit.runningId;
        const bool made = swapOf(Operation::Upgrade).transform(&unit);
        // transform reports whether the unit changed, so true is expected exactly where the key is
        // to differ. The id was read before the call because the reference may no longer be good
        // after it.
        EXPECT_EQ(made, c.becomes != c.key) << c.key;
        ASSERT_NE(liveById(id), nullptr) << c.key;
        EXPECT_EQ(liveById(id)->key(), c.becomes) << c.key;
    }
}

TEST_F(TransformationTest, DowngradeSplitAndSwapMakeTheirUnits) {
    {
        // Downgrade: one tier-1 unit of the element, keeping the running id.
        Elemental& unit = standing(1, -6, 203);
        const uint64_t id = unit.runningId;
        EXPECT_TRUE(swapOf(Operation::Downgrade).transform(&unit));
        EXPECT_EQ(keysOf(1), std::vector<SkillKey>{103});
        EXPECT_EQ(liveById(id)->key(), 103);
        // Kills the downgraded 103. Left alive, it would be counted with the parts of the split
        // below, giving three instead of two.
        liveById(id)->takeDamage({});
    }
    {
        // Split: two tier-1 units 0.4 apart.
        Elemental& unit = standing(1, -6, 203);
        EXPECT_TRUE(swapOf(Operation::Split).transform(&unit));
        std::vector<float> xs;
        for (const std::unique_ptr<Elemental>& part : side(1).units()) {
            if (part->hitPoints > 0 && part->key() == 103)
                xs.push_back(part->transform.position.x);
        }
        ASSERT_EQ(xs.size(), 2u);
        // The absolute difference, so the order in which the two parts enter the list does not
        // matter.
        EXPECT_NEAR(std::fabs(xs[0] - xs[1]), 0.4f, 1e-4f);
    }
    {
        // Swap: the kind of the definition, the running id kept; a tier-1 unit split: nothing.
        Elemental& unit = standing(2, 6, 102);
        const uint64_t id = unit.runningId;
        auto& swap = swapOf(Operation::Swap);
        swap.swapTier = 2;
        swap.swapNum = 8;
        EXPECT_TRUE(swap.transform(&unit));
        EXPECT_EQ(liveById(id)->key(), 208);
        Elemental& single = standing(2, 6, 103);
        EXPECT_FALSE(swapOf(Operation::Split).transform(&single));
        EXPECT_GT(single.hitPoints, 0);
    }
}

// Immunity blocks Swap for foes and for the owner's own units alike, but Upgrade and Split still
// take an immune unit of the owner's side. An effect without an owner applies to nothing here.
TEST_F(TransformationTest, TheFilterKeepsSpecialAndImmuneUnits) {
    Elemental& special = standing(2, 6, 102);
    special.special = true;
    Elemental& immuneFoe = standing(2, 6, 103);
    immuneFoe.skillinmune = true;
    Elemental& immuneOwn = standing(1, -6, 103);
    immuneOwn.skillinmune = true;
    EXPECT_FALSE(swapOf(Operation::Swap).appliesTo(&special));
    EXPECT_FALSE(swapOf(Operation::Swap).appliesTo(&immuneFoe));
    EXPECT_FALSE(swapOf(Operation::Swap).appliesTo(&immuneOwn));
    EXPECT_TRUE(swapOf(Operation::Upgrade).appliesTo(&immuneOwn));
    EXPECT_TRUE(swapOf(Operation::Split).appliesTo(&immuneOwn));
    auto& ownerless = spawn<EffectElementalSwap>(312);
    EXPECT_FALSE(ownerless.appliesTo(&special));
}

// A side-2 enchant on a lane from 0 to 10 with offset 0.8 takes a unit from x 2 down.
TEST_F(TransformationTest, AnEnchantTakesAUnitOnlyPastItsOffset) {
    // Side 2 starts from the end at 10, so the line lies at 10 - 0.8 * 10 = 2. A unit at 2.5 is
    // short of it, one at exactly 2 is taken.
    BoardLane wide(7, 0, 10, 10, true, &match().board);
    auto& swap = spawn<EffectElementalSwap>(312);
    swap.kind = EffectSlotKind::Enchant;
    swap.owner = &side(2);
    swap.lane = &wide;
    Elemental& unit = standing(1, 2.5f, 102);
    EXPECT_FALSE(swap.transform(&unit));
    // A unit turned away for its position is not marked as done, so the same unit can be taken
    // later, once it has moved on.
    EXPECT_TRUE(swap.doneIds.empty());
    unit.transform.moveTo({2.0f, unit.transform.position.y, unit.transform.position.z});
    EXPECT_TRUE(swap.transform(&unit));
    // The lane is a local of this test and goes before the fixture's effects do; without this the
    // swap would be left pointing at a destroyed lane.
    swap.lane = nullptr;
}

// The unit at -4 is already past the lane's line, but tier 2 cannot be upgraded. It stays in
// pendingIds, while doneIds keeps the 30 frames from counting it again: the count stays 1.
TEST_F(TransformationTest, ATierTwoUnitStaysPendingAndIsCountedOnce) {
    Elemental& big = standing(1, -4, 203);
    auto& upgrade = spawn<EffectElementalSwap>(308);
    upgrade.cast(&side(1), nullptr, &lane(0), nullptr);
    frames(30);
    EXPECT_EQ(upgrade.pendingIds, std::vector<uint64_t>{big.runningId});
    EXPECT_EQ(upgrade.doneIds.size(), 1u);
    EXPECT_EQ(upgrade.countedUnits, 1);
    EXPECT_TRUE(upgrade.isAttached());
    // The cost at the end: counted units x 5 + the base cost.
    upgrade.expire();
    // expire() writes the new cost to the owner's skill: the 5 is the definition's costIncrease,
    // charged once for the single counted unit.
    EXPECT_FLOAT_EQ(skillOf(1, 308).cost, 1 * 5.0f + skillOf(1, 308).baseCost);
}

TEST_F(TransformationTest, AnUpgradeEnchantEndsAfterItsLastSwap) {
    std::vector<uint64_t> ids;
    for (float x : {-6.0f, -5.0f, -4.6f, -4.4f, -4.0f})
        ids.push_back(standing(1, x, 102).runningId);
    auto& upgrade = spawn<EffectElementalSwap>(308);
    // Two for this definition. The first frame uses one swap on the unit at -4.
    const int maxSwaps = static_cast<int>(upgrade.maxSwaps);
    upgrade.cast(&side(1), nullptr, &lane(0), nullptr);
    frames(1);
    // Past 80 % of [-9, -3] (x -4.2 and up) at first: the last unit only.
    EXPECT_EQ(liveById(ids[4])->key(), 207);
    EXPECT_EQ(liveById(ids[3])->key(), 102);
    // Together with the next move this puts three more units past the line with only one swap
    // left. Which of them gets it is left open; the test counts the upgraded units instead.
    for (uint64_t id : {ids[2], ids[3]})
        liveById(id)->transform.moveTo({-4.0f, 0, 0});
    liveById(ids[0])->transform.moveTo({-3.5f, 0, 0});
    frames(2);
    EXPECT_FALSE(upgrade.isAttached());
    int upgraded = 0;
    for (uint64_t id : ids)
        upgraded += liveById(id)->key() == 207;
    EXPECT_EQ(upgraded, maxSwaps);
    EXPECT_EQ(liveById(ids[1])->key(), 102) << "never reached the line";
    EXPECT_FLOAT_EQ(skillOf(1, 308).cost, skillOf(1, 308).baseCost) << "no unit above tier 1 counted";
}

// At -8 the unit is short of the line, so the cast only notes it as pending. No frame runs, which
// shows that losing the lane clears the list by itself and at once.
TEST_F(TransformationTest, ALostLaneEmptiesThePendingIds) {
    standing(1, -8, 102);
    auto& upgrade = spawn<EffectElementalSwap>(308);
    upgrade.cast(&side(1), nullptr, &lane(0), nullptr);
    ASSERT_EQ(upgrade.pendingIds.size(), 1u);
    lane(0).setOwner(nullptr, OwnerReset::Reset);
    EXPECT_TRUE(upgrade.pendingIds.empty());
}

// -------------------------------------------------------------------------------------------------
// Opposed

TEST_F(TransformationTest, OpposedTurnsAUnitIntoItsPrey) {
    // The prey of 102 is 103, and below, on a lane, that of 103 is 104. 101 has none, so transform
    // returns false and the unit is untouched, which is why its reference can still be used.
    auto& opposed = spawn<EffectOpposed>(1001);
    opposed.owner = &side(1);
    Elemental& water = standing(2, 6, 102);
    const uint64_t id = water.runningId;
    EXPECT_TRUE(opposed.transform(&water));
    EXPECT_EQ(liveById(id)->key(), 103);
    Elemental& air = standing(2, 6, 101);
    EXPECT_FALSE(opposed.transform(&air)) << "no prey";
    EXPECT_EQ(air.key(), 101);
    Elemental& own = standing(1, -6, 102);
    EXPECT_FALSE(opposed.transform(&own)) << "friends not taken";
}

// Both units stand at the same spot on the lane, so only their side tells them apart. The effect
// has a duration of 0 and does its work within the cast, without a frame.
TEST_F(TransformationTest, OpposedOnALaneTakesItsEnemyUnits) {
    const uint64_t foe = standing(2, 5, 103).runningId;
    const uint64_t own = standing(1, 5, 103).runningId;
    spawn<EffectOpposed>(1001).cast(&side(1), nullptr, &lane(2), nullptr);
    EXPECT_EQ(liveById(foe)->key(), 104);
    EXPECT_EQ(liveById(own)->key(), 103);
}

// -------------------------------------------------------------------------------------------------
// Confuse

TEST_F(TransformationTest, AConfusedUnitCrossesAndComesBackAtTheEnd) {
    // Crossing puts a clone on side 1 under the same running id, so the id finds the unit before,
    // during and after the confusion. The one that comes back is no clone and carries no trace of
    // the effect.
    const uint64_t id = standing(2, 6, 102).runningId;
    auto& confusion = spawn<EffectConfuse>(802);
    confusion.cast(&side(1), nullptr, nullptr, liveById(id));
    Elemental* crossed = liveById(id);
    ASSERT_NE(crossed, nullptr);
    EXPECT_EQ(crossed->owner, &side(1));
    EXPECT_TRUE(crossed->isClone);
    EXPECT_EQ(confusion.convertedIds, std::vector<uint64_t>{id});
    EXPECT_EQ(crossed->countEffectsWithKey(802), 1);
    // It stands still rather than walk into the tower it now attacks.
    crossed->modifyMovement(0, 0);
    // The serial is noted while the effect runs, since the effect object may be gone once it has
    // ended. 5.1 seconds is just past its duration of 5.
    const uint64_t serial = confusion.serial;
    play(5.1);
    EXPECT_FALSE(running(serial));
    Elemental* back = liveById(id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->owner, &side(2));
    EXPECT_FALSE(back->isClone);
    EXPECT_EQ(back->countEffectsWithKey(802), 0);
}

TEST_F(TransformationTest, TheDeathOfTheConfusedUnitEndsTheConfusion) {
    const uint64_t id = standing(2, 6, 102).runningId;
    auto& confusion = spawn<EffectConfuse>(802);
    confusion.cast(&side(1), nullptr, nullptr, liveById(id));
    const double start = now();
    const uint64_t serial = confusion.serial;
    liveById(id)->takeDamage({});
    // The time limit ends the loop even if the death had no effect. As the confusion would run out
    // by itself at 5 seconds, ending before 4 shows that the death ended it.
    while (running(serial) && now() - start < 5.0)
        harness.frame();
    EXPECT_FALSE(running(serial));
    EXPECT_LT(now() - start, 4.0);
}

TEST_F(TransformationTest, ASecondConfusionSendsTheUnitBackAtOnce) {
    const uint64_t id = standing(2, 6, 102).runningId;
    spawn<EffectConfuse>(802).cast(&side(1), nullptr, nullptr, liveById(id));
    ASSERT_EQ(liveById(id)->owner, &side(1));
    auto& second = spawn<EffectConfuse>(802);
    // The unit now stands with side 1, so side 2 owns the second confusion to make the unit a foe
    // again. convert returns false because no new conversion begins: the unit goes home and the
    // first effect comes off it.
    second.owner = &side(2);
    EXPECT_FALSE(second.convert(liveById(id), true));
    EXPECT_EQ(liveById(id)->owner, &side(2));
    EXPECT_FALSE(liveById(id)->isClone);
    EXPECT_EQ(liveById(id)->countEffectsWithKey(802), 0);
}

TEST_F(TransformationTest, AUnitThatCannotBeClonedStays) {
    Elemental& unit = standing(2, 6, 102);
    // A kind without a unit of its own: its clone is not made.
    unit.category = 99;
    unit.index = 77;
    tq::test::LogCapture log;
    auto& confusion = spawn<EffectConfuse>(802);
    confusion.owner = &side(1);
    EXPECT_FALSE(confusion.convert(&unit, true));
    // A failed clone must cost nothing: the unit keeps its side and its life, and no id is
    // recorded that the end of the confusion would try to bring back.
    EXPECT_EQ(unit.owner, &side(2));
    EXPECT_GT(unit.hitPoints, 0);
    EXPECT_TRUE(confusion.convertedIds.empty());
    EXPECT_NE(log.text().find("could not change sides"), std::string::npos);
}

TEST_F(TransformationTest, TheTornadoContactTakesGroundedUnitsOnly) {
    auto& contact = spawn<EffectConfuse>(9904);
    contact.owner = &side(1);
    Elemental& unit = standing(2, 6, 102);
    EXPECT_TRUE(contact.appliesTo(&unit));
    // Only the height changes, to 1 above the aerial rail. That makes the unit aerial, which this
    // definition does not target.
    unit.transform.moveTo({6, context().settings.aerialRail + 1, 0});
    EXPECT_FALSE(contact.appliesTo(&unit));
}

} // namespace
