/*
 * Checks how effects that alter a unit's stats make their change and give it back, from plain
 * speed, strength, capture and stagger changes to lane enchants, shortened cooldowns and the
 * effect on a flag's carrier. The stat tests take a snapshot with numbersOf, cast an effect, end
 * it and expect the same snapshot again. Bare effects from statEffect isolate one change, while
 * loaded ones carry the numbers that DefinitionsLoad pins down. The flag tests use RecordingFlag,
 * which writes into the fixture's log so that the order of drops and takes can be compared as
 * text. Expiry, rezoning and combat are called directly, and frames are run where time has to
 * pass.
 */
#include "game/rules/unit_stat_effects.h"

#include "game/rules/board.h"
#include "game/rules/carried_flag.h"
#include "game/rules/combat.h"
#include "game/rules/cooldown.h"
#include "tests/game/rules/effect_recorders.h"
#include "tests/game/rules/played_effects_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using tq::test::HookLog;

// What effects change of a unit and what follows from it, compared exactly.
struct UnitNumbers {
    // Three numbers per stat, add, mult and value, in the order numbersOf walks the stats:
    // movement fills 0 to 2, captureStrength 3 to 5, captureTime 6 to 8 and staggerTime 9 to 11.
    std::array<float, 12> stats{};
    float velocity = 0;
    float moveSpeed = 0;
    float captureSpeed = 0;
    bool faded = false;
    bool ghostLook = false;

    // Defaulted, so a field added above is compared without further work. Floats are compared with
    // ==, which leaves no tolerance for rounding left over from a change and its undoing.
    bool operator==(const UnitNumbers&) const = default;
};

// Needs a unit with a physics actor and the stub look: the actor pointer is used unchecked, and
// the reference cast throws std::bad_cast for any other kind of look.
UnitNumbers numbersOf(Elemental& unit) {
    UnitNumbers numbers;
    size_t i = 0;
    // A fifth stat in this list needs three more places in UnitNumbers::stats, since the index is
    // not checked against the array's size.
    for (const ElementalStat* stat : {&unit.movement, &unit.captureStrength, &unit.captureTime, &unit.staggerTime}) {
        numbers.stats[i++] = stat->add;
        numbers.stats[i++] = stat->mult;
        numbers.stats[i++] = stat->value;
    }
    // Units walk along x, so this one component holds both speed and direction: positive for side
    // 1 walking out, negative for side 2.
    numbers.velocity = unit.physicsActor()->linearVelocity.x;
    const auto& look = dynamic_cast<const StubElementalFX&>(unit.look());
    numbers.moveSpeed = look.moveSpeed;
    numbers.captureSpeed = look.captureSpeed;
    numbers.faded = look.faded;
    numbers.ghostLook = unit.ghostLook;
    return numbers;
}

// The numbers of an effect's change, set on a bare effect.
struct StatChange {
    // The defaults multiply by 1 and add 0, so a test names just the numbers it wants changed and
    // the rest stay neutral.
    float speedMult = 1;
    float strengthMult = 1;
    float timeMult = 1;
    float staggerAdd = 0;
    float staggerMult = 1;
};

// A flag as the capture mode keeps it, that writes down what its carrier's effect asks of it
// ("drop u1 at -2 ground", "take u3") and lets a unit take it as the capture mode's flag does.
class RecordingFlag : public CarriedFlag {
public:
    // Keeps references to the match and the log, so both have to outlive the flag.
    RecordingFlag(GameModule& match, HookLog& log) : match_(match), log_(log) {}

