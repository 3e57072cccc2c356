/*
 * Drives the special unit kinds through a live match and checks how each one fights, captures,
 * dies, splits or casts. Most tests place units by hand at chosen points, step a counted number of
 * frames, or call a unit's own methods directly, then read the units, the lane, the income or the
 * effects. Witness effects attached to a unit record what the match tells its effects, so that
 * order and counts can be checked too. Places matter: units 0.4 apart along x touch, while later
 * pairs in a test are set well away from earlier ones or the earlier ones are killed first. The
 * last test plays one scripted match three times and requires equal results.
 */
#include "game/rules/elemental_variants.h"

#include "engine/physics/physics_actor.h"
#include "game/rules/board_checkpoint.h"
#include "game/rules/board_lane.h"
#include "game/rules/death_effects.h"
#include "game/rules/factory_registries.h"
#include "game/rules/player_effects.h"
#include "game/rules/skill.h"
#include "game/rules/stub_elemental_fx.h"
#include "game/rules/tower.h"
#include "tests/game/rules/killing_fixture.h"
#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

namespace {

// An effect of the match's that hears the deaths and hits of the units it is attached to and
// never ends by itself.
struct Witness : Effect {
    explicit Witness(MatchContext& context) : Effect(context, 0, 0, Variant::Basic) {
        endTime = -1;
        listener = true;
    }
    // Keeps the key and not the pointer, so the list can still be counted after an added effect
    // has ended and been deleted.
    bool onEffectAdded(Effect* added) override {
        addedKeys.push_back(added->key());
        return false;
    }
    bool onUnitHit(Elemental* /*unit*/, Elemental* /*attacker*/) override {
        ++hits;
        return false;
    }
    // Reads hit points that have already been lowered. Each call that finds none left counts as a
    // death, so a unit whose death is announced twice gives 2, which the Tornado's time-to-live
    // test relies on.
    bool onUnitDamaged(Elemental* unit, Elemental* /*killer*/) override {
        if (unit->hitPoints <= 0)
            ++deaths;
        // Runs on every call, whatever points are left. The test that sets it gives its unit a
        // single hit point, so the blow it hears is the fatal one.
        if (atDeath)
            atDeath();
        return false;
    }
    int hits = 0;
    int deaths = 0;
    std::function<void()> atDeath;
    std::vector<SkillKey> addedKeys;
};

// The special units in a begun combat match on board b3: lanes [-9, -3] (side 1's), [-3, 3]
// (nobody's, its checkpoint at 0, taken at a capture value of 10) and [3, 9] (side 2's).
class ElementalVariantsTest : public tq::test::KillingFixture {
protected:
    // A unit of the key standing still at x (and height y) past its spawn, capturing nothing. It
    // enters the world where it stands, and at depth 0, so that neighbours along x touch.
    Elemental& standing(int key, int number, float x, float y = 0) {
        // The first move comes before placing, so that whatever runs on entry sees the wanted
        // position. The second restores x, y and depth 0 exactly, whatever placing did to them.
        // Capturing is switched off first, so a unit put on a checkpoint does not begin to take
        // it.
        Elemental& unit = heldUnitOf(number, key);
        unit.capture = false;
        unit.moveTo({x, y, 0});
        match().world().placeElemental(unit, nullptr);
        unit.moveTo({x, y, 0});
        holdAt(unit, x);
        return unit;
    }
    template <class T>
    T& standingAs(int key, int number, float x, float y = 0) {
        auto* typed = dynamic_cast<T*>(&standing(key, number, x, y));
        EXPECT_NE(typed, nullptr) << key;
        return *typed;
    }
    // A unit walking from x at its own speed, past its spawn.
    Elemental& walking(int key, int number, float x) {
        // Keeps the height the unit was made with, so a flier stays up. After the jump in x the
        // board sorts its units into zones again, and then the state timer is fired by hand, which
        // gets the unit walking without waiting for its spawn to run out.
        Elemental& unit = unitOf(number, key);
        unit.moveTo({x, unit.transform.position.y, 0});
        match().board.rezoneElementals();
        unit.onStateTimer();
        return unit;
    }
    // A unit of the key made aside, changed by the test, then placed.
    template <class T>
    T& placedAfter(int key, int number, const std::function<void(T&)>& change) {
        // The change has to run before placeElemental, because placing reads the fields: a Tornado
        // derives its expiry from timeToLive at that moment, and a later change would not move it.
        // The unit is not pinned here, so a caller that needs it still must move and hold it
        // afterwards.
        auto* unit = dynamic_cast<T*>(&heldUnitOf(number, key));
        EXPECT_NE(unit, nullptr) << key;
        change(*unit);
        match().world().placeElemental(*unit, nullptr);
        return *unit;
    }
    // A witness the match owns, attached to the unit.
    Witness& witnessOn(Elemental& unit) {
        // The static cast relies on addEffect handing back the very object it was given. The world
        // owns the witness from here on; the test just borrows the reference.
        auto* witness = static_cast<Witness*>(match().world().addEffect(std::make_unique<Witness>(match().context)));
        witness->attachUnit(&unit, UnitAttach::Forced);
        return *witness;
    }
    // Matches by key alone and does not ask whether a unit is alive, so tests that count parts
    // kill the earlier ones first. The result is a separate list of pointers, so its units can be
    // killed while looping over it.
    std::vector<Elemental*> unitsOfKey(int number, SkillKey key) {
        std::vector<Elemental*> found;
        for (const std::unique_ptr<Elemental>& unit : side(number).units()) {
            if (unit->key() == key)
                found.push_back(unit.get());
        }
        return found;
    }
    static bool held(Elemental& unit) { return unit.physicsActor()->frozen; }
    // One-sided: it looks in a's list for b's running id. A clone or a split part carries its
    // source's running id, so the answer also holds for a unit that replaced b.
    static bool fought(const Elemental& a, const Elemental& b) { return a.foughtIds.contains(b.runningId); }
    float timeF() { return context().matchChannel().timeF; }
};

TEST_F(ElementalVariantsTest, EveryKindLoadsItsDefinitionAndSkill) {
    // Compared by typeid, which demands the exact class; a dynamic_cast would also accept a class
    // derived from the expected one. The key splits into category and index by hundreds, so 1005
    // becomes category 10, index 5.
    const struct {
        SkillKey key;
        const std::type_info& type;
    } kinds[] = {{406, typeid(ElementalT2)},         {504, typeid(ElementalT2)},        {412, typeid(ElementalT2)},
                 {208, typeid(ElementalWeak)},       {405, typeid(ElementalTornado)},   {501, typeid(ElementalTempest)},
                 {602, typeid(ElementalSnowball)},   {603, typeid(ElementalAsh)},       {607, typeid(ElementalShadow)},
                 {706, typeid(ElementalFlash)},      {1005, typeid(ElementalPrism)}};
    for (const auto& kind : kinds) {
        Elemental& unit = unitOf(1, kind.key);
        EXPECT_EQ(typeid(unit), kind.type) << kind.key;
        EXPECT_EQ(unit.typeCode(), UnitTypeCode::Elemental);
        EXPECT_EQ(unit.subtypeCode(), UnitSubtypeCode::None);
        std::unique_ptr<Skill> skill = createSkill(context(), kind.key / 100, kind.key % 100, Variant::Basic);
        ASSERT_NE(skill, nullptr) << kind.key;
        EXPECT_TRUE(skill->load(1)) << kind.key;
        EXPECT_GT(skill->cost, 0) << kind.key;
    }
    EXPECT_EQ(dynamic_cast<ElementalTornado&>(unitOf(1, 405)).timeToLive, 8.0f);
    auto& tempest = dynamic_cast<ElementalTempest&>(unitOf(1, 501));
    EXPECT_EQ(tempest.lightningCooldown, 2.0f);
    EXPECT_TRUE(tempest.special);
    EXPECT_EQ(tempest.transform.position.y, context().settings.aerialRail);
    auto& snowball = dynamic_cast<ElementalSnowball&>(unitOf(1, 602));
    EXPECT_EQ(snowball.freezeDuration, 1.0f);
    EXPECT_EQ(snowball.acceleration, 0.3f);
    // The two layered kinds speed up in different ways, and each leaves the other way neutral: 603
    // adds 0 and multiplies by 1.2, while 607 adds 0.3 and multiplies by 1.
    const struct {
        SkillKey key;
        int32_t layers;
        float add, mult;
    } layered[] = {{603, 3, 0, 1.2f}, {607, 2, 0.3f, 1}};
    for (const auto& c : layered) {
        Elemental& unit = unitOf(1, c.key);
        auto& layers = dynamic_cast<UnitLayers&>(unit);
        EXPECT_EQ(unit.hitPoints, 1) << c.key;
        EXPECT_TRUE(unit.special) << c.key;
        EXPECT_EQ(layers.layers, c.layers) << c.key;
        EXPECT_EQ(layers.initialLayers, c.layers) << c.key;
        EXPECT_EQ(layers.speedAdd, c.add) << c.key;
        EXPECT_EQ(layers.speedMult, c.mult) << c.key;
    }
    EXPECT_EQ(unitOf(1, 706).captureStrength.value, 1.0f);
    EXPECT_FALSE(unitOf(1, 706).kill) << "the Flash takes no unit's hit point";
    EXPECT_EQ(unitOf(1, 406).fire, 2);
    EXPECT_EQ(unitOf(1, 504).earth, 2);
    EXPECT_EQ(unitOf(1, 412).water, 2);
    // The effects the units cast: the aura and the strike.
    auto& aura = spawned<EffectResourceMod>(9902);
    EXPECT_EQ(aura.air, 0.2f);
    EXPECT_LT(aura.duration, 0);
    EXPECT_EQ(spawned<EffectDeath>(9903).kind, EffectSlotKind::Instant);
}

TEST_F(ElementalVariantsTest, TheWeakUnitLosesItsPointOnlyWhenItMayDieAndIsScoredOn) {
    Elemental& attacker = standing(103, 2, 6);
    // The score decides whether a point is lost, not how many: a score of 2 takes the single point
    // and leaves 0. The other two rows each switch off one of the two conditions, the score or
    // mayDie.
    const struct {
        const char* name;
        bool mayDie;
        int32_t score;
        bool loses;
    } cases[] = {{"scored on", true, 2, true}, {"no score", true, 0, false}, {"may not die", false, 1, false}};
    for (const auto& c : cases) {
        Elemental& weak = standing(208, 1, -6);
        // standing() pinned the body. It is released here so that the check for a held body at the
        // end of the loop can only be met by a stagger, not by the set-up.
        weak.hold(false);
        weak.mayDie = c.mayDie;
        EXPECT_TRUE(weak.fightStart(attacker, 0)) << c.name;
        EXPECT_EQ(weak.state, ElementalState::Moving) << c.name;
        // True means that the hit was accepted, not that it hurt: the rows that lose nothing
        // return true as well. No frame runs in this test, so the distance to the attacker plays
        // no part, and the weak units stacked at -6 never meet each other.
        EXPECT_TRUE(weak.takeHit(&attacker, c.score)) << c.name;
        EXPECT_EQ(weak.hitPoints, c.loses ? 0 : 1) << c.name;
        // With its point gone the unit is Fighting and not yet Dead. takeHit takes the point, and
        // the death itself is not part of that call.
        EXPECT_EQ(weak.state, c.loses ? ElementalState::Fighting : ElementalState::Moving) << c.name;
        if (!c.loses)
            EXPECT_FALSE(held(weak)) << c.name << ": never staggered";
    }
    // A fight-immune attacker's hit is refused.
    Elemental& weak = standing(208, 1, -6);
    attacker.fightInmune = true;
    EXPECT_FALSE(weak.takeHit(&attacker, 1));
    EXPECT_EQ(weak.hitPoints, 1);
}

TEST_F(ElementalVariantsTest, AshAndShadowPeelALayerAFightAndFallToTheirOwnKinds) {
    const struct {
        SkillKey key;
        int32_t layers;
        // Expected speed after a number of fights, from a start of 1. Ash compounds: 1.2 after one
        // fight, 1.44 after two. Shadow adds: 1.3 after one. The last fight of each is never
        // looked up, since the unit dies in it.
        std::function<float(int)> speedAfter;
    } kinds[] = {{603, 3, [](int fights) { return static_cast<float>(std::pow(1.2f, fights)); }},
                 {607, 2, [](int fights) { return 1.0f + 0.3f * static_cast<float>(fights); }}};
    const SkillKey others[] = {103, 102, 104};
    for (const auto& kind : kinds) {
        Elemental& unit = standing(kind.key, 1, 0);
        auto& layers = dynamic_cast<UnitLayers&>(unit);
        for (int fight = 1; fight <= kind.layers; ++fight) {
            // Each fight needs a fresh enemy, since the one before has died, and the element
            // changes with it: fire, water, earth. Ash with three layers meets them all, Shadow
            // with two meets the first two.
            Elemental& enemy = standing(others[(fight - 1) % 3], 2, 0.4f);
            frames(1);
            EXPECT_TRUE(fought(unit, enemy)) << kind.key << " fight " << fight;
            EXPECT_FALSE(alive(enemy)) << kind.key << " fight " << fight;
            if (fight == kind.layers) {
                EXPECT_FALSE(alive(unit)) << kind.key << " dies in its last fight";
                break;
            }
            EXPECT_TRUE(alive(unit)) << kind.key << " fight " << fight;
            EXPECT_EQ(unit.state, ElementalState::Fighting) << kind.key;
            EXPECT_EQ(layers.layers, kind.layers - fight) << kind.key;
            EXPECT_NEAR(unit.movement.value, kind.speedAfter(fight), 1e-5f) << kind.key;
        }
        // One fight against its own kind or its partner takes it.
        for (SkillKey enemyKey : {SkillKey{603}, SkillKey{607}}) {
            // Set six units away from the earlier fights and with all its layers unspent, so its
            // death after a single contact shows that layers do not count against these two kinds.
            Elemental& fresh = standing(kind.key, 1, -6);
            standing(enemyKey, 2, -5.6f);
            frames(1);
            EXPECT_FALSE(alive(fresh)) << kind.key << " against " << enemyKey;
        }
    }
}

TEST_F(ElementalVariantsTest, ALayeredCloneKeepsItsLayersAndSpeed) {
    for (SkillKey key : {SkillKey{603}, SkillKey{607}}) {
        const float x = key == 603 ? -6.0f : 0.0f;
        Elemental& unit = standing(key, 1, x);
        // One fight comes first so that there is something to lose in cloning. A copy that merely
        // started afresh would have the initial layers and the base speed, and the checks below
        // tell that apart from one that kept its source's state.
        standing(104, 2, x + 0.4f);
        frames(1);
        Elemental* copy = unit.clone(nullptr, CloneKind::Copy, CloneMark::Marked);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(dynamic_cast<UnitLayers&>(*copy).layers, dynamic_cast<UnitLayers&>(unit).layers) << key;
        EXPECT_EQ(dynamic_cast<UnitLayers&>(*copy).layers, dynamic_cast<UnitLayers&>(unit).initialLayers - 1) << key;
        EXPECT_EQ(copy->movement.value, unit.movement.value) << key;
        EXPECT_NE(copy->movement.value, copy->movement.base) << key;
        frames(60);
    }
}

TEST_F(ElementalVariantsTest, AnUpgradedAshFinishesAOnePointTierTwoUnitAtTheFightsStart) {
    for (bool upgraded : {false, true}) {
        Elemental& ash = standing(603, 1, upgraded ? -6 : 0);
        ash.upgraded = upgraded;
        Elemental& tierTwo = standing(406, 2, ash.transform.position.x + 0.4f);
        // With one point left, the ordinary hit and the finish at the fight's start both kill it,
        // so the part it leaves behind is what tells the two ways apart.
        tierTwo.hitPoints = 1;
        frames(1);
        EXPECT_FALSE(alive(tierTwo));
        EXPECT_EQ(tierTwo.deathCause, DeathCause::ByKiller);
        // Killed through its hit it splits; finished at the start it does not.
        EXPECT_EQ(unitsOfKey(2, 103).size(), upgraded ? 0u : 1u) << upgraded;
        // The part left by the first pass would otherwise be counted again in the second, which
        // expects none.
        for (Elemental* part : unitsOfKey(2, 103))
            part->takeDamage({});
    }
}

TEST_F(ElementalVariantsTest, TheFlashCapturesInPassingAndOnlyAshAndShadowStopIt) {
    // Lanes are counted from 0, so 1 is the neutral middle lane with its checkpoint at x = 0.
    BoardLane& middle = lane(1);
    Elemental& flash = walking(706, 1, -1.5f);
    float lastX = flash.transform.position.x;
    for (int f = 0; f < 60 && flash.visitedCheckpoints.empty(); ++f) {
        // Read before the frame, since the whole strength has to arrive within the frame that
        // marks the checkpoint as visited. Side 1 drives the value downwards: with a strength of 1
        // it falls by exactly 1.
        const float before = middle.captureValue;
        frames(1);
        EXPECT_NE(flash.state, ElementalState::Capturing);
        EXPECT_GT(flash.transform.position.x, lastX) << "no stop";
        lastX = flash.transform.position.x;
        if (!flash.visitedCheckpoints.empty())
            EXPECT_FLOAT_EQ(middle.captureValue - before, -flash.captureStrength.value)
                << "the whole strength in that frame";
    }
    // The loop may also end by running out of its 60 frames. This stops the test then, before
    // begin() of an empty set would be read.
    ASSERT_EQ(flash.visitedCheckpoints.size(), 1u);
    EXPECT_EQ(flash.captureTarget, *flash.visitedCheckpoints.begin());

    // A fire unit scores on it but takes nothing, and the Flash walks on.
    Elemental& runner = walking(706, 1, -8);
    Elemental& fire = standing(103, 2, -7);
    bool stopped = false;
    for (int f = 0; f < 90; ++f) {
        frames(1);
        // Gathered over every frame, because a halt of a few frames would be over again by the
        // time the loop ends.
        stopped = stopped || runner.state == ElementalState::Fighting || held(runner);
    }
    EXPECT_TRUE(fought(runner, fire));
    EXPECT_TRUE(alive(runner));
    EXPECT_TRUE(alive(fire));
    EXPECT_FALSE(stopped);
    EXPECT_GT(runner.transform.position.x, fire.transform.position.x + 0.5f) << "walked past it";

    for (SkillKey taker : {SkillKey{603}, SkillKey{607}}) {
        Elemental& caught = standing(706, 1, 6);
        standing(taker, 2, 6.4f);
        frames(1);
        EXPECT_FALSE(alive(caught)) << taker;
    }
}

TEST_F(ElementalVariantsTest, ATierTwoUnitSplitsBeforeTheFightAsksItToDie) {
    Elemental& tierTwo = standing(406, 1, 0);
    tierTwo.hitPoints = 1;
    const uint64_t id = tierTwo.runningId;
    size_t partsAtDeath = 0;
    // Counts the parts at the moment the damage is announced. A split that came after the death
    // would leave this at 0, even though the part would be found once the frame is over.
    witnessOn(tierTwo).atDeath = [&] { partsAtDeath = unitsOfKey(1, 103).size(); };
    Elemental& water = standing(102, 2, 0.4f);
    frames(1);
    EXPECT_EQ(partsAtDeath, 1u);
    EXPECT_EQ(tierTwo.state, ElementalState::Dead);
    const std::vector<Elemental*> parts = unitsOfKey(1, 103);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0]->runningId, id);
    EXPECT_EQ(parts[0]->transform.position.x, 0.0f);
    // The part inherits the list of units already fought along with the running id. Without that
    // it would meet the water unit standing 0.4 away as a new enemy.
    EXPECT_TRUE(fought(*parts[0], water)) << "the part does not fight the water unit again";
    EXPECT_TRUE(alive(water));
}

