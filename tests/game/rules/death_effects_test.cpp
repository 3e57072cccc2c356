/*
 * Plays killing effects in a match and checks who dies, when, and what follows: shields, kill
 * counts, raised costs, penalties and achievements. The usual path is to create units, spawn an
 * effect by key, override its public fields, cast it, then run frames and read the outcome. An
 * undelayed death strikes at the cast and through hooks while it runs; a delayed one gathers
 * running ids in pendingIds and strikes later. Lightning works through such a list one cooldown at
 * a time, and black magic sorts both sides' units and effects at its cast. The closing tests read
 * definitions and compare two runs of one seed.
 */
#include "game/rules/death_effects.h"

#include "game/rules/combat.h"
#include "game/rules/player_effects.h"
#include "tests/game/rules/effect_recorders.h"
#include "tests/game/rules/killing_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

using tq::test::HookLog;
using tq::test::RecordingEffect;

class DeathEffectsTest : public tq::test::KillingFixture {
protected:
    // A recording effect of the key, cast by the caster on the unit or the player, lasting.
    RecordingEffect& carried(SkillKey key, GamePlayer& caster, Elemental* unit, GamePlayer* player = nullptr) {
        auto made = std::make_unique<RecordingEffect>(context(), key, std::to_string(key), log);
        made->duration = -1;
        // The world takes ownership here, so only a reference is handed out. The downcast relies
        // on addEffect returning the very effect it was given.
        auto& effect = static_cast<RecordingEffect&>(*match().world().addEffect(std::move(made)));
        effect.cast(&caster, player, nullptr, unit);
        return effect;
    }

    // The live units of the side whose parent is the id.
    std::vector<Elemental*> partsOf(int number, uint64_t parent) {
        // The pointers only borrow: the side's list keeps owning the units.
        std::vector<Elemental*> parts;
        for (const std::unique_ptr<Elemental>& unit : side(number).units()) {
            if (unit->parentRunningId == parent)
                parts.push_back(unit.get());
        }
        return parts;
    }

    // The match keeps the effect until the test ends: its visual never finishes.
    void keep(Effect& effect) { tq::test::giveVisual(effect, log); }

    HookLog log;
};

// -------------------------------------------------------------------------------------------------
// The strike

TEST_F(DeathEffectsTest, AnUpgradedStrikeShieldsTheOwnersUnitThatBeatsItsTarget) {
    Elemental& own = unitOf(1, 102);
    auto& strike = spawned<EffectDeath>(301, Variant::Upgraded);
    // Both halves of the test rest on these flags: the strike hits fire, and neither water nor the
    // caster's own side. A changed definition stops the test here instead of failing further down
    // for no clear reason.
    ASSERT_TRUE(strike.targets.fire && !strike.targets.water && !strike.targets.friendly);
    strike.cast(&side(1), nullptr, nullptr, &own);
    EXPECT_TRUE(alive(own));
    const std::vector<Effect*> shields = effectsOf(9912);
    ASSERT_EQ(shields.size(), 1u);
    EXPECT_EQ(shields[0]->owner, &side(1));
    EXPECT_EQ(own.countEffectsWithKey(9912), 1);
    // Shielding is no kill: the count stays at 0 and the unit's id is not entered among those
    // struck.
    EXPECT_EQ(strike.countedKills, 0);
    EXPECT_TRUE(strike.killedIds.empty());

    // The same strike on an enemy fire unit strikes it.
    Elemental& enemy = unitOf(2, 103);
    auto& again = spawned<EffectDeath>(301, Variant::Upgraded);
    again.cast(&side(1), nullptr, nullptr, &enemy);
    EXPECT_FALSE(alive(enemy));
    // Still the one shield from the first half: striking an enemy creates none.
    EXPECT_EQ(effectsOf(9912).size(), 1u);
}