    void followCarrier(float at) override { x = at; }
    // Takes the position from the unit passed in, or else from the unit the world finds under the
    // carrier's id. When neither is there, x keeps the last position given to followCarrier.
    void drop(uint64_t carrierId, Elemental* unit, FlagLanding landing) override {
        Elemental* from = unit ? unit : match_.world().findElementalById(carrierId);
        if (from)
            x = from->transform.position.x;
        // The cast cuts towards zero, so a drop at -1.9 is logged as "-1". Expected texts have to
        // be built with the same cast.
        log_.push_back("drop u" + std::to_string(carrierId) + " at " + std::to_string(static_cast<int>(x)) +
                       (landing == FlagLanding::OnGround ? " ground" : " handed"));
        // Zero means nobody carries the flag. It has to be cleared here, because handTo refuses
        // every unit while a carrier is set, including the next one in the same step.
        carrier = 0;
        dead = landing == FlagLanding::Handed;
    }
    // Logs the attempt before any check, so a "take" line alone does not prove that the unit got
    // the flag. It is refused when the flag is carried, when the unit has less than 1 hit point,
    // or when the unit already has an effect of key 9907.
    void handTo(Elemental& unit) override {
        log_.push_back("take " + tq::test::unitName(&unit));
        if (carrier != 0 || unit.hitPoints < 1 || unit.countEffectsWithKey(9907) > 0)
            return;
        auto* hold = dynamic_cast<EffectFlagHold*>(match_.world().spawnEffect(9907, Variant::Basic));
        if (!hold)
            return;
        // Carrier and flag are tied together before the cast, so the effect already knows its flag
        // when it is applied to the unit.
        carrier = unit.runningId;
        hold->flag = this;
        // Cast in the name of the unit's own side, because the definition takes friends and not
        // enemies. That lets a killer from the other side pick the flag up with an effect of its
        // own.
        hold->cast(unit.owner, nullptr, nullptr, &unit);
    }

    float x = 0;

private:
    GameModule& match_;
    HookLog& log_;
};

class UnitStatEffectsTest : public tq::test::PlayedEffectsFixture {
protected:
    // Builds the effect without casting it, so a test can still narrow its targets or set its
    // owner first.
    EffectStatsMod& statEffect(EffectSlotKind kind, const StatChange& change, SkillKey key = 204) {
        auto& effect = bare<EffectStatsMod>(key, kind, -1);
        effect.speedMult = change.speedMult;
        effect.strengthMult = change.strengthMult;
        effect.timeMult = change.timeMult;
        effect.staggerAdd = change.staggerAdd;
        effect.staggerMult = change.staggerMult;
        return effect;
    }
    // The change cast by side 1 on the unit alone.
    EffectStatsMod& castOn(Elemental& unit, const StatChange& change) {
        EffectStatsMod& effect = statEffect(EffectSlotKind::Instant, change);
        effect.cast(&side(1), nullptr, nullptr, &unit);
        // Handed back because the caller decides when the change ends, by calling expire on it.
        return effect;
    }

    // Compares addresses, so another effect with the same key on the unit does not count.
    static bool carries(const Elemental& unit, const Effect& effect) {
        return std::find(unit.effects().begin(), unit.effects().end(), &effect) != unit.effects().end();
    }
    // Counts over the whole world, whichever unit an effect belongs to, unlike
    // countEffectsWithKey, which asks a single unit. This is how a surplus effect on an unexpected
    // unit shows up.
    size_t effectsOfKey(SkillKey key) {
        return static_cast<size_t>(std::count_if(match().world().effects().begin(), match().world().effects().end(),
                                                 [key](const auto& effect) { return effect->key() == key; }));
    }
};