TEST_F(ElementalVariantsTest, ATierTwoUnitSplitInTwoLandsItsFirePartAndKeepsItsAirPartUp) {
    const float rail = context().settings.aerialRail;
    const struct {
        const char* name;
        int32_t air;
        SkillKey secondKey;
        float y;
    } cases[] = {{"fire", 0, 103, 0}, {"air and fire", 1, 101, rail}};
    // With no air the unit splits into two fire parts, so both searches return the same list, and
    // front() and back() pick its two ends. With one air the second part is an air unit, found
    // under its own key. The gap of 0.4 in x proves that two different parts were picked.
    for (const auto& c : cases) {
        Elemental& tierTwo = standing(406, 1, -6, c.y);
        tierTwo.air = c.air;
        tierTwo.splitsAsOne = false;
        tierTwo.hitPoints = 1;
        Elemental& water = standing(102, 2, 6);
        // The split happens inside takeHit itself: no frame runs between this call and the search
        // for the parts.
        ASSERT_TRUE(tierTwo.takeHit(&water, 1)) << c.name;
        std::vector<Elemental*> fireParts = unitsOfKey(1, 103);
        std::vector<Elemental*> secondParts = unitsOfKey(1, c.secondKey);
        ASSERT_FALSE(fireParts.empty()) << c.name;
        ASSERT_FALSE(secondParts.empty()) << c.name;
        Elemental& first = *fireParts.front();
        Elemental& second = *secondParts.back();
        EXPECT_NEAR(second.transform.position.x - first.transform.position.x, 0.4f, 1e-5f) << c.name;
        EXPECT_EQ(second.transform.position.y, c.y) << c.name;
        if (c.air > 0) {
            // The fire part comes down over time and does not jump: it is still in the air after
            // 0.5 s and on the ground after 1.05 s, while the air part stays on the rail.
            play(0.5);
            EXPECT_GT(first.transform.position.y, 0.0f) << c.name;
            play(0.55);
            EXPECT_EQ(first.transform.position.y, 0.0f) << c.name;
            EXPECT_EQ(second.transform.position.y, rail) << c.name;
        }
        for (Elemental* part : {&first, &second, &water})
            part->takeDamage({});
    }
}