// Each case strikes one fresh enemy unit with the death (201) cast on the unit or on its lane.
TEST_F(DeathEffectsTest, KillsCountByTierAndLane) {
    // On a lane every row counts its kill, even a special tier 2 with the split set. Cast on the
    // unit itself, only the tier 2 killed whole counts. The last two rows differ in the split
    // alone: with it the same unit leaves a part and counts 0. The special flag prevents the part,
    // as the fourth row shows.
    const struct {
        const char* name;
        int key;
        bool special;
        bool split;
        bool onLane;
        int counted;
        bool leavesPart;
    } cases[] = {
        {"tier 1 on a lane", 102, false, false, true, 1, false},
        {"special tier 2 split on a lane", 203, true, true, true, 1, false},
        {"tier 1 without a lane", 102, false, false, false, 0, false},
        {"special tier 2 split without a lane", 203, true, true, false, 0, false},
        {"tier 2 whole", 203, false, false, false, 1, false},
        {"tier 2 split", 203, false, true, false, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Elemental& unit = unitOf(2, c.key);
        // A tier 2 unit starts with 2 hit points and would survive one strike, so every case
        // begins at 1.
        unit.hitPoints = 1;
        unit.special = c.special;
        const uint64_t id = unit.runningId;
        auto& death = spawned<EffectDeath>(201);
        death.split = c.split;
        // Exactly one of lane and unit is passed, so the death finds its victim either through the
        // lane or directly.
        death.cast(&side(1), nullptr, c.onLane ? &lane(2) : nullptr, c.onLane ? nullptr : &unit);
        EXPECT_FALSE(alive(unit));
        EXPECT_EQ(death.countedKills, c.counted);
        // Looking up the dead unit's id leads to the part if there is one, and otherwise still to
        // the dead unit itself. Code that holds an id across a kill can therefore end up with a
        // different object.
        Elemental* found = match().world().findElementalById(id);
        if (c.leavesPart) {
            ASSERT_NE(found, &unit);
            EXPECT_EQ(found->parentRunningId, id);
            EXPECT_EQ(found->category, 1);
            EXPECT_TRUE(alive(*found));
        } else {
            EXPECT_EQ(found, &unit);
        }
        frames(1);
    }
}

// A death on the player strikes its units at the cast and sweeps them again at its end: a unit
// that survived the first strike is not struck twice.
TEST_F(DeathEffectsTest, AUnitIsStruckOnceByOneDeath) {
    Elemental& sturdy = unitOf(2, 203);
    ASSERT_EQ(sturdy.hitPoints, 2);
    auto& death = spawned<EffectDeath>(201);
    death.kind = EffectSlotKind::None;
    // The time limit keeps the death running after its first strike, so that the sweep at its end
    // is a separate event to check.
    death.duration = 1;
    // The fields are read after the death has ended, so the match must not destroy it when it
    // detaches.
    keep(death);
    death.cast(&side(1), &side(2), nullptr, nullptr);
    EXPECT_EQ(sturdy.hitPoints, 1);
    play(1.1);
    EXPECT_FALSE(death.isAttached());
    EXPECT_EQ(sturdy.hitPoints, 1);
    // The set holds the id of a unit that was struck and lives on with 1 hit point, so it cannot
    // be read as a list of the dead.
    EXPECT_TRUE(death.killedIds.contains(sturdy.runningId));
}

TEST_F(DeathEffectsTest, ATwoPartSplitByADelayedDeathLeavesBothParts) {
    Elemental& big = unitOf(2, 203);
    big.hitPoints = 1;
    // With this off the unit breaks into two parts instead of one.
    big.splitsAsOne = false;
    // Built by hand rather than spawned, because castOnOneUnit takes the effect over as a
    // unique_ptr. It needs loadForSkill first, and the split flag and duration are set after that
    // so that loading cannot overwrite them.
    auto made = std::make_unique<EffectDeath>(context(), 2, 1, Variant::Basic, DeathSplit::Split);
    made->loadForSkill(&harness.resources, EffectVisual::Forget);
    made->split = true;
    made->duration = 0.5;
    auto* death = static_cast<EffectDeath*>(castOnOneUnit(context(), std::move(made), &side(1), big));
    ASSERT_NE(death, nullptr);
    keep(*death);
    EXPECT_TRUE(alive(big));
    // The strike is due at 0.5, so 0.6 passes it with a small margin.
    play(0.6);
    EXPECT_FALSE(alive(big));
    const std::vector<Elemental*> parts = partsOf(2, big.runningId);
    ASSERT_EQ(parts.size(), 2u);
    for (const Elemental* part : parts)
        EXPECT_TRUE(alive(*part));
    // The end must empty the list without adding the fresh parts to it, as they are new units that
    // this death never collected.
    EXPECT_TRUE(death->pendingIds.empty());
}

TEST_F(DeathEffectsTest, CountedKillsRaiseTheSkillsCost) {
    // The raise goes to the caster's skill with the death's key, so the test first makes sure that
    // slot 4 holds it.
    Skill& skill = *side(1).skills[4];
    ASSERT_EQ(skill.key(), 201);
    const float base = skill.baseCost;
    unitOf(2, 102);
    unitOf(2, 103);
    auto& death = spawned<EffectDeath>(201);
    ASSERT_EQ(death.costIncrease, 5);
    death.cast(&side(1), nullptr, &lane(2), nullptr);
    EXPECT_EQ(death.countedKills, 2);
    frames(1);
    EXPECT_FALSE(death.isAttached());
    // Two counted kills at a cost step of 5 make 10 on top of the base cost, read once the death
    // has ended.
    EXPECT_EQ(skill.cost, base + 10);
}

// -------------------------------------------------------------------------------------------------
// The meteor (1002)

TEST_F(DeathEffectsTest, TheMeteorAimsAtTheMiddleLaneAndMarksTheComputer) {
    // Lanes count from 0. Five lanes have a single middle, lane 2, for both sides. Six have two,
    // and each side gets its own: side 1 takes lane 2 and side 2 takes lane 3.
    const struct {
        uint32_t lanes;
        int caster;
        size_t middle;
    } cases[] = {{6, 1, 2}, {6, 2, 3}, {5, 1, 2}, {5, 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lanes) + " lanes, side " + std::to_string(c.caster));
        ASSERT_TRUE(match().board.buildUniformLanes(c.lanes, 3, 10));
        std::vector<std::string> told;
        // Sides count from 1 but brains from 0, so caster 1 faces side 2, whose brain is at index
        // 1.
        const size_t opponent = c.caster == 1 ? 1 : 0;
        match().brains[opponent] = std::make_unique<tq::test::RecordingBrain>(told);
        match().brainStepped[opponent] = true;
        auto& meteor = spawned<EffectDeath>(1002);
        meteor.cast(&side(c.caster), nullptr, nullptr, nullptr);
        EXPECT_EQ(meteor.lane, &lane(c.middle));
        // The meteor is bound to the lane but occupies neither of its slots, so a buff or enchant
        // could still use them.
        EXPECT_EQ(lane(c.middle).laneBuff, nullptr);
        EXPECT_EQ(lane(c.middle).laneEnchant, nullptr);
        EXPECT_EQ(told, std::vector<std::string>{"note 1002"});
        play(meteor.duration + 0.1);
        // The opponent's brain hears of the meteor once at the cast and once more when it is over,
        // so a mark it keeps is taken back.
        EXPECT_EQ(told, (std::vector<std::string>{"note 1002", "clear 1002"}));
        // The brain writes into told, which goes out of scope with this pass, so the brain has to
        // be removed first.
        match().brains[opponent].reset();
        match().brainStepped[opponent] = false;
    }
}