// The tests below work out their expected values from these definitions, so a changed number here
// explains failures there, such as the 1.5 of key 204 or the 0.5 of key 409.
TEST_F(UnitStatEffectsTest, DefinitionsLoad) {
    {
        auto& haste = loaded<EffectStatsMod>(204);
        EXPECT_EQ(haste.kind, EffectSlotKind::Instant);
        EXPECT_EQ(haste.duration, 6);
        EXPECT_TRUE(haste.targets.friendly && !haste.targets.enemy && haste.targets.aerial);
        EXPECT_EQ(haste.speedMult, 1.5f);
        EXPECT_EQ(haste.iconId, 4u);
    }
    {
        auto& mire = loaded<EffectStatsMod>(409);
        EXPECT_EQ(mire.kind, EffectSlotKind::Enchant);
        EXPECT_TRUE(!mire.targets.friendly && mire.targets.enemy);
        EXPECT_EQ(mire.speedMult, 0.5f);
        // A strength of 0 is also what makes a unit fade, which is why the enchant test expects
        // ghostLook under this effect.
        EXPECT_EQ(mire.strengthMult, 0.0f);
        EXPECT_EQ(mire.staggerAdd, 0.2f);
        EXPECT_EQ(mire.staggerMult, 1.0f);
        EXPECT_EQ(mire.timeMult, 1.0f);
    }
    {
        auto& quickening = loaded<EffectStatsMod>(509);
        EXPECT_EQ(quickening.cooldownBase, 0.25);
        EXPECT_EQ(quickening.cooldownExtended, 0.1);
        EXPECT_EQ(quickening.uniqueBuffFactor, 0.5);
        // Key 101 is listed and 102 is not, so the cooldown test uses 102 as its unshortened
        // counterpart.
        EXPECT_EQ(quickening.cooldownSkills, (std::unordered_set<SkillKey>{101}));
        EXPECT_EQ(quickening.kind, EffectSlotKind::None);
    }
    EXPECT_EQ(loaded<EffectSpeed>(810).kind, EffectSlotKind::Enchant);
    EXPECT_EQ(loaded<EffectStatsMod>(9905).strengthMult, 0.0f);
    {
        auto& carrier = loaded<EffectFlagHold>(9907);
        EXPECT_EQ(carrier.speedMult, 0.8f);
        EXPECT_EQ(carrier.duration, -1);
        EXPECT_TRUE(carrier.targets.friendly && !carrier.targets.enemy);
    }
    {
        auto& slow = loaded<EffectStatsMod>(9908);
        EXPECT_EQ(slow.speedMult, 0.5f);
        EXPECT_TRUE(!slow.targets.friendly && slow.targets.enemy);
    }
    // The skills of the castable keys.
    side(1).setSkill(2, 4, Variant::Basic, 0, 6);
    side(1).setSkill(8, 10, Variant::Basic, 0, 7);
    // Fatal checks, because the lines after them dereference both slots.
    ASSERT_NE(side(1).skills[6], nullptr);
    ASSERT_NE(side(1).skills[7], nullptr);
    EXPECT_EQ(side(1).skills[6]->targetKind, EffectTargetKind::Elemental);
    EXPECT_TRUE(side(1).skills[6]->unitsFriendly);
    EXPECT_EQ(side(1).skills[6]->cost, 30);
    EXPECT_EQ(side(1).skills[7]->targetKind, EffectTargetKind::Tile);
    EXPECT_TRUE(side(1).skills[7]->lanesFriendly);
}

// A factor of 0 cannot be divided out again, and factors such as 0.3 leave rounding behind, so
// undoing a change by the inverse operation would fail these cases.
TEST_F(UnitStatEffectsTest, ChangesComeBackBitForBit) {
    struct Case {
        const char* name;
        StatChange change;
    };
    const Case cases[] = {
        {"speed 1.5", {.speedMult = 1.5f}},
        {"speed 0", {.speedMult = 0}},
        {"capture time 0", {.timeMult = 0}},
        {"stagger 0", {.staggerMult = 0}},
        {"stagger + 0.2", {.staggerAdd = 0.2f}},
        {"strength 0", {.strengthMult = 0}},
        {"all at once", {.speedMult = 0.3f, .strengthMult = 1e-6f, .timeMult = 3, .staggerAdd = 0.1f, .staggerMult = 7}},
    };
    for (const Case& c : cases) {
        Elemental& unit = walking(103, 1, -5);
        const UnitNumbers before = numbersOf(unit);
        EffectStatsMod& effect = castOn(unit, c.change);
        // Shows that the change took hold; without it, an effect that did nothing would pass the
        // comparison after expire.
        EXPECT_NE(numbersOf(unit), before) << c.name;
        effect.expire();
        EXPECT_EQ(numbersOf(unit), before) << c.name;
        EXPECT_FALSE(carries(unit, effect)) << c.name;
    }
    // Speed 0 stops the unit, and so does the velocity; the look walks at 0.
    Elemental& stopped = walking(103, 2, 5);
    EffectStatsMod& halt = castOn(stopped, {.speedMult = 0});
    EXPECT_EQ(velocityOf(stopped), 0.0f);
    EXPECT_EQ(lookOf(stopped).moveSpeed, 0.0f);
    halt.expire();
    // Side 2 walks towards lower x, so its full speed reads as -1.
    EXPECT_EQ(velocityOf(stopped), -1.0f);
    // Strength 0: nothing captured and faded; given back, the base and not faded.
    Elemental& nerfed = walking(103, 1, -5);
    EffectStatsMod& nerf = castOn(nerfed, {.strengthMult = 0});
    EXPECT_EQ(nerfed.captureStrength.value, 0.0f);
    EXPECT_TRUE(nerfed.ghostLook);
    EXPECT_TRUE(lookOf(nerfed).faded);
    nerf.expire();
    // The base strength of this unit is 4, and the factor is back at 1.
    EXPECT_EQ(nerfed.captureStrength.value, 4.0f);
    EXPECT_EQ(nerfed.captureStrength.mult, 1.0f);
    EXPECT_FALSE(lookOf(nerfed).faded);
}