TEST_F(ElementalVariantsTest, ATierTwoUnitIsNeverStaggeredAndANoughtScoreChangesNothing) {
    Elemental& tierTwo = standing(504, 1, -6);
    tierTwo.hold(false);
    Witness& witness = witnessOn(tierTwo);
    Elemental& attacker = standing(102, 2, 6);
    // A score of 0 is accepted, yet takes no point and is not announced to the effects. The score
    // of 3 further down takes one point, from 2 to 1, and is announced once.
    EXPECT_TRUE(tierTwo.takeHit(&attacker, 0));
    EXPECT_EQ(tierTwo.hitPoints, 2);
    EXPECT_EQ(witness.hits, 0);
    EXPECT_TRUE(tierTwo.takeHit(&attacker, 3));
    EXPECT_EQ(tierTwo.hitPoints, 1);
    EXPECT_EQ(witness.hits, 1);
    EXPECT_FALSE(held(tierTwo));
    EXPECT_EQ(tierTwo.stateTimer, 0);
    // Refused: a ghost attacker, a fight-immune one.
    attacker.ghost = true;
    EXPECT_FALSE(tierTwo.takeHit(&attacker, 1));
    // Cleared before the next flag is set, so that each refusal has a single cause.
    attacker.ghost = false;
    attacker.fightInmune = true;
    EXPECT_FALSE(tierTwo.takeHit(&attacker, 1));
    EXPECT_EQ(tierTwo.hitPoints, 1);
}