// A delayed meteor of the lone human that kills 15 unlocks "MeteoriteKills"; the computer's does not.
TEST_F(DeathEffectsTest, FifteenMeteorKillsOfTheLoneHuman) {
    for (const bool computer : {false, true}) {
        SCOPED_TRACE(computer ? "computer" : "lone human");
        // Built anew in each pass, so an unlock from the human's pass cannot show up in the
        // computer's.
        const tq::test::MatchAchievements achievements(harness);
        side(1).opponentNotLocal = true;
        side(1).ai = computer;
        for (int i = 0; i < 15; ++i)
            unitOf(2, 102);
        auto& meteor = spawned<EffectDeath>(1002);
        meteor.delay = true;
        meteor.targets.friendly = false;
        meteor.duration = 0.5;
        meteor.cast(&side(1), nullptr, nullptr, nullptr);
        // All 15 still stand after the cast: a delayed meteor kills them together at its end,
        // after 0.5 seconds.
        EXPECT_EQ(side(2).units().size(), 15u);
        play(0.6);
        EXPECT_TRUE(side(2).units().empty());
        EXPECT_EQ(achievements.rig.control.isUnlocked(13), !computer);
    }
}

// Stands in for the penalty's definition: every key-9910 effect the match adds starts from these
// amounts.
class PenaltyAmounts : public Effect {
public:
    // In the order air, water, fire, earth. All four are exact binary fractions, so scaling them
    // by 2 loses nothing and the test can compare floats for equality.
    static constexpr std::array<float, 4> kAmounts = {-1, -0.5f, 0.25f, 2};

    // Set up as a lasting listener, so that its onEffectAdded is still there when a penalty is
    // added later in the match.
    explicit PenaltyAmounts(MatchContext& match) : Effect(match, 3, 1, Variant::Basic) {
        listener = true;
        duration = -1;
    }
    bool onEffectAdded(Effect* added) override {
        // The hook sees other effects too, so both the type and the key must match before amounts
        // are written.
        if (auto* penalty = dynamic_cast<EffectResourceMod*>(added); penalty && penalty->key() == 9910) {
            penalty->air = kAmounts[0];
            penalty->water = kAmounts[1];
            penalty->fire = kAmounts[2];
            penalty->earth = kAmounts[3];
        }
        return false;
    }
};

TEST_F(DeathEffectsTest, ADebuffingDeathLeavesTheOpponentAPenaltyPerKill) {
    // This must be in the match before the death ends, or the penalty would be added without these
    // amounts.
    match().world().addEffect(std::make_unique<PenaltyAmounts>(context()))->cast(&side(1), nullptr, nullptr, nullptr);
    for (int i = 0; i < 4; ++i)
        unitOf(2, 102);
    auto& death = spawned<EffectDeath>(201);
    death.delay = true;
    death.debuff = true;
    death.debuffMult = 0.5f;
    death.cast(&side(1), &side(2), nullptr, nullptr);
    // The penalty depends on the kills, and a delayed death has none yet at its cast.
    EXPECT_TRUE(effectsOf(9910).empty());
    frames(1);
    const std::vector<Effect*> penalties = effectsOf(9910);
    // Four kills make one penalty with larger amounts, not four penalties. The factor is 4 kills
    // times debuffMult 0.5, which is 2, so -1 becomes -2 and 0.25 becomes 0.5.
    ASSERT_EQ(penalties.size(), 1u);
    auto* penalty = dynamic_cast<EffectResourceMod*>(penalties[0]);
    ASSERT_NE(penalty, nullptr);
    // The penalised player is also the owner, although side 1 cast the death.
    EXPECT_EQ(penalty->owner, &side(2));
    EXPECT_EQ(penalty->players(), std::vector<GamePlayer*>{&side(2)});
    const std::array<float, 4> scaled = {penalty->air, penalty->water, penalty->fire, penalty->earth};
    for (size_t i = 0; i < scaled.size(); ++i)
        EXPECT_EQ(scaled[i], PenaltyAmounts::kAmounts[i] * 2) << i;
}

// -------------------------------------------------------------------------------------------------
// Hooks