// Ends two overlapping changes in both orders, since the one that stays must not bring back a
// snapshot that still contains the other.
TEST_F(UnitStatEffectsTest, OverlappingChangesComeBackInEitherOrder) {
    for (bool firstEndsFirst : {true, false}) {
        Elemental& unit = walking(103, 1, -5);
        const UnitNumbers before = numbersOf(unit);
        EffectStatsMod& faster = castOn(unit, {.speedMult = 1.5f});
        const UnitNumbers fasterOnly = numbersOf(unit);
        EffectStatsMod& slower = castOn(unit, {.speedMult = 0.7f});
        // The base speed of 1 times 1.5 times 0.7 gives 1.05. The product is rounded, so this
        // check allows the usual float tolerance.
        EXPECT_FLOAT_EQ(velocityOf(unit), 1.05f);
        (firstEndsFirst ? faster : slower).expire();
        // When the later change ends first, the unit must match the snapshot taken under the
        // earlier one. In the other order no such snapshot exists, so the speed must be exactly
        // 0.7f; working it out as 1.05 / 1.5 could miss by a rounding step.
        if (!firstEndsFirst)
            EXPECT_EQ(numbersOf(unit), fasterOnly);
        else
            EXPECT_TRUE(sameBits(velocityOf(unit), 0.7f));
        (firstEndsFirst ? slower : faster).expire();
        EXPECT_EQ(numbersOf(unit), before) << firstEndsFirst;
    }
    // A strength of 0 given back while a x1.5 stays: 1.5 and not faded.
    Elemental& unit = walking(103, 1, -5);
    EffectStatsMod& more = castOn(unit, {.strengthMult = 1.5f});
    EffectStatsMod& none = castOn(unit, {.strengthMult = 0});
    EXPECT_TRUE(unit.ghostLook);
    none.expire();
    EXPECT_EQ(unit.captureStrength.mult, 1.5f);
    // The base of 4 times the remaining 1.5. The product while both changes ran was 0, from which
    // the 1.5 could not have been recovered.
    EXPECT_EQ(unit.captureStrength.value, 6.0f);
    EXPECT_FALSE(unit.ghostLook);
    EXPECT_FALSE(lookOf(unit).faded);
    more.expire();
    EXPECT_EQ(unit.captureStrength.value, 4.0f);
}