TEST_F(ElementalVariantsTest, TheSnowballFreezesWhatItFightsButNotAshOrShadow) {
    const struct {
        const char* name;
        SkillKey key;
        bool frozenFirst;
        bool fights;
        bool frozenAfter;
    } cases[] = {{"frozen shadow", 607, true, false, true},
                 {"ash", 603, false, true, false},
                 {"fire unit", 103, false, true, true}};
    float x = -7;
    for (const auto& c : cases) {
        Elemental& snowball = standing(602, 1, x);
        Elemental& other = standing(c.key, 2, x + 0.4f);
        // Keeps the other unit alive through the fight, so that its state can still be read after
        // the frame.
        other.mayDie = false;
        if (c.frozenFirst)
            other.freeze(5);
        // Freezes are counted from here, so effects left by earlier rows do not matter: the fire
        // unit has to add exactly one, and the newest is taken from the back.
        const size_t freezes = effectsOf(9901).size();
        frames(1);
        EXPECT_EQ(fought(snowball, other), c.fights) << c.name;
        EXPECT_EQ(other.state == ElementalState::Frozen, c.frozenAfter) << c.name;
        EXPECT_NE(snowball.state, ElementalState::Fighting) << c.name;
        if (c.key == 103) {
            ASSERT_EQ(effectsOf(9901).size(), freezes + 1) << c.name;
            EXPECT_EQ(effectsOf(9901).back()->owner, &side(1));
            EXPECT_NEAR(other.stateTimer, now() + dynamic_cast<ElementalSnowball&>(snowball).freezeDuration, 1e-9)
                << c.name;
        }
        // The rows use x = -7, -1 and 5, one in each lane and far out of touch with one another.
        x += 6;
    }
}