TEST_F(DeathEffectsTest, AnUndelayedDeathStrikesWhatArrives) {
    {
        // A lane enchant strikes the units entering its owned lane.
        auto& enchant = spawned<EffectDeath>(201);
        enchant.kind = EffectSlotKind::Enchant;
        enchant.duration = 5;
        enchant.cast(&side(1), nullptr, &lane(2), nullptr);
        ASSERT_EQ(lane(2).laneEnchant, &enchant);
        // The unit arrives after the cast, so only the enchant's hook can have killed it.
        Elemental& entering = unitOf(2, 102);
        EXPECT_FALSE(alive(entering));
        // Ended by hand, since it would run for 5 seconds and could strike the next block's unit
        // in place of the death on the player.
        enchant.expire();
    }
    {
        // A death on a player strikes the units it spawns.
        auto& onPlayer = spawned<EffectDeath>(201);
        onPlayer.kind = EffectSlotKind::None;
        onPlayer.duration = 5;
        onPlayer.cast(&side(1), &side(2), nullptr, nullptr);
        Elemental& spawnedUnit = unitOf(2, 103);
        EXPECT_FALSE(alive(spawnedUnit));
        onPlayer.expire();
    }
}

// A delayed lane enchant collects what is on and what enters its lane, and strikes it all when it
// ends by time, when cancelled on a lane without owner, and when its lane loses its owner.
TEST_F(DeathEffectsTest, ADelayedDeathStrikesWhatItCollectedWhenItEnds) {
    enum class Ending { Time, Cancel, OwnerLost };
    for (const Ending ending : {Ending::Time, Ending::Cancel, Ending::OwnerLost}) {
        SCOPED_TRACE(static_cast<int>(ending));
        // Only the Cancel pass starts with an ownerless lane; the other two give it to side 2,
        // whose units are used throughout.
        lane(1).setOwner(ending == Ending::Cancel ? nullptr : &side(2), OwnerReset::Reset);
        Elemental& early = unitOf(2, 102);
        holdAt(early, 1.0f);
        auto& death = spawned<EffectDeath>(201);
        death.kind = EffectSlotKind::Enchant;
        death.delay = true;
        death.duration = 1;
        // The death is inspected, and expired once more, after it has ended, so it has to stay in
        // memory.
        keep(death);
        death.cast(&side(1), nullptr, &lane(1), nullptr);
        Elemental& late = unitOf(2, 103);
        holdAt(late, 2.0f);
        // The early unit is collected at the cast in every pass. The late one is collected on
        // entering, which does not happen on a lane without an owner.
        const size_t expected = ending == Ending::Cancel ? 1 : 2;
        EXPECT_EQ(death.pendingIds.size(), expected);
        EXPECT_TRUE(alive(early) && alive(late));
        if (ending == Ending::OwnerLost) {
            // Losing the owner triggers the strike at once, with no time played. The death itself
            // stays attached afterwards, unlike in the passes that run out.
            lane(1).setOwner(nullptr, OwnerReset::Keep);
            EXPECT_TRUE(death.isAttached());
        } else {
            play(1.1);
            EXPECT_FALSE(death.isAttached());
        }
        EXPECT_FALSE(alive(early));
        // In the Cancel pass the late unit was never collected, so it outlives the death.
        EXPECT_EQ(alive(late), ending == Ending::Cancel);
        EXPECT_TRUE(death.pendingIds.empty());
        // Clears what a pass can leave behind: the death still attached after OwnerLost, and the
        // late unit still alive after Cancel.
        death.expire();
        match().world().kill(late, {});
    }
}

TEST_F(DeathEffectsTest, ADelayedDeathCollectsSpawnsAndForgetsDetachedUnits) {
    {
        // On a player: the units spawned while it runs die at its end.
        auto& onPlayer = spawned<EffectDeath>(201);
        onPlayer.kind = EffectSlotKind::None;
        onPlayer.delay = true;
        onPlayer.duration = 1;
        onPlayer.cast(&side(1), &side(2), nullptr, nullptr);
        Elemental& spawnedUnit = unitOf(2, 103);
        EXPECT_TRUE(alive(spawnedUnit));
        play(1.1);
        EXPECT_FALSE(alive(spawnedUnit));
    }
    {
        // On units: one let go of before the end is not struck.
        Elemental& kept = unitOf(2, 102);
        Elemental& released = unitOf(2, 104);
        auto& onUnits = spawned<EffectDeath>(201);
        onUnits.kind = EffectSlotKind::None;
        onUnits.delay = true;
        onUnits.duration = 1;
        // A single cast takes one unit, so two are attached here by the separate steps: set the
        // owner, set up each target, then begin. Without the owner line the death would have no
        // caster, since no cast supplies one.
        onUnits.owner = &side(1);
        onUnits.setUp(nullptr, nullptr, &kept);
        onUnits.setUp(nullptr, nullptr, &released);
        onUnits.begin();
        ASSERT_EQ(onUnits.pendingIds.size(), 2u);
        // Detaching must also drop the id from the pending list; otherwise the end would still
        // find the living unit by its id and strike it.
        onUnits.detachUnit(&released, UnitDetach::AlsoFromUnit);
        EXPECT_EQ(onUnits.pendingIds, std::vector<uint64_t>{kept.runningId});
        play(1.1);
        EXPECT_FALSE(alive(kept));
        EXPECT_TRUE(alive(released));
    }
}

// -------------------------------------------------------------------------------------------------
// Lightning (601)