// The filter would refuse both units by the time the effect ends.
TEST_F(UnitStatEffectsTest, AUnitTheFilterNoLongerTakesIsGivenBackAllTheSame) {
    {
        Elemental& flier = unitOf(101, 1);
        frames(70);
        const UnitNumbers before = numbersOf(flier);
        EffectStatsMod& aerialOnly = statEffect(EffectSlotKind::Instant, {.speedMult = 0.5f});
        // With ground units excluded, the filter takes the flier while it is in the air and
        // refuses it once it has been brought down.
        aerialOnly.targets.ground = false;
        aerialOnly.cast(&side(1), nullptr, nullptr, &flier);
        ASSERT_EQ(flier.movement.mult, 0.5f);
        flier.bringDown(0.5);
        frames(60);
        ASSERT_TRUE(flier.isGrounded());
        // Proves the premise: if the filter still took the unit here, the expiry below would test
        // nothing special.
        ASSERT_FALSE(aerialOnly.appliesTo(&flier));
        aerialOnly.expire();
        EXPECT_EQ(numbersOf(flier), before);
    }
    {
        Elemental& unit = walking(102, 1, -5);
        const UnitNumbers before = numbersOf(unit);
        // Frozen before the cast, because the filter below takes weak units alone. The snapshot
        // comes earlier still, so it shows the unit as it is without the freeze.
        unit.freeze(0.5);
        EffectStatsMod& weakOnly = statEffect(EffectSlotKind::Instant, {.speedMult = 0.5f});
        // Replaces the whole filter, so fields not named here fall back to their defaults. All
        // four elements are off, leaving weakness as the one way in.
        weakOnly.targets = {.air = false, .water = false, .fire = false, .earth = false, .weak = true};
        weakOnly.cast(&side(1), nullptr, nullptr, &unit);
        ASSERT_EQ(unit.movement.mult, 0.5f);
        frames(40);
        // The freeze has worn off by now, so the filter would refuse the unit when the effect
        // ends.
        ASSERT_EQ(unit.weak, 0);
        weakOnly.expire();
        EXPECT_EQ(numbersOf(unit), before);
    }
}

TEST_F(UnitStatEffectsTest, AnEnchantChangesTheUnitsInItsLaneOnly) {
    Elemental& enemy = walking(103, 2, -4);
    const UnitNumbers before = numbersOf(enemy);
    // Comes from the definition, so speed, strength and stagger change together and the snapshot
    // has to return on all three.
    auto& mire = loaded<EffectStatsMod>(409);
    mire.cast(&side(1), nullptr, &lane(0), nullptr);
    EXPECT_EQ(enemy.movement.mult, 0.5f);
    // The 0.2 added by the enchant on top of a base of 0.25, with a stagger factor of 1.
    EXPECT_EQ(enemy.staggerTime.value, 0.45f);
    EXPECT_TRUE(enemy.ghostLook);
    EXPECT_TRUE(carries(enemy, mire));
    // Out of the lane: back as it was, and let go of.
    enemy.transform.moveTo({-2, 0, enemy.transform.position.z});
    match().board.rezoneElementals();
    EXPECT_EQ(numbersOf(enemy), before);
    EXPECT_FALSE(carries(enemy, mire));
    // Back in: changed again.
    enemy.transform.moveTo({-4, 0, enemy.transform.position.z});
    match().board.rezoneElementals();
    EXPECT_EQ(enemy.movement.mult, 0.5f);
    EXPECT_TRUE(carries(enemy, mire));
    // A friend of the caster walking in is not touched.
    Elemental& friendly = walking(103, 1, -4);
    EXPECT_EQ(friendly.movement.mult, 1.0f);
    mire.expire();
    EXPECT_EQ(numbersOf(enemy), before);
    // On a lane nobody holds the enchant is cancelled rather than ended: still given back.
    Elemental& walker = walking(103, 2, 0);
    const UnitNumbers unchanged = numbersOf(walker);
    // A second effect of the same key, cast on the lane around x 0 where the walker stands; the
    // first one has already expired.
    auto& stray = loaded<EffectStatsMod>(409);
    stray.cast(&side(1), nullptr, &lane(1), nullptr);
    EXPECT_EQ(walker.movement.mult, 0.5f);
    stray.expire();
    EXPECT_EQ(numbersOf(walker), unchanged);
}

TEST_F(UnitStatEffectsTest, SnowballsAndBuffImmuneUnits) {
    // Created directly and not placed in the world. The filter is asked about it without a cast,
    // so its side and element are set by hand.
    std::unique_ptr<Elemental> snowball = createElementalUnit(context(), 6, 2, Variant::Basic);
    snowball->owner = &side(2);
    snowball->water = 1;
    Elemental& immune = walking(103, 2, 5);
    immune.buffinmune = true;
    auto& enchant = loaded<EffectStatsMod>(409);
    // Carries no change at all, since only the filter's answer matters here. The two effects
    // differ in kind: the snowball is refused by the enchant and taken by the buff, while the
    // immune unit is refused by both.
    EffectStatsMod& buff = statEffect(EffectSlotKind::Buff, {});
    for (EffectStatsMod* effect : {&enchant, &buff})
        effect->owner = &side(1);
    EXPECT_FALSE(enchant.appliesTo(snowball.get()));
    EXPECT_TRUE(buff.appliesTo(snowball.get()));
    EXPECT_FALSE(enchant.appliesTo(&immune));
    EXPECT_FALSE(buff.appliesTo(&immune));
}