TEST_F(ElementalVariantsTest, OnlyAshAndShadowTakeTheSnowballsPoint) {
    const struct {
        SkillKey key;
        bool snowballDies;
        bool otherDies;
    } cases[] = {{102, false, true}, {104, false, true}, {603, true, false}, {607, true, false}};
    // Ash and Shadow survive here because a fight costs them a layer before it costs their life,
    // whereas the water and earth units have no layers to give.
    for (const auto& c : cases) {
        Elemental& snowball = standing(602, 1, 0);
        Elemental& other = standing(c.key, 2, 0.4f);
        frames(1);
        ASSERT_TRUE(fought(snowball, other)) << c.key;
        EXPECT_EQ(!alive(snowball), c.snowballDies) << c.key;
        EXPECT_EQ(!alive(other), c.otherDies) << c.key;
        // Every row uses the same spot, so both units are killed, whichever has survived, and a
        // frame is run before the next pair is placed there.
        for (Elemental* unit : {&snowball, &other})
            unit->takeDamage({});
        frames(1);
    }
}

TEST_F(ElementalVariantsTest, TheSnowballRollsFasterEveryFrameButNotWhileHeld) {
    // It walks into the middle lane's checkpoint at once and stands there capturing for 1.5 s.
    auto& snowball = dynamic_cast<ElementalSnowball&>(walking(602, 1, -0.4f));
    snowball.modifyMovement(0, 0.5f);
    tq::PhysicsActor& body = *snowball.physicsActor();
    const float rolling = body.linearVelocity.x;
    // One frame is 16 or 17 ms: each adds acceleration x mult over that time.
    const float perFrame = snowball.acceleration * 0.5f / 60.0f;
    frames(1);
    ASSERT_EQ(snowball.state, ElementalState::Capturing);
    while (snowball.state == ElementalState::Capturing) {
        EXPECT_EQ(body.linearVelocity.x, rolling);
        EXPECT_LE(body.force.x, snowball.acceleration * 0.5f) << "a held body stores no more than one frame's push";
        frames(1);
    }
    const auto growth = [&](int count) {
        const float before = body.linearVelocity.x;
        frames(count);
        return body.linearVelocity.x - before;
    };
    // A 16 ms frame gives 4 percent less than this average, which the 10 percent allows for. It
    // also proves that nothing was saved up during the capture: 1.5 s of stored pushes would come
    // out at once as about 0.225 instead of 0.0025. Over 60 frames the uneven lengths even out, so
    // the bound is tighter.
    EXPECT_NEAR(growth(1), perFrame, perFrame * 0.1f);
    EXPECT_NEAR(growth(60), 60 * perFrame, 60 * perFrame * 0.03f);
    // Standing still, it pushes neither way.
    body.linearVelocity.x = 0;
    body.force.x = 0;
    // Ticked by hand, outside a frame, so the force can be read before a physics step uses it up.
    snowball.tick();
    EXPECT_EQ(body.force.x, 0.0f);
}