TEST_F(DeathEffectsTest, LightningStrikesOneUnitACooldownApart) {
    for (int i = 0; i < 3; ++i)
        unitOf(2, 102 + i);
    auto& lightning = spawned<EffectDeathDelayed>(601);
    ASSERT_EQ(lightning.cooldown, 1.5f);
    lightning.cast(&side(1), nullptr, &lane(2), nullptr);
    ASSERT_EQ(lightning.pendingIds.size(), 3u);
    // The cast removes the 10 seconds that the definition gives. From then on the lightning ends
    // when its list runs out, however many units it holds.
    EXPECT_EQ(lightning.duration, -1);
    const Skill& skill = *side(1).skills[5];
    ASSERT_EQ(skill.key(), 601);
    // The cost rises at the cast by the number of units collected, before any has died: 3 times 2
    // on top of the base. A plain death instead goes by its counted kills.
    EXPECT_EQ(skill.cost, 3 * 2 + skill.baseCost);

    harness.frame();
    ASSERT_EQ(side(2).units().size(), 2u) << "the first strike falls at the first tick";
    std::vector<double> strikes = {now()};
    // Two more strikes need about 3 seconds, or 180 frames. The limit of 400 lets a lightning that
    // stops striking fail the test instead of hanging it.
    for (int frame = 0; frame < 400 && !side(2).units().empty(); ++frame) {
        const size_t standing = side(2).units().size();
        harness.frame();
        if (side(2).units().size() < standing)
            strikes.push_back(now());
    }
    ASSERT_EQ(strikes.size(), 3u);
    EXPECT_TRUE(lightning.isAttached());
    harness.frame();
    EXPECT_FALSE(lightning.isAttached()) << "ends at the update after the last strike";
    constexpr double kFrame = 1.0 / 60;
    for (size_t i = 1; i < strikes.size(); ++i) {
        // Strikes can only fall on a frame, so a gap is at least the cooldown and at most one
        // frame longer. The 1e-6 absorbs rounding in the summed times.
        EXPECT_GE(strikes[i] - strikes[i - 1], 1.5 - 1e-6) << i;
        EXPECT_LT(strikes[i] - strikes[i - 1], 1.5 + kFrame + 1e-6) << i;
    }
}

TEST_F(DeathEffectsTest, AStormOfSixUnitsOfTheLoneHumanUnlocksStormKills) {
    for (const int count : {5, 6}) {
        SCOPED_TRACE(count);
        const tq::test::MatchAchievements achievements(harness);
        side(1).opponentNotLocal = true;
        for (int i = 0; i < count; ++i)
            unitOf(2, 102);
        spawned<EffectDeathDelayed>(601).cast(&side(1), nullptr, &lane(2), nullptr);
        // Checked straight after the cast, before a frame has run: the unlock depends on how many
        // units were collected, 6 being enough and 5 not.
        EXPECT_EQ(achievements.rig.control.isUnlocked(14), count == 6);
        // Six strikes take about 7.5 seconds, five cooldowns after the first, so 12 seconds finish
        // the storm before the next pass fills the lane.
        play(12);
    }
}

// A bolt whose unit is gone strikes nothing (no strike effect is made, no other unit is hurt) and
// takes its turn all the same.
TEST_F(DeathEffectsTest, ABoltWhoseUnitIsGoneStrikesNothing) {
    Elemental& gone = unitOf(2, 102);
    const uint64_t goneId = gone.runningId;
    match().world().kill(gone, {});
    // A killed unit can still be found by its id for a while. This waits until the match has let
    // go of it, which the next check confirms.
    play(1.5);
    ASSERT_EQ(match().world().findElementalById(goneId), nullptr);
    Elemental& enemy = unitOf(2, 103);
    Elemental& own = unitOf(1, 104);
    auto& lightning = spawned<EffectDeathDelayed>(601);
    lightning.cast(&side(1), nullptr, &lane(2), nullptr);
    ASSERT_EQ(lightning.pendingIds, std::vector<uint64_t>{enemy.runningId});
    // The cast runs normally and collects the living enemy; only then is the list swapped for an
    // id that no longer leads to a unit.
    lightning.pendingIds = {goneId};
    harness.frame();
    // Strikes show up as effects with key 303, so an empty list means that none was made.
    EXPECT_TRUE(effectsOf(303).empty());
    EXPECT_TRUE(alive(enemy));
    EXPECT_TRUE(alive(own));
    EXPECT_TRUE(lightning.pendingIds.empty());
    // The empty bolt still costs a full cooldown: the next strike is put 1.5 seconds after this
    // frame.
    EXPECT_FLOAT_EQ(lightning.nextStrike, static_cast<float>(now()) + 1.5f);
    // With nothing left pending, the end is set to the present time, and a later update carries it
    // out.
    EXPECT_EQ(lightning.endTime, static_cast<float>(now()));
}

class LightningOrderTest : public tq::test::HarnessFixture {};