TEST_F(UnitStatEffectsTest, DamageGivesTheChangeBackAndAReplacingCloneTakesItForced) {
    Elemental& unit = walking(203, 1, -5);
    const UnitNumbers before = numbersOf(unit);
    auto& haste = loaded<EffectStatsMod>(204);
    haste.cast(&side(1), nullptr, nullptr, &unit);
    EXPECT_EQ(unit.movement.mult, 1.5f);
    // A hit it survives: the change goes, the unit stays attached.
    unit.takeDamage({.oneOnly = true});
    ASSERT_EQ(unit.hitPoints, 1);
    EXPECT_EQ(numbersOf(unit), before);
    EXPECT_TRUE(carries(unit, haste));
    // Being attached and being changed are recorded separately: the unit still lists the effect,
    // but its id has left affectedIds.
    EXPECT_FALSE(haste.affectedIds.contains(unit.runningId));
    // Changed again, then replaced by a clone of its running id: the clone takes the change though
    // the id is recorded.
    EXPECT_TRUE(haste.apply(&unit, StatAttach::Leave, StatRepeat::Once));
    Elemental* clone = unit.clone(nullptr, CloneKind::Replace, CloneMark::Unmarked);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->runningId, unit.runningId);
    // The change sits on the clone once. Had it copied the changed factor and then been changed
    // again, this would read 2.25.
    EXPECT_EQ(clone->movement.mult, 1.5f);
    EXPECT_TRUE(carries(*clone, haste));
    // The replaced unit died without credit: its id stays recorded for the clone.
    EXPECT_LE(unit.hitPoints, 0);
    // Unit and clone share one running id, so the record cannot tell them apart. Removing it with
    // the old unit's death would leave the clone without an entry when the effect ends.
    EXPECT_TRUE(haste.affectedIds.contains(clone->runningId));
    untilEnded(haste);
    EXPECT_EQ(clone->movement.mult, 1.0f);
    EXPECT_FALSE(carries(*clone, haste));
}

// Starts one listed and one unlisted skill under the same effect and compares how long their
// cooldowns run.
TEST_F(UnitStatEffectsTest, ListedSkillsRestartTheirCooldownShortened) {
    holdEveryLaneWithBuffsFrom(0);
    // The expected 5.2 rests on this count, which enters the formula as a factor of 2: 0.5 x 0.1 x
    // 2 is 0.1, plus 0.25 makes 0.35, and 8 x 0.65 is 5.2.
    ASSERT_EQ(match().board.uniqueLaneBuffs[0], 3);
    // Emptied so that the two recording skills land in slots 0 and 1, which the casts and checks
    // below address by index.
    side(1).skills.clear();
    for (SkillKey key : {101, 102}) {
        auto skill = std::make_unique<tq::test::RecordingSkill>(context(), key, log);
        skill->cooldownTime = 8;
        skill->makeReady(side(1));
        side(1).skills.push_back(std::move(skill));
    }
    // Cast on the side itself and before the skills, because the shortening is applied when a
    // skill's cooldown restarts.
    loaded<EffectStatsMod>(509).cast(&side(1), &side(1), nullptr, nullptr);
    ASSERT_EQ(side(1).castSkill(0, nullptr, nullptr, nullptr, CastForce::Forced), CastResult::Cast);
    ASSERT_EQ(side(1).castSkill(1, nullptr, nullptr, nullptr, CastForce::Forced), CastResult::Cast);
    // 8 x (1 - (0.5 x 0.1 x 2 + 0.25)).
    EXPECT_DOUBLE_EQ(side(1).skills[0]->cooldown->endTime - now(), 5.2);
    EXPECT_TRUE(side(1).skills[0]->cooldown->active);
    EXPECT_DOUBLE_EQ(side(1).skills[1]->cooldown->endTime - now(), 8);
}