TEST_F(ElementalVariantsTest, ThePrismsAuraRaisesItsSidesIncomeUntilItDies) {
    const ElementAmounts before = side(1).incomeRates();
    auto& prism = dynamic_cast<ElementalPrism&>(standing(1005, 1, 0));
    // The Prism knows its aura by serial and not by pointer. The lookup gives null once the aura
    // is deleted, which is how a Prism that outlives its aura can tell.
    Effect* aura = match().world().findEffect(prism.auraSerial);
    ASSERT_NE(aura, nullptr);
    EXPECT_EQ(aura->key(), 9902);
    EXPECT_EQ(aura->owner, &side(1));
    EXPECT_FLOAT_EQ(side(1).incomeRates()[0], before[0] + 0.2f);
    // Killed by an earth unit in a fight: the income is what it was, bit for bit.
    standing(104, 2, 0.4f);
    frames(1);
    EXPECT_FALSE(alive(prism));
    // Compared without tolerance. Adding 0.2 and subtracting it again need not restore a float
    // exactly, so income unwound that way could fail here.
    EXPECT_EQ(side(1).incomeRates(), before);
    EXPECT_EQ(prism.auraSerial, 0u);
}

TEST_F(ElementalVariantsTest, APrismsAuraEndedAndDeletedFirstIsLeftAlone) {
    const ElementAmounts before = side(1).incomeRates();
    auto& prism = dynamic_cast<ElementalPrism&>(standing(1005, 1, 0));
    const uint64_t serial = prism.auraSerial;
    // Ending the aura already takes its income away. The Prism then dies still holding the old
    // serial, and the income must not drop a second time.
    match().world().findEffect(serial)->expire();
    EXPECT_EQ(side(1).incomeRates(), before);
    frames(2);
    ASSERT_EQ(match().world().findEffect(serial), nullptr) << "the clean-up deleted it";
    prism.takeDamage({});
    EXPECT_FALSE(alive(prism));
    EXPECT_EQ(side(1).incomeRates(), before);
}