// The order of the strikes is drawn from the match's generator: one seed, one order.
TEST_F(LightningOrderTest, OneSeedStrikesInOneOrder) {
    const std::string profile = profileFile(matchBody());
    // Each call loads, plays and unloads a match of its own, so two calls share nothing but the
    // profile and the seed. The returned lists hold running ids, so they can only be equal if a
    // fresh match also hands out its ids in the same way.
    const auto order = [&](uint32_t seed) {
        tq::test::MatchHarness played;
        EXPECT_TRUE(played.load(profile, seed));
        EXPECT_TRUE(played.begin());
        GameModule& match = played.match();
        std::vector<uint64_t> ids;
        for (int i = 0; i < 6; ++i)
            ids.push_back(match.world().createElemental(1, 2, false, 0, match.player(2), false)->runningId);
        Effect* lightning = match.world().spawnEffect(601, Variant::Basic);
        lightning->cast(match.player(1), nullptr, &match.board.lanes[2], nullptr);
        std::vector<uint64_t> struck;
        // Six strikes 1.5 seconds apart need about 450 frames; the limit of 600 leaves room and
        // still ends the loop if one never falls.
        for (int frame = 0; frame < 600 && struck.size() < ids.size(); ++frame) {
            played.frame();
            for (uint64_t id : ids) {
                const Elemental* unit = match.world().findElementalById(id);
                // A struck unit may already be gone from the match or still be present with no hit
                // points, so both count. The search keeps an id from being entered again in later
                // frames.
                if ((!unit || unit->hitPoints <= 0) && std::find(struck.begin(), struck.end(), id) == struck.end())
                    struck.push_back(id);
            }
        }
        played.unload();
        return struck;
    };
    const std::vector<uint64_t> first = order(11);
    // Without this, two runs in which nothing was struck would also count as equal.
    EXPECT_EQ(first.size(), 6u);
    EXPECT_EQ(order(11), first);
}

// -------------------------------------------------------------------------------------------------
// Black magic (1004)

TEST_F(DeathEffectsTest, BlackMagicEndsTornadosAndSendsConvertedUnitsHome) {
    Elemental& tornado = unitOf(2, 101);
    becomeKind(tornado, 405);
    Elemental& first = unitOf(1, 102);
    Elemental& second = unitOf(1, 102);
    Elemental* converted[] = {first.clone(&side(2), CloneKind::Copy, CloneMark::Marked),
                              second.clone(&side(2), CloneKind::Copy, CloneMark::Marked)};
    ASSERT_TRUE(converted[0] && converted[1]);
    // The order matters: the tornado comes first and the two converted units stand next to each
    // other. Taking one out of the list while walking it could skip its neighbour, and this
    // arrangement would show it.
    ASSERT_EQ(side(2).units().size(), 3u);
    ASSERT_EQ(side(2).units()[1].get(), converted[0]);
    ASSERT_EQ(side(2).units()[2].get(), converted[1]);
    const uint64_t ids[] = {converted[0]->runningId, converted[1]->runningId};

    auto& magic = spawned<EffectBlackMagic>(1004);
    magic.cast(&side(1), nullptr, nullptr, nullptr);
    EXPECT_FALSE(alive(tornado));
    // The tornado's death is credited to nobody, even though side 1 cast the magic.
    EXPECT_EQ(tornado.deathCause, DeathCause::WithoutKiller);
    EXPECT_TRUE(side(2).units().empty());
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(alive(*converted[i]));
        // The unit sent home is a new object that is reached through the converted unit's id. A
        // pointer kept from before the cast still leads to the dead copy.
        Elemental* home = match().world().findElementalById(ids[i]);
        ASSERT_NE(home, nullptr);
        EXPECT_NE(home, converted[i]);
        EXPECT_EQ(home->owner, &side(1));
        EXPECT_FALSE(home->isClone);
        EXPECT_TRUE(alive(*home));
    }
}

// The caster's units drop the friend keys (401), the opponent's the enemy keys (204); the caster
// drops those keys that others cast on it, the opponent those it cast itself.
TEST_F(DeathEffectsTest, BlackMagicCleansesBothSides) {
    Elemental& own = unitOf(1, 104);
    Elemental& enemy = unitOf(2, 104);
    // Each unit carries one effect of either key, all cast by the other side. What remains on it
    // thus shows that the unit's side decides which list of keys applies.
    RecordingEffect& ownSentence = carried(401, side(2), &own);
    RecordingEffect& ownCurse = carried(204, side(2), &own);
    RecordingEffect& enemySentence = carried(401, side(1), &enemy);
    RecordingEffect& enemyCurse = carried(204, side(1), &enemy);
    RecordingEffect& onCasterByOther = carried(401, side(2), nullptr, &side(1));
    RecordingEffect& onCasterByItself = carried(401, side(1), nullptr, &side(1));
    RecordingEffect& onOpponentByItself = carried(401, side(2), nullptr, &side(2));
    RecordingEffect& onOpponentByCaster = carried(401, side(1), nullptr, &side(2));

    auto& magic = spawned<EffectBlackMagic>(1004);
    ASSERT_EQ(magic.friendCleanse, std::vector<SkillKey>{401});
    ASSERT_EQ(magic.enemyCleanse, std::vector<SkillKey>{204});
    magic.cast(&side(1), nullptr, nullptr, nullptr);
    EXPECT_EQ(own.effects(), std::vector<Effect*>{&ownCurse});
    EXPECT_EQ(enemy.effects(), std::vector<Effect*>{&enemySentence});
    // The tie is cut at both ends: the unit no longer lists the effect, and the effect no longer
    // lists the unit.
    EXPECT_TRUE(ownSentence.units().empty());
    EXPECT_TRUE(enemyCurse.units().empty());
    // On players the caster of an effect decides as well. Side 1 loses the 401 that side 2 cast,
    // side 2 loses its own, and both that side 1 cast remain.
    EXPECT_EQ(side(1).effects(), std::vector<Effect*>{&onCasterByItself});
    EXPECT_EQ(side(2).effects(), std::vector<Effect*>{&onOpponentByCaster});
    EXPECT_TRUE(onCasterByOther.players().empty());
    EXPECT_TRUE(onOpponentByItself.players().empty());
}