TEST_F(UnitStatEffectsTest, TheCarrierOfAFlag) {
    RecordingFlag flag(match(), log);
    Elemental& carrier = walking(103, 1, -1);
    flag.handTo(carrier);
    ASSERT_EQ(carrier.countEffectsWithKey(9907), 1);
    // The newest effect stands last in the unit's list, and the flag's effect was cast just now.
    // The cast to the concrete type gives null for anything else, which the assert catches.
    auto* hold = dynamic_cast<EffectFlagHold*>(carrier.effects().back());
    ASSERT_NE(hold, nullptr);
    // It turns round (walking home at 0.8), cannot kill, fights as a weak unit.
    EXPECT_EQ(hold->carrierId, carrier.runningId);
    EXPECT_EQ(flag.carrier, carrier.runningId);
    EXPECT_TRUE(carrier.reversed);
    EXPECT_EQ(carrier.state, ElementalState::Spawning);
    // The unit would walk at +1; turned round and slowed by 0.8 it moves at -0.8.
    EXPECT_FLOAT_EQ(velocityOf(carrier), -0.8f);
    EXPECT_FALSE(carrier.kill);
    EXPECT_EQ(carrier.weak, 1);
    EXPECT_EQ(carrier.strong, 0);
    // A second unit cannot take it from the carrier's effect.
    Elemental& other = walking(103, 1, -2);
    // The effect already has its carrier, so grabbing for another unit must fail and leave the
    // first one in place.
    EXPECT_FALSE(hold->grab(&other));
    // The flag follows.
    frames(90);
    // Exact equality: the flag is given the carrier's position itself, not one that trails a frame
    // behind.
    EXPECT_EQ(flag.x, carrier.transform.position.x);
    EXPECT_LT(carrier.transform.position.x, -1.2f);
    // Killed: dropped where it fell, and the killer takes it in the same step.
    Elemental& killer = walking(102, 2, carrier.transform.position.x + 0.1f);
    // Clears the "take" line of the first handover, so the comparison below covers the fight
    // alone.
    log.clear();
    resolveCombat(carrier, killer, true);
    EXPECT_LE(carrier.hitPoints, 0);
    // Read after the fight but before any frame runs, so the position is still the one where the
    // carrier fell. It is cut to an integer the same way as in RecordingFlag::drop.
    const std::string fell = std::to_string(static_cast<int>(carrier.transform.position.x));
    EXPECT_EQ(log, (HookLog{"drop u" + std::to_string(carrier.runningId) + " at " + fell + " ground",
                            "take " + tq::test::unitName(&killer)}));
    EXPECT_EQ(flag.carrier, killer.runningId);
    EXPECT_EQ(killer.countEffectsWithKey(9907), 1);
    // The fight sets the old effect's end to the current time; that it has let go is checked after
    // one more frame.
    EXPECT_EQ(hold->endTime, now());
    frames(1);
    EXPECT_FALSE(hold->isAttached());
}

