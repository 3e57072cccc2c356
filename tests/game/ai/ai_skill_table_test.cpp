/*
 * Checks how the computer opponent's skill table is loaded from XML text and how it chooses a
 * skill. A test first puts skills into side 1's bar, then binds the brain to a text describing
 * them, and then asks the table by kinds and scores or by key; the answer is a bar slot, or -1 for
 * no choice. Records point at the skills in the bar, so changes to charge, cooldown or lane flags
 * count at the next question without binding again. The last test covers the element bits of a
 * unit, which belong to the same score mask.
 */
#include "game/ai/ai_skill_table.h"

#include "engine/core/random.h"
#include "game/rules/effect.h"
#include "tests/game/ai/ai_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>

namespace {

using tq::test::UnitPlan;

class AISkillTableTest : public tq::test::AIFixture {
protected:
    // Side 1's brain bound with these "skill" elements as its table.
    const AISkillTable& table(const std::string& skills) {
        bindTo(brainFile("<aiskillproperties>" + skills + "</aiskillproperties>"));
        // This is the brain's own table, not a copy: a second call changes what an earlier
        // reference shows, and a flag set on brain.skills is seen through it.
        return brain.skills;
    }
};

// Records follow the order of the bar, not of the text: 101, 102, 201. Key 999 is not in the bar
// and 103 has no element, so neither gets a record, and the empty slot 1 is passed over.
TEST_F(AISkillTableTest, LoadMakesOneRecordPerDescribedSkillOfTheBar) {
    skill(1, 0, 101);
    skill(1, 2, 102);
    skill(1, 3, 103);
    skill(1, 4, 201);
    const AISkillTable& loaded = table(R"(
        <skill id="999" elemental="1"/>
        <skill id="102" elemental="1" airattack="1" earthdefense="-1" towerattack="4294967297" groundattack="99999999999"/>
        <skill id="102" elemental="1" airattack="9"/>
        <skill id="101" elemental="true" spell="false" targets="2"/>
        <skill id="201" spell="1" tier2waterdefense="6"/>)");
    // Asserted rather than expected, because the lines below index three records and would read
    // past the end of a shorter table.
    ASSERT_EQ(loaded.records.size(), 3u);
    EXPECT_EQ(loaded.owner, &side(1));
    const AISkillProperties& air = loaded.records[0];
    EXPECT_EQ(air.key, 101);
    EXPECT_EQ(air.slot, 0);
    EXPECT_EQ(air.skill, side(1).skills[0].get());
    // The words "true" and "false" are read as well as digits.
    EXPECT_TRUE(air.elemental);
    EXPECT_FALSE(air.spell);
    EXPECT_EQ(air.targets, 2);
    const AISkillProperties& water = loaded.records[1];
    EXPECT_EQ(water.slot, 2);
    // 102 is described twice and the first element wins: 1, not 9.
    EXPECT_EQ(water.airattack, 1);
    // "%u" keeps the low 32 bits; "%d" stops at the end of its range.
    EXPECT_EQ(water.earthdefense, -1);
    // 4294967297 is 2^32 + 1, so its low 32 bits leave 1.
    EXPECT_EQ(water.towerattack, 1);
    EXPECT_EQ(water.groundattack, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(loaded.records[2].key, 201);
    // The slot is the place in the bar, so the third record has slot 4.
    EXPECT_EQ(loaded.records[2].slot, 4);
    EXPECT_EQ(loaded.records[2].tier2waterdefense, 6);
    // Without the element, no record.
    bindTo(brainFile(""));
    EXPECT_TRUE(brain.skills.records.empty());
}

TEST_F(AISkillTableTest, KindsMustMatchExactly) {
    skill(1, 0, 101);
    skill(1, 1, 301);
    skill(1, 2, 401);
    skill(1, 3, 501);
    const AISkillTable& t = table(R"(
        <skill id="101" elemental="1" groundattack="5"/>
        <skill id="301" enchant="1" groundattack="5"/>
        <skill id="401" elemental="1" enchant="1" groundattack="5"/>
        <skill id="501" spell="1" debuff="1" groundattack="5"/>)");
    const uint32_t ground = AIScore::Ground | AIScore::Attack;
    // Only the record with both kinds answers; 101 and 301 each have just one of them, although
    // their scores are equal. In the same way a plain spell request below does not find 501, which
    // is also a debuff.
    EXPECT_EQ(t.pick(AIKind::Elemental | AIKind::Enchant, 0, ground), 2);
    EXPECT_EQ(t.pick(AIKind::Elemental, 0, ground), 0);
    EXPECT_EQ(t.pick(AIKind::Enchant, 0, ground), 1);
    EXPECT_EQ(t.pick(AIKind::Spell, 0, ground), -1);
    EXPECT_EQ(t.pick(AIKind::Spell | AIKind::Debuff, 0, ground), 3);
    // Scores of other purposes count nothing.
    EXPECT_EQ(t.pick(AIKind::Elemental, 0, AIScore::Ground | AIScore::Defense), -1);
    // No elementals: any request with the elemental kind is refused, others go on.
    brain.skills.noElementals = true;
    EXPECT_EQ(t.pick(AIKind::Elemental, 0, ground), -1);
    EXPECT_EQ(t.pick(AIKind::Elemental | AIKind::Enchant, 0, ground), -1);
    EXPECT_EQ(t.pick(AIKind::Spell | AIKind::Debuff, 0, ground), 3);
}

// The scores are distinct powers of two, so a sum shows exactly which attributes were counted.
TEST_F(AISkillTableTest, ScoresAddUpByTheMask) {
    skill(1, 0, 101);
    const AISkillTable& t = table(R"(<skill id="101" elemental="1"
        airdefense="1" airattack="2" aircontrol="4" grounddefense="8" groundattack="16" groundcontrol="32"
        waterdefense="64" waterattack="128" firedefense="256" fireattack="512" earthdefense="1024"
        earthattack="2048" tier2attack="4096" tier2airdefense="8192" tier2waterdefense="16384"
        tier2firedefense="32768" tier2earthdefense="65536" towerattack="131072" towerdefense="262144"/>)");
    using namespace AIScore;
    // A defense or attack bit needs a subject such as Air or Ground beside it, so Defense with
    // Attack gives 0. Tier2 with Attack counts alone (4096), but the tier 2 defenses also need
    // their element: Tier2 with Defense gives 0, and adding Air gives 1 + 8192.
    const struct {
        uint32_t scores;
        int64_t points;
    } cases[] = {
        {Air | Defense, 1},
        {Air | Attack | Control, 2 + 4},
        {Air | Tier2 | Defense, 1 + 8192},
        {Ground | Defense | Attack | Control, 8 + 16 + 32},
        {Water | Fire | Earth | Defense, 64 + 256 + 1024},
        {Water | Fire | Earth | Attack, 128 + 512 + 2048},
        {Water | Fire | Earth | Tier2 | Defense, 64 + 256 + 1024 + 16384 + 32768 + 65536},
        {Tier2 | Attack, 4096},
        {Tier2 | Defense, 0},
        {TowerAttack | TowerDefense, 131072 + 262144},
        {Defense | Attack, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t.score(t.records[0], {.kinds = AIKind::Elemental, .scores = c.scores}), c.points) << c.scores;
        // A pick needs a total above 0; a matching skill with 0 points is not chosen.
        EXPECT_EQ(t.pick(AIKind::Elemental, 0, c.scores), c.points > 0 ? 0 : -1) << c.scores;
    }
    // Scores at the ends of their range add up without overflow.
    skill(1, 0, 101);
    const AISkillTable& extreme = table(R"(<skill id="101" elemental="1" airdefense="2147483647" waterdefense="2147483647"
        earthdefense="2147483647"/>)");
    // The sum is 6442450941, beyond 32 bits, so both the score and the expected product are
    // computed in 64.
    EXPECT_EQ(extreme.score(extreme.records[0], {.kinds = AIKind::Elemental, .scores = Air | Water | Earth | Defense}),
              3 * int64_t{2147483647});
}

TEST_F(AISkillTableTest, OnlyCastableSkillsWithEnoughTargets) {
    Skill& spell = skill(1, 0, 201);
    const AISkillTable& t = table(R"(<skill id="201" spell="1" targets="3" grounddefense="5"/>)");
    const uint32_t defense = AIScore::Ground | AIScore::Defense;
    // The skill has 3 targets. The asked number is a minimum, so 2 is met and 4 is not; with
    // ExactTargets only 3 fits.
    const struct {
        const char* name;
        int32_t minTargets;
        bool exact;
        int32_t slot;
    } counts[] = {{"fewer asked", 2, false, 0}, {"fewer asked, exactly", 2, true, -1}, {"as many, exactly", 3, true, 0},
                  {"more asked", 4, false, -1}};
    for (const auto& c : counts)
        EXPECT_EQ(t.pick(AIKind::Spell, c.minTargets, defense | (c.exact ? AIScore::ExactTargets : 0)), c.slot) << c.name;
    // Castable means fully charged and with no active cooldown. Each condition is broken alone and
    // then restored, and asking by key must refuse just as asking by score does.
    spell.charge = 0.99f;
    EXPECT_EQ(t.pick(AIKind::Spell, 0, defense), -1);
    EXPECT_EQ(t.pickByKey(201), -1);
    spell.charge = 1.0f;
    spell.cooldown->active = true;
    EXPECT_EQ(t.pick(AIKind::Spell, 0, defense), -1);
    EXPECT_EQ(t.pickByKey(201), -1);
    spell.cooldown->active = false;
    EXPECT_EQ(t.pickByKey(201), 0);
    // A spell asked for alone leaves out a skill-immune unit; a spell of more kinds does not.
    Elemental& immune = unit(2, 103, {.x = 3, .speed = -1});
    immune.skillinmune = true;
    // Only the immunity flag differs between this request and the next, so the refusal comes from
    // it alone.
    EXPECT_EQ(t.pick(AIKind::Spell, 0, defense, nullptr, &immune), -1);
    immune.skillinmune = false;
    EXPECT_EQ(t.pick(AIKind::Spell, 0, defense, nullptr, &immune), 0);
}

TEST_F(AISkillTableTest, EnchantsAndBuffsAlreadyLyingOnTheSidesLanes) {
    skill(1, 0, 305, EffectTargetKind::Tile);
    skill(1, 1, 801, EffectTargetKind::Tile);
    skill(1, 2, 802, EffectTargetKind::Tile);
    const AISkillTable& t = table(R"(
        <skill id="305" enchant="1" groundcontrol="4"/>
        <skill id="801" buff="1"/>
        <skill id="802" buff="1" groundcontrol="3"/>)");
    const uint32_t control = AIScore::Ground | AIScore::Control;
    // Nothing lies anywhere: a buff request starts every buff at 10.
    EXPECT_EQ(t.pick(AIKind::Enchant | AIKind::LaneTest, 0, control), 0);
    // 801 has no score and stays at 10, while 802 reaches 10 + 3 = 13 and wins with slot 2.
    EXPECT_EQ(t.pick(AIKind::Buff, 0, control), 2);
    // Lying on an enemy lane counts nothing.
    lane(3).owner = &side(2);
    lane(3).laneEnchant = &effect(305, 2);
    lane(3).laneBuff = &effect(801, 2);
    EXPECT_EQ(t.pick(AIKind::Enchant | AIKind::LaneTest, 0, control), 0);
    // Lying on a lane of the side's own: the lane test skips the enchant; the buff starts at 0.
    lane(0).laneEnchant = &effect(305, 1);
    // Lane 0 is side 1's home lane from the setup, so its owner needs no setting here.
    lane(0).laneBuff = &effect(802, 1);
    EXPECT_EQ(t.pick(AIKind::Enchant | AIKind::LaneTest, 0, control), -1);
    // LaneTest travels in the kinds mask but is no kind to match: without it the same enchant is
    // offered again, though it still lies on lane 0.
    EXPECT_EQ(t.pick(AIKind::Enchant, 0, control), 0);
    // 802 now starts at 0 and gets 3, less than the 10 of 801, so slot 1 wins.
    EXPECT_EQ(t.pick(AIKind::Buff, 0, control), 1);
    lane(0).laneBuff = &effect(801, 1);
    // With no scores asked, 801 has 0 and 802 keeps its start of 10.
    EXPECT_EQ(t.pick(AIKind::Buff, 0, 0), 2);
    // Both lying: only the buff with a score of its own is taken.
    lane(1).owner = &side(1);
    lane(1).laneBuff = &effect(802, 1);
    EXPECT_EQ(t.pick(AIKind::Buff, 0, 0), -1);
    // Both start at 0; the 3 points of 802 lift it above the zero that is refused.
    EXPECT_EQ(t.pick(AIKind::Buff, 0, control), 2);
    // A buff asked for as a spell gets no start.
    EXPECT_EQ(t.pick(AIKind::Buff | AIKind::Spell, 0, control), -1);
}

// A later record with an equal score replaces the held one in half of the cases. With three
// records the last therefore wins 1/2, and the first two share the rest at 1/4 each, not a third
// apiece.
TEST_F(AISkillTableTest, EqualScoresTossForTheLaterRecord) {
    for (int slot = 0; slot < 3; ++slot)
        skill(1, slot, 101 + slot);
    const std::string same = R"(elemental="1" groundattack="5"/>)";
    const uint32_t attack = AIScore::Ground | AIScore::Attack;
    constexpr uint32_t kSeeds = 2000;
    for (int records : {2, 3}) {
        std::string skills;
        for (int i = 0; i < records; ++i)
            skills += "<skill id=\"" + std::to_string(101 + i) + "\" " + same;
        // In the round of two, 103 is still in the bar but not described, so it takes no part in
        // the toss.
        const AISkillTable& t = table(skills);
        std::array<uint32_t, 3> won{};
        for (uint32_t seed = 0; seed < kSeeds; ++seed) {
            // A fixed seed for each pick makes the counts the same on every run. The tolerances of
            // 100 and 80 are a little over four standard deviations (about 22 and 19) for 2000
            // picks.
            scene.match.context.random.seed(seed);
            // A pick of -1 becomes a huge index, which at() turns into an exception instead of a
            // write outside the array.
            ++won.at(static_cast<size_t>(t.pick(AIKind::Elemental, 0, attack)));
        }
        if (records == 2) {
            EXPECT_NEAR(won[1], kSeeds / 2, 100u);
        } else {
            EXPECT_NEAR(won[2], kSeeds / 2, 100u);
            EXPECT_NEAR(won[1], kSeeds / 4, 80u);
            EXPECT_NEAR(won[0], kSeeds / 4, 80u);
        }
    }
}

TEST_F(AISkillTableTest, LaneAndUnitTests) {
    Skill& laneSkill = skill(1, 0, 305, EffectTargetKind::Tile);
    Skill& unitSkill = skill(1, 1, 201, EffectTargetKind::Elemental);
    skill(1, 2, 101);
    laneSkill.lanesFriendly = true;
    laneSkill.noOwnBase = true;
    unitSkill.lanesEnemy = true;
    unitSkill.lanesNeutral = true;
    const AISkillTable& t = table(R"(
        <skill id="305" enchant="1" groundcontrol="4"/>
        <skill id="201" spell="1" grounddefense="4"/>
        <skill id="101" elemental="1" grounddefense="4"/>)");
    lane(1).owner = &side(1);
    // Lanes are 3.6 wide from x = -9, so -3 falls into lane 1 (-5.4 to -1.8), held by side 1, and
    // 0 into lane 2, which has no owner.
    Elemental& inOwnLane = unit(2, 103, {.x = -3, .speed = -1});
    Elemental& inNeutralLane = unit(2, 103, {.x = 0, .speed = -1});
    // The skill's target kind decides which argument is tested: a tile skill looks at the lane, an
    // elemental skill at the lane its unit stands in, and a skill without target at neither.
    const struct {
        const char* name;
        SkillKey key;
        BoardLane* lane;
        Elemental* unit;
        int32_t slot;
    } cases[] = {
        {"no record", 999, nullptr, nullptr, -1},
        {"lane skill on a lane the side holds", 305, &lane(1), nullptr, 0},
        {"lane skill on the side's base", 305, &lane(0), nullptr, -1},
        {"lane skill on a neutral lane", 305, &lane(2), nullptr, -1},
        {"lane skill, a unit is no test", 305, nullptr, &inNeutralLane, 0},
        {"unit skill on a unit in a neutral lane", 201, nullptr, &inNeutralLane, 1},
        {"unit skill on a unit in the side's lane", 201, nullptr, &inOwnLane, -1},
        {"unit skill, a lane is no test", 201, &lane(0), nullptr, 1},
        {"skill without target, both given", 101, &lane(0), &inOwnLane, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t.pickByKey(c.key, c.lane, c.unit), c.slot) << c.name;
        // Without a record there are no kinds to ask for; the choice below would fall through to
        // Elemental and find 101.
        if (c.key == 999)
            continue;
        const uint32_t kinds = c.key == 305 ? AIKind::Enchant : (c.key == 201 ? AIKind::Spell : AIKind::Elemental);
        // Control covers 305 and Defense the other two, so one mask gives all three a score and
        // only the lane and unit tests can refuse.
        const uint32_t scores = AIScore::Ground | AIScore::Control | AIScore::Defense;
        EXPECT_EQ(t.pick(kinds, 0, scores, c.lane, c.unit), c.slot) << c.name;
    }
    // The effect's own test counts too: one that takes only the side's own units refuses the
    // enemy unit whose lane the skill accepts.
    unitSkill.prototype = std::make_unique<Effect>(scene.match.context, 2, 1, Variant::Basic);
    unitSkill.prototype->owner = &side(1);
    EXPECT_EQ(t.pickByKey(201, nullptr, &inNeutralLane), 1);
    // Until here the effect accepts the unit; clearing this one flag makes both ways of asking
    // refuse it.
    unitSkill.prototype->targets.enemy = false;
    EXPECT_EQ(t.pickByKey(201, nullptr, &inNeutralLane), -1);
    EXPECT_EQ(t.pick(AIKind::Spell, 0, AIScore::Ground | AIScore::Defense, nullptr, &inNeutralLane), -1);
}

TEST_F(AISkillTableTest, UnitElementBits) {
    Elemental& unitOfTier2 = unit(2, 203, {.x = 3});
    // An element's bit is set by a value above 0, whatever its size; 0 and negative values set
    // none. The tier bit comes from the unit itself and so remains when all elements are negative.
    // Leaving out air and tier takes 1 and 128 from the full set.
    const struct {
        const char* name;
        std::array<int32_t, 6> elements;
        AirAndTier airAndTier;
        uint32_t bits;
    } cases[] = {
        {"fire of tier 2", {0, 0, 2, 0, 0, 0}, AirAndTier::Counted, AIScore::Fire | AIScore::Tier2},
        {"fire, tier left out", {0, 0, 2, 0, 0, 0}, AirAndTier::LeftOut, AIScore::Fire},
        {"every element", {1, 1, 1, 1, 1, 1}, AirAndTier::Counted, 1 | 4 | 8 | 16 | 32 | 64 | 128},
        {"every element, air and tier left out", {1, 1, 1, 1, 1, 1}, AirAndTier::LeftOut, 4 | 8 | 16 | 32 | 64},
        {"negative values", {-1, -1, -1, -1, -1, -1}, AirAndTier::Counted, AIScore::Tier2},
    };
    for (const auto& c : cases) {
        size_t k = 0;
        // The members stand in the order of the case arrays, so the third number is fire. All six
        // are written in each round, and nothing is left from the unit's definition or the case
        // before.
        for (int32_t Elemental::*element : {&Elemental::air, &Elemental::water, &Elemental::fire, &Elemental::earth,
                                             &Elemental::weak, &Elemental::strong})
            unitOfTier2.*element = c.elements[k++];
        EXPECT_EQ(unitElementBits(unitOfTier2, c.airAndTier), c.bits) << c.name;
    }
    // Without the second argument air is counted, and this unit of category 1 gets no tier bit.
    EXPECT_EQ(unitElementBits(unit(1, 101, {.x = -3})), AIScore::Air);
}

} // namespace