// Units of the "kill" keys (102, 103) die the sentence's delay (1.5 s) later, skill-immune or not;
// one carrying the ward (807) is spared, and other kinds are left alone.
TEST_F(DeathEffectsTest, BlackMagicDoomsTheListedKinds) {
    Elemental& warded = unitOf(2, 102);
    carried(807, side(2), &warded);
    Elemental& immune = unitOf(2, 103);
    immune.skillinmune = true;
    Elemental& other = unitOf(2, 104);
    auto& magic = spawned<EffectBlackMagic>(1004);
    ASSERT_EQ(magic.killKinds, (std::vector<SkillKey>{102, 103}));
    ASSERT_EQ(magic.sentenceDelay, 1.5f);
    magic.cast(&side(1), nullptr, nullptr, nullptr);
    const std::vector<Effect*> dooms = effectsOf(1004);
    // The doom shares the key of the magic that made it, so the two found are the magic itself and
    // a single doom. The warded unit and the one of another kind therefore got none.
    ASSERT_EQ(dooms.size(), 2u);
    EXPECT_EQ(dooms[1]->units(), std::vector<Elemental*>{&immune});
    // 1.4 seconds lie just short of the delay of 1.5, and the 0.2 that follow lead just past it.
    play(1.4);
    EXPECT_TRUE(alive(immune));
    play(0.2);
    EXPECT_FALSE(alive(immune));
    EXPECT_TRUE(alive(warded));
    EXPECT_TRUE(alive(other));
}

// -------------------------------------------------------------------------------------------------
// Definitions

TEST_F(DeathEffectsTest, TheDefinitionsRead) {
    {
        auto& death = spawned<EffectDeath>(201);
        EXPECT_FALSE(death.split || death.delay || death.bypassInmune || death.debuff);
        EXPECT_EQ(death.costIncrease, 5);
        EXPECT_TRUE(death.targets.weak && death.targets.strong);
    }
    {
        auto& strike = spawned<EffectDeath>(301, Variant::Upgraded);
        EXPECT_EQ(strike.kind, EffectSlotKind::Instant);
        EXPECT_TRUE(strike.targets.fire && !strike.targets.air && !strike.targets.water && !strike.targets.earth);
        auto& bolt = spawned<EffectDeath>(303);
        EXPECT_EQ(bolt.kind, EffectSlotKind::Instant);
        EXPECT_TRUE(bolt.targets.enemy && !bolt.targets.friendly);
    }
    {
        auto& lightning = spawned<EffectDeathDelayed>(601);
        EXPECT_EQ(lightning.kind, EffectSlotKind::Instant);
        // The value as read; casting the lightning replaces it with -1.
        EXPECT_EQ(lightning.duration, 10);
        EXPECT_EQ(lightning.cooldown, 1.5f);
        EXPECT_EQ(lightning.costIncrease, 2);
        const Skill& skill = *side(1).skills[5];
        EXPECT_EQ(skill.targetKind, EffectTargetKind::Tile);
        // The match file leaves "enhanced" out: the upgraded skill's cost.
        EXPECT_EQ(skill.baseCost, 45);
    }
    {
        auto& magic = spawned<EffectBlackMagic>(1004);
        EXPECT_EQ(magic.killKinds, (std::vector<SkillKey>{102, 103}));
        EXPECT_FALSE(magic.sentenceSplit);
        EXPECT_EQ(magic.sentenceDelay, 1.5f);
    }
    // The shield given by the upgraded strike, 9912, is one of these: both last without a time
    // limit and may only sit on the owner's side.
    for (const SkillKey key : {9906, 9912}) {
        const Effect& internal = spawned(key);
        EXPECT_EQ(internal.duration, -1) << key;
        EXPECT_TRUE(internal.targets.friendly && !internal.targets.enemy) << key;
    }
    EXPECT_EQ(spawned<EffectResourceMod>(9910).duration, 10);
}

// Numbers that are no finite numbers are refused one by one, each with a log line, the rest read.
TEST_F(DeathEffectsTest, DefinitionsRefuseNumbersThatAreNotFinite) {
    // Must exist before the first load, as the refusals are logged while the definitions are read.
    tq::test::LogCapture capture;
    {
        // The death's penalty scale and cost step.
        EffectDeath death(match().context, 2, 1, Variant::Basic);
        death.load(files.write("death.xml", R"(<effect rid="EFFE"><properties>
            <death debuff="true" debuffMult="nan" costIncrease="inf"/></properties></effect>)"),
                   &harness.resources, EffectVisual::Forget);
        EXPECT_TRUE(death.debuff);
        // A refused number leaves the field at its fallback, 1 for the scale and 0 for the cost
        // step, while the flag in the same element is still read.
        EXPECT_EQ(death.debuffMult, 1.0f);
        EXPECT_EQ(death.costIncrease, 0);
    }
    {
        // The lightning's cooldown.
        EffectDeathDelayed lightning(match().context, 6, 1, Variant::Basic);
        lightning.load(files.write("lightning.xml", R"(<effect rid="EFFE"><properties>
            <lightning cooldown="-inf" costIncrease="3"/></properties></effect>)"),
                       &harness.resources, EffectVisual::Forget);
        EXPECT_EQ(lightning.cooldown, 0);
        EXPECT_EQ(lightning.costIncrease, 3);
    }
    {
        // Black magic's delay; cleanses of unknown sides are ignored.
        EffectBlackMagic magic(match().context, 10, 4, Variant::Basic);
        magic.load(files.write("magic.xml", R"(<effect rid="EFFE"><properties><sentence delay="nan"/>
            <cleanse id="5" target="both"/><cleanse id="6" target="friend"/><kill/></properties></effect>)"),
                   &harness.resources, EffectVisual::Forget);
        EXPECT_EQ(magic.sentenceDelay, 1.0f);
        // The target "both" is neither side, so id 5 lands in no list, while the valid entry after
        // it is kept.
        EXPECT_EQ(magic.friendCleanse, std::vector<SkillKey>{6});
        EXPECT_TRUE(magic.enemyCleanse.empty());
        // A kill entry without an id is not dropped: it adds the key 0.
        EXPECT_EQ(magic.killKinds, std::vector<SkillKey>{0});
    }
    const std::string text = capture.text();
    for (const char* name : {"\"debuffMult\"", "\"costIncrease\"", "\"cooldown\"", "\"delay\""})
        EXPECT_NE(text.find(name), std::string::npos) << name;
}