TEST_F(UnitStatEffectsTest, TheFlagRefusesTornadoesAndFrozenUnitsAndPassesToAClone) {
    auto& hold = loaded<EffectFlagHold>(9907);
    // The effect is not cast, so its owner is set by hand for the filter to tell friend from
    // enemy.
    hold.owner = &side(1);
    std::unique_ptr<Elemental> tornado = createElementalUnit(context(), 4, 5, Variant::Basic);
    tornado->owner = &side(1);
    tornado->air = 1;
    Elemental& frozen = walking(103, 1, -5);
    frozen.freeze(2);
    Elemental& walker = walking(103, 1, -5);
    EXPECT_FALSE(hold.appliesTo(tornado.get()));
    EXPECT_FALSE(hold.appliesTo(&frozen));
    // The counterpart to the two refusals above: same side and same kind of unit as the frozen
    // one, but not frozen.
    EXPECT_TRUE(hold.appliesTo(&walker));
    // An enemy only as a clone.
    Elemental& enemy = walking(103, 2, 5);
    EXPECT_FALSE(hold.appliesTo(&enemy));
    enemy.isClone = true;
    EXPECT_TRUE(hold.appliesTo(&enemy));
    hold.owner = nullptr;

    RecordingFlag flag(match(), log);
    Elemental& carrier = walking(103, 1, -1);
    flag.handTo(carrier);
    auto* first = dynamic_cast<EffectFlagHold*>(carrier.effects().back());
    ASSERT_NE(first, nullptr);
    // Leaves just the handover to the clone in the log: the drop has to come first, marked as
    // handed, because the flag refuses a new unit while it is carried.
    log.clear();
    Elemental* clone = carrier.clone(nullptr, CloneKind::Replace, CloneMark::Marked);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(log, (HookLog{"drop u" + std::to_string(carrier.runningId) + " at -1 handed",
                            "take " + tq::test::unitName(clone)}));
    EXPECT_EQ(clone->countEffectsWithKey(9907), 1);
    // The clone gets an effect of its own instead of taking over the old carrier's.
    EXPECT_NE(clone->effects().back(), first);
    // Cut off from the flag, so the old effect, which lives on until its unit is gone, no longer
    // has a way to drop what the clone now carries.
    EXPECT_EQ(first->flag, nullptr);
    // The replaced carrier is gone once its death has played, and so is its effect.
    const uint64_t serial = first->serial;
    frames(120);
    EXPECT_EQ(match().world().findEffect(serial), nullptr);
}

TEST_F(UnitStatEffectsTest, DeliveryEndsTheCarriersEffect) {
    RecordingFlag flag(match(), log);
    Elemental& carrier = walking(103, 1, -1);
    flag.handTo(carrier);
    const uint64_t serial = carrier.effects().back()->serial;
    // What the goal does to the carrier that reaches it.
    carrier.removeEffectsWithKey(9907);
    frames(2);
    EXPECT_EQ(match().world().findEffect(serial), nullptr);
    // Also rules out that a new carrier effect was spawned in place of the removed one.
    EXPECT_EQ(effectsOfKey(9907), 0u);
}

TEST_F(UnitStatEffectsTest, TheSpeedEnchantGivesOneHastePerUnitAndParent) {
    auto& tailwind = loaded<EffectSpeed>(810);
    // Cast before any unit exists, so the units below meet the enchant by entering the lane.
    tailwind.cast(&side(1), nullptr, &lane(0), nullptr);
    Elemental& unit = unitOf(103, 1);
    EXPECT_EQ(unit.countEffectsWithKey(204), 1);
    // The factor of the haste, key 204, which the enchant hands out; the enchant itself has key
    // 810.
    EXPECT_EQ(unit.movement.mult, 1.5f);
    // Out and back in: no second haste.
    unit.transform.moveTo({-2, 0, unit.transform.position.z});
    match().board.rezoneElementals();
    unit.transform.moveTo({-4, 0, unit.transform.position.z});
    match().board.rezoneElementals();
    // Counted in the world, so a second haste would be noticed even if it were attached to
    // something other than this unit.
    EXPECT_EQ(effectsOfKey(204), 1u);
    // A part of it entering: none; another unit: its own; an enemy: none.
    Elemental* part = match().world().createElemental(1, 3, false, 0, &side(1), true);
    ASSERT_NE(part, nullptr);
    // Has to be set before the part is placed, since placing it brings it into the lane, where the
    // enchant decides by parent whether a haste was already given.
    part->parentRunningId = unit.runningId;
    part->transform.moveTo({-5, 0, part->transform.position.z});
    match().world().placeElemental(*part, nullptr);
    EXPECT_EQ(part->countEffectsWithKey(204), 0);
    walking(103, 2, -4);
    Elemental& another = unitOf(102, 1);
    EXPECT_EQ(another.countEffectsWithKey(204), 1);
    // One for the first unit and one for this one; the part and the enemy have added none.
    EXPECT_EQ(effectsOfKey(204), 2u);
}

} // namespace