TEST_F(ElementalVariantsTest, TheTempestStrikesBelowItOncePerCooldown) {
    const float rail = context().settings.aerialRail;
    auto& tempest = standingAs<ElementalTempest>(501, 1, -6, rail);
    // A speed of zero keeps the Tempest above -6 throughout, so the distances to the units below
    // stay as placed.
    tempest.modifyMovement(0, 0);
    auto& look = dynamic_cast<StubElementalFX&>(tempest.look());
    const Witness& witness = witnessOn(tempest);
    // Strikes are counted by the effects of key 9903 added to the Tempest itself, which is where
    // the witness is attached.
    const auto strikes = [&] { return std::count(witness.addedKeys.begin(), witness.addedKeys.end(), 9903); };
    // Half a unit aside: touching, but not below it.
    Elemental& aside = standing(104, 2, -5.5f);
    Elemental& first = standing(103, 2, -5.95f);
    EXPECT_TRUE(tempest.canFightWith(first));
    EXPECT_FALSE(tempest.canFightWith(aside));
    frames(1);
    EXPECT_FALSE(alive(first));
    EXPECT_TRUE(alive(aside));
    ASSERT_EQ(strikes(), 1);
    EXPECT_FLOAT_EQ(tempest.lightningReady, timeF() + 2.0f);
    EXPECT_TRUE(tempest.foughtIds.empty()) << "no fight by elements";
    frames(1);
    EXPECT_FALSE(look.nukeReady);

    // Below it again before the cooldown has run: nothing; the frame whose contacts come once it
    // has strikes it.
    Elemental& second = standing(103, 2, -6.05f);
    // A copy of the old time is needed: the strike that ends the wait sets lightningReady two
    // seconds further on, and a loop reading the field would then run on past the strike.
    const float ready = tempest.lightningReady;
    while (timeF() < ready) {
        EXPECT_FALSE(tempest.canFightWith(second));
        EXPECT_FALSE(tempest.meet(second, false)) << "no fight by elements across heights";
        ASSERT_TRUE(alive(second)) << "struck before its cooldown, at " << timeF();
        frames(1);
    }
    EXPECT_FALSE(alive(second));
    EXPECT_EQ(strikes(), 2);
    EXPECT_FLOAT_EQ(tempest.lightningReady, timeF() + 2.0f);
    EXPECT_TRUE(tempest.foughtIds.empty()) << "no fight by elements";
    EXPECT_TRUE(alive(aside));
    EXPECT_TRUE(alive(tempest));

    // Ready again, its look shows it; a clone keeps its lightning.
    play(2.1);
    EXPECT_TRUE(look.nukeReady);
    auto* copy = dynamic_cast<ElementalTempest*>(tempest.clone(nullptr, CloneKind::Copy, CloneMark::Marked));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->lightningReady, tempest.lightningReady);
    EXPECT_EQ(copy->lightningCooldown, tempest.lightningCooldown);
}

TEST_F(ElementalVariantsTest, AGroundedTempestDoesNotFightAFlierAbove) {
    const float rail = context().settings.aerialRail;
    // The heights are swapped here: the Tempest is on the ground and the enemy on the rail, 0.05
    // aside. Lightning reaches downwards only, and units at different heights do not fight by
    // elements, so nothing happens.
    auto& tempest = standingAs<ElementalTempest>(501, 1, 6, 0);
    Elemental& flier = standing(101, 2, 6.05f, rail);
    frames(1);
    EXPECT_FALSE(fought(tempest, flier));
    EXPECT_TRUE(alive(tempest));
    EXPECT_TRUE(alive(flier));
    EXPECT_TRUE(effectsOf(9903).empty());
}

TEST_F(ElementalVariantsTest, ATornadoWithoutATimeIsSpentOnTheFirstGroundedUnitItsContactTakes) {
    const struct {
        const char* name;
        SkillKey key;
        bool skillImmune;
        bool taken;
        bool spends;
    } cases[] = {{"skill-immune", 103, true, false, false},
                 {"grounded air unit", 101, false, true, false},
                 {"fire unit", 103, false, true, true}};
    float x = -6;
    for (const auto& c : cases) {
        // A negative timeToLive leaves expiry negative, so no clock can end this Tornado and its
        // death in the last row must come from the contact. The contact casts its effect in every
        // row, but the immune unit is not taken, and taking an air unit does not use the Tornado
        // up.
        auto& tornado = placedAfter<ElementalTornado>(405, 1, [](ElementalTornado& t) { t.timeToLive = -1; });
        tornado.capture = false;
        tornado.moveTo({x, 0, 0});
        holdAt(tornado, x);
        EXPECT_LT(tornado.expiry, 0);
        const Witness& witness = witnessOn(tornado);
        const auto contactsMade = [&] { return std::count(witness.addedKeys.begin(), witness.addedKeys.end(), 9904); };
        Elemental& other = standing(c.key, 2, x + 0.4f, 0);
        other.skillinmune = c.skillImmune;
        // Noted before the frame because a taken unit is replaced by a clone on the other side.
        // From then on the id leads to the living unit, and the old reference must not be used for
        // that.
        const uint64_t otherId = other.runningId;
        frames(1);
        // A taken unit crosses to the Tornado's side as a clone with its running id.
        ASSERT_EQ(contactsMade(), 1) << c.name;
        Elemental* now = match().world().findElementalById(otherId);
        ASSERT_NE(now, nullptr) << c.name;
        EXPECT_EQ(now->owner == &side(1), c.taken) << c.name;
        EXPECT_TRUE(alive(*now)) << c.name;
        EXPECT_TRUE(tornado.foughtIds.contains(otherId)) << c.name << ": met";
        EXPECT_EQ(alive(tornado), !c.spends) << c.name;
        x += 6;
        if (c.spends)
            continue;
        // A pair meets once, however long it touches.
        frames(30);
        EXPECT_EQ(contactsMade(), 1) << c.name;
    }
}