// -------------------------------------------------------------------------------------------------
// Determinism

// What a seeded match with a lightning and a sentence came to: its frames, the units in the order
// they died, and per frame the strikes and sentence deaths in the match.
struct KillingRun {
    tq::test::HarnessReport report;
    std::vector<uint64_t> died;
    // The first number counts the strikes, key 303, and the second the dooms of key 401, one pair
    // per frame played.
    std::vector<std::array<size_t, 2>> killers;

    // Compares all three members, so a difference in a single frame's report is enough to tell two
    // runs apart.
    bool operator==(const KillingRun&) const = default;
};

class KillingDeterminismTest : public tq::test::HarnessFixture {
protected:
    // Units of both sides from a script; at frame 90 side 1's lightning on side 2's lane, at frame
    // 150 its sentence there; 480 frames of a match of the seed.
    KillingRun play(uint32_t seed) {
        std::vector<tq::test::ScriptedCast> script;
        // Side 2 gets a unit every 20 frames, with keys going round 102, 103, 104: frame 40 gives
        // 104 and frame 60 gives 102 again. Side 1 gets one every 60 frames, from 101 at frame 0
        // to 104 at frame 180.
        for (int frame = 0; frame < 240; frame += 20) {
            script.push_back({.frame = frame, .side = 2, .key = 102 + frame / 20 % 3});
            if (frame % 60 == 0)
                script.push_back({.frame = frame, .side = 1, .key = 101 + frame / 60 % 4});
        }
        tq::test::MatchHarness played;
        KillingRun run;
        EXPECT_TRUE(played.load(profile, seed));
        EXPECT_TRUE(played.begin());
        GameModule& match = played.match();
        for (int frame = 0; frame < 480; ++frame) {
            const SkillKey cast = frame == 90 ? 601 : frame == 150 ? 401 : 0;
            if (cast != 0) {
                Effect* effect = match.world().spawnEffect(cast, Variant::Basic);
                effect->cast(match.player(1), nullptr, &match.board.lanes[2], nullptr);
            }
            // Advances one frame per call, so that deaths and effects can be sampled in between.
            // The reports are joined by hand: frames are appended, and the end frame is that of
            // the latest step.
            const tq::test::HarnessReport step = played.run(1, script);
            run.report.frames.insert(run.report.frames.end(), step.frames.begin(), step.frames.end());
            run.report.endFrame = step.endFrame;
            for (const std::unique_ptr<Elemental>& unit : match.world().deadUnits()) {
                // A dead unit can stay in the list for several frames, so its id is entered only
                // when first seen. That keeps the order of death.
                if (std::find(run.died.begin(), run.died.end(), unit->runningId) == run.died.end())
                    run.died.push_back(unit->runningId);
            }
            std::array<size_t, 2> killers{};
            for (const std::unique_ptr<Effect>& effect : match.world().effects()) {
                killers[0] += effect->key() == 303;
                // The key alone is not enough here: an effect of key 401 counts only if it is an
                // EffectDeath, the type that does the killing.
                killers[1] += effect->key() == 401 && dynamic_cast<const EffectDeath*>(effect.get());
            }
            run.killers.push_back(killers);
        }
        played.unload();
        return run;
    }

    std::string profile = profileFile(matchBody());
};

TEST_F(KillingDeterminismTest, TheSameSeedPlaysTheSameTwiceInOneProcess) {
    const KillingRun first = play(31);
    const KillingRun second = play(31);
    EXPECT_EQ(first, second);
    // The highest count of one kind in a single frame of the first run; above 0 means that it
    // occurred at all.
    const auto most = [&](size_t which) {
        size_t peak = 0;
        for (const std::array<size_t, 2>& killers : first.killers)
            peak = std::max(peak, killers[which]);
        return peak;
    };
    // Two runs in which nothing happened would be equal too. These checks make sure that strikes,
    // dooms and deaths took place; the first run is enough, since the second equals it.
    EXPECT_GE(most(0), 1u) << "the lightning struck";
    EXPECT_GE(most(1), 1u) << "the sentence doomed";
    EXPECT_GE(first.died.size(), 5u);
}

} // namespace