TEST_F(ElementalVariantsTest, ATornadoDiesAtItsTimeToLiveAndTheEffectsHearTwoDeaths) {
    auto& tornado = placedAfter<ElementalTornado>(405, 1, [](ElementalTornado& t) { t.timeToLive = 3; });
    const float placed = timeF();
    EXPECT_FLOAT_EQ(tornado.expiry, placed + 3.0f);
    Witness& witness = witnessOn(tornado);
    while (alive(tornado)) {
        frames(1);
        // Also the way out of the loop: a Tornado that never died would otherwise keep it running
        // for ever.
        ASSERT_LT(timeF(), placed + 3.1f);
    }
    EXPECT_GE(timeF(), placed + 3.0f);
    EXPECT_EQ(witness.deaths, 2);
    EXPECT_EQ(tornado.deathCause, DeathCause::WithoutKiller);
    EXPECT_LT(tornado.expiry, 0);
    // In combat it never loses a point.
    auto& other = placedAfter<ElementalTornado>(405, 1, [](ElementalTornado&) {});
    Elemental& fire = standing(103, 2, 6);
    EXPECT_TRUE(other.takeHit(&fire, 5));
    EXPECT_EQ(other.hitPoints, 1);
}

// What a run of the nine kinds left: the report and, per side, the tower and the units' sum of
// positions and hit points.
struct VariantsRun {
    tq::test::HarnessReport report;
    std::array<int32_t, 2> towers{};
    std::array<double, 2> positions{};
    std::array<int64_t, 2> hitPoints{};
    // Compares every member exactly, the sums of positions included: a repeat that differs in the
    // last bit of one coordinate counts as a different run.
    bool operator==(const VariantsRun&) const = default;
};

VariantsRun playVariants(tq::test::MatchHarness& harness) {
    VariantsRun run;
    EXPECT_TRUE(harness.load("data/bralls/test/busy.xml", 23));
    EXPECT_TRUE(harness.begin());
    constexpr int kKinds[] = {406, 208, 602, 603, 607, 706, 1005, 501, 405};
    std::vector<tq::test::ScriptedCast> script;
    // Each side casts once every 60 frames, side 2 half a beat later and four kinds ahead: 406 at
    // frame 0 is answered by 607 at frame 30. Ninety rounds give each side every kind ten times.
    // The last cast falls on frame 5370, so the 6000 frames leave 630 for the units to play out.
    for (int i = 0; i < 90; ++i) {
        script.push_back({.frame = i * 60, .side = 1, .key = kKinds[i % 9]});
        script.push_back({.frame = i * 60 + 30, .side = 2, .key = kKinds[(i + 4) % 9]});
    }
    run.report = harness.run(6000, script);
    for (int side = 1; side <= 2; ++side) {
        const GamePlayer& player = *harness.match().player(side);
        const size_t s = static_cast<size_t>(side - 1);
        run.towers[s] = player.tower->hitpoints;
        for (const std::unique_ptr<Elemental>& unit : player.units()) {
            run.positions[s] += unit->transform.position.x + unit->transform.position.y;
            run.hitPoints[s] += unit->hitPoints;
        }
    }
    return run;
}

TEST(ElementalVariantsDeterminismTest, NineKindsOnFiveLanesRepeatFromTheSeed) {
    // The match data is loaded by a relative path, so the working directory has to be the source
    // tree before a harness loads anything.
    tq::test::WorkingDirectory cwd{tq::test::sourceDir()};
    VariantsRun first;
    {
        tq::test::MatchHarness harness;
        first = playVariants(harness);
        // These two bounds keep the comparison from being empty: a match that ended at once, or
        // whose casts were refused, would also repeat perfectly.
        EXPECT_GT(first.report.frames.size(), 1000u);
        size_t mostUnits = 0;
        for (const tq::test::FrameFigures& figures : first.report.frames)
            mostUnits = std::max(mostUnits, figures.units[0] + figures.units[1]);
        EXPECT_GT(mostUnits, 10u);
        harness.unload();
        // Played again on the harness just unloaded, which shows up state that survives an unload.
        // The fresh harness below shows up state that outlives the harness itself.
        EXPECT_EQ(playVariants(harness), first);
    }
    tq::test::MatchHarness again;
    EXPECT_EQ(playVariants(again), first);
}

} // namespace
