/*
 * Runs the sentence and plague effects in a live match and checks which units they doom, which
 * friendly units they turn giant and when they end. A test typically spawns the effect by key,
 * sets its fields before the cast, casts it on a lane or a player, then spawns, clones or moves
 * units for it to react to. A sentenced unit carries a death with the sentence's own key, so tests
 * count effects by key at once and then play past the delay to see who dies. Some tests call
 * onTick or the capture hooks directly, which keeps the clock out of the check.
 */
#include "game/rules/sentence_effects.h"

#include "game/rules/death_effects.h"
#include "game/rules/skill.h"
#include "tests/game/rules/effect_recorders.h"
#include "tests/game/rules/killing_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tq::test::HookLog;

class SentenceEffectsTest : public tq::test::KillingFixture {
protected:
    // The match keeps the effect until the test ends: its visual never finishes.
    template <class T>
    T& kept(T& effect) {
        // Must come before the cast: tests go on reading fields such as sentencedCount through the
        // returned reference after the sentence has detached itself, so the object has to outlast
        // its own end.
        tq::test::giveVisual(effect, log);
        return effect;
    }

    // The deaths the sentences of the key made, in the order made.
    std::vector<EffectDeath*> deathsOf(SkillKey key) {
        std::vector<EffectDeath*> deaths;
        for (Effect* effect : effectsOf(key)) {
            // The sentence is registered under the same key as the deaths it makes, so the cast to
            // EffectDeath is what leaves it out of the list.
            if (auto* death = dynamic_cast<EffectDeath*>(effect))
                deaths.push_back(death);
        }
        return deaths;
    }

    // A lasting effect of the key on the unit, whatever its immunity, standing in for another
    // kind's effect.
    void carry(Elemental& unit, SkillKey key) {
        auto made = std::make_unique<tq::test::RecordingEffect>(context(), key, std::to_string(key), log);
        made->duration = -1;
        // The world takes ownership here; the raw pointer is kept only to cast the effect and
        // attach it below.
        Effect* effect = match().world().addEffect(std::move(made));
        effect->cast(&side(1), nullptr, nullptr, nullptr);
        // The cast names no target, so the unit is attached by hand. Forced is needed because the
        // caller hands over a unit with skill immunity.
        effect->attachUnit(&unit, UnitAttach::Forced);
    }

    HookLog log;
};

// -------------------------------------------------------------------------------------------------
// Sentencing

TEST_F(SentenceEffectsTest, ALaneSentenceDoomsUpToItsMaximumInLaneOrder) {
    std::vector<Elemental*> enemies;
    // The keys run 102, 103, 104, 102, 103. The first and fourth units are of one kind, so dooming
    // only the first three shows that order decides and not kind.
    for (int i = 0; i < 5; ++i)
        enemies.push_back(&unitOf(2, 102 + i % 3));
    auto& sentence = kept(spawned<EffectSentence>(401));
    ASSERT_EQ(sentence.maxKills, 3);
    sentence.cast(&side(1), nullptr, &lane(2), nullptr);
    EXPECT_FALSE(sentence.isAttached()) << "it ends with its third sentence";
    // The sentence sat in the lane's enchant slot. Reaching its maximum during the cast frees the
    // slot at once, without waiting for a frame.
    EXPECT_EQ(lane(2).laneEnchant, nullptr);
    const std::vector<EffectDeath*> deaths = deathsOf(401);
    ASSERT_EQ(deaths.size(), 3u);
    for (size_t i = 0; i < deaths.size(); ++i) {
        EXPECT_EQ(deaths[i]->units(), std::vector<Elemental*>{enemies[i]}) << i;
        EXPECT_EQ(deaths[i]->duration, 1.0);
    }
    // The delay is 1 second: at 0.9 all five still live, and the further 0.2 brings the time to
    // 1.1, past the deaths of the first three.
    play(0.9);
    for (const Elemental* unit : enemies)
        EXPECT_TRUE(alive(*unit));
    play(0.2);
    for (size_t i = 0; i < enemies.size(); ++i)
        EXPECT_EQ(alive(*enemies[i]), i >= 3) << i;
}

// On the enemy player: the units it has are spared, the units it spawns are doomed, split parts
// are not; each sentence prices skill 902.
TEST_F(SentenceEffectsTest, APlayerSentenceDoomsTheNextSpawns) {
    Elemental& present = unitOf(2, 102);
    Elemental& big = unitOf(2, 203);
    // One hit point makes the split damage below enough to break the unit, and with splitsAsOne
    // off it leaves two separate parts to check.
    big.hitPoints = 1;
    big.splitsAsOne = false;
    // Category 9 and index 2 give key 902, the key of the sentence spawned below; that match is
    // how the sentence finds the skill to price.
    side(1).skills.push_back(std::make_unique<Skill>(context(), 9, 2, Variant::Basic));
    Skill& priced = *side(1).skills.back();
    priced.cooldown = context().sharedCooldown("Priced");
    priced.baseCost = 50;
    // A cost that fits neither the base nor any increase, so that the 50 read after the cast
    // proves the price was worked out afresh from baseCost.
    priced.cost = 99;
    auto& sentence = kept(spawned<EffectSentence>(902));
    sentence.targets.friendly = false;
    // The sentence outlasts the 1.1 seconds played at the end, so the units spared are not spared
    // because it ran out.
    sentence.duration = 10;
    sentence.delay = 1;
    sentence.costIncrease = 3;
    sentence.cast(&side(1), &side(2), nullptr, nullptr);
    EXPECT_EQ(sentence.players(), std::vector<GamePlayer*>{&side(2)});
    EXPECT_EQ(sentence.sentencedCount, 0);
    EXPECT_EQ(priced.cost, 50);

    Elemental& fresh = unitOf(2, 104);
    EXPECT_EQ(sentence.sentencedCount, 1);
    EXPECT_EQ(fresh.countEffectsWithKey(902), 1);
    // The price is the base plus the increase for each sentence made: 50 + 1 * 3 = 53. It was 50
    // after the cast, when the count was still 0.
    EXPECT_EQ(priced.cost, 53);
    big.takeDamage({.split = true});
    std::vector<Elemental*> parts;
    // Parts are units of their own with new running ids; only parentRunningId ties them to the
    // unit that split.
    for (const std::unique_ptr<Elemental>& unit : side(2).units()) {
        if (unit->parentRunningId == big.runningId)
            parts.push_back(unit.get());
    }
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(sentence.sentencedCount, 1);
    play(1.1);
    EXPECT_FALSE(alive(fresh));
    EXPECT_TRUE(alive(present));
    for (const Elemental* part : parts)
        EXPECT_TRUE(alive(*part) && part->countEffectsWithKey(902) == 0);
}

// A replacement keeps its unit's running id and is not sentenced again; a plain copy is a unit of
// its own and is sentenced, within the maximum.
TEST_F(SentenceEffectsTest, ClonesAreSentencedByTheirRunningIds) {
    Elemental& first = unitOf(2, 102);
    Elemental& second = unitOf(2, 103);
    auto& sentence = kept(spawned<EffectSentence>(401));
    // Without a slot kind the sentence needs no lane to sit in, so it can be set up on two chosen
    // units. The owner, which a cast would give, is set by hand for the same reason.
    sentence.kind = EffectSlotKind::None;
    sentence.duration = 10;
    sentence.owner = &side(1);
    sentence.setUp(nullptr, nullptr, &first);
    sentence.setUp(nullptr, nullptr, &second);
    // setUp only gathers the targets; begin sentences them, which brings the count to 2 of the
    // maximum of 3.
    sentence.begin();
    ASSERT_EQ(sentence.sentencedCount, 2);

    Elemental* replacement = first.clone(&side(2), CloneKind::Replace, CloneMark::Marked);
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(sentence.sentencedCount, 2);
    EXPECT_EQ(replacement->countEffectsWithKey(401), 1) << "the death it took over, no second one";
    Elemental* copy = second.clone(&side(2), CloneKind::Copy, CloneMark::Marked);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(sentence.sentencedCount, 3);
    EXPECT_FALSE(sentence.isAttached()) << "the third sentence was the last";
    // Made after the sentence has detached, so nothing counts it. The one effect it carries came
    // over with the clone from its source.
    Elemental* another = second.clone(&side(2), CloneKind::Copy, CloneMark::Marked);
    ASSERT_NE(another, nullptr);
    EXPECT_EQ(sentence.sentencedCount, 3);
    EXPECT_EQ(another->countEffectsWithKey(401), 1) << "only the death its source carries";
}

// -------------------------------------------------------------------------------------------------
// Giants: the sentence of 04_01 spares friends, makes two giants at most, halfway along the lane

TEST_F(SentenceEffectsTest, OwnUnitsTurnGiantHalfwayAlongTheLane) {
    const struct {
        int caster;
        float waiting, far;
    } cases[] = {{1, -1.5f, 0.0f}, {2, 1.5f, 0.0f}};
    // The sides are mirrored: side 1 waits at -1.5 and side 2 at 1.5, and for both x 0 counts as
    // having reached the offset of 0.5 along the lane.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caster);
        lane(1).setOwner(&side(c.caster), OwnerReset::Reset);
        auto& giants = kept(spawned<EffectSentence>(401));
        ASSERT_EQ(giants.giantMaxSwaps, 2);
        giants.cast(&side(c.caster), nullptr, &lane(1), nullptr);
        Elemental& water = unitOf(c.caster, 102);
        holdAt(water, c.waiting);
        Elemental& secondTier = unitOf(c.caster, 203);
        holdAt(secondTier, c.waiting);
        ASSERT_EQ(giants.giantPending, std::vector<uint64_t>{water.runningId}) << "tier 2 never waits";
        // Called by hand so that the position is tested exactly where holdAt left the unit, with
        // no time passing.
        giants.onTick();
        EXPECT_FALSE(water.giant);

        holdAt(water, c.far);
        holdAt(secondTier, c.far);
        giants.onTick();
        EXPECT_TRUE(water.giant);
        EXPECT_EQ(water.strength, 2);
        EXPECT_FALSE(secondTier.giant);
        EXPECT_TRUE(giants.giantPending.empty());
        // One swap of two is used, so the enchant keeps running and can still take the fire unit.
        EXPECT_LT(now(), giants.endTime);

        Elemental& fire = unitOf(c.caster, 103);
        holdAt(fire, c.far);
        giants.onTick();
        EXPECT_TRUE(fire.giant);
        // The second swap only moves endTime to the present; the effect detaches when the next
        // frame looks at it, hence the frame played before isAttached is read.
        EXPECT_EQ(giants.endTime, now()) << "the second giant ends it";
        frames(1);
        EXPECT_FALSE(giants.isAttached());
        // The second pass uses the same lane with the other caster, so the units of this pass are
        // removed first.
        for (Elemental* unit : {&water, &secondTier, &fire}) {
            match().world().kill(*unit, {});
        }
    }
}

TEST_F(SentenceEffectsTest, AUnitOnALaneWithoutOwnerDoesNotTurnGiant) {
    lane(1).setOwner(&side(1), OwnerReset::Reset);
    auto& giants = kept(spawned<EffectSentence>(401));
    giants.cast(&side(1), nullptr, &lane(1), nullptr);
    Elemental& water = unitOf(1, 102);
    holdAt(water, -1.5f);
    ASSERT_EQ(giants.giantPending.size(), 1u);
    // The unit was queued while the lane was side 1's. Taking the owner away with Keep leaves the
    // queue for the next tick to settle.
    lane(1).setOwner(nullptr, OwnerReset::Keep);
    holdAt(water, 1.0f);
    giants.onTick();
    // The unit is well past halfway, yet it is dropped from the queue without turning, so it gets
    // no second chance later.
    EXPECT_TRUE(giants.giantPending.empty());
    EXPECT_FALSE(water.giant);
}

TEST_F(SentenceEffectsTest, AnUpgradedEnchantEndsWhenItsLaneChangesHands) {
    for (const bool upgraded : {false, true}) {
        SCOPED_TRACE(upgraded ? "upgraded" : "plain");
        lane(1).setOwner(&side(1), OwnerReset::Reset);
        auto& enchant = kept(spawned<EffectSentence>(401));
        enchant.upgraded = upgraded;
        enchant.cast(&side(1), nullptr, &lane(1), nullptr);
        lane(1).setOwner(&side(2), OwnerReset::Reset);
        frames(1);
        EXPECT_EQ(enchant.isAttached(), !upgraded);
        if (!upgraded) {
            // The plain enchant stays and takes the new owner as its starting one. It is then
            // expired by hand to free the lane for the upgraded pass.
            EXPECT_EQ(enchant.startOwner, &side(2));
            enchant.expire();
        }
    }
}

// -------------------------------------------------------------------------------------------------
// Plague (1137) on side 2's lane

TEST_F(SentenceEffectsTest, APlagueSentencesSpecialUnitsAndSlowsCaptures) {
    auto& plague = kept(spawned<EffectPlague>(1137));
    plague.cast(&side(1), nullptr, &lane(2), nullptr);
    ASSERT_EQ(lane(2).laneEnchant, &plague);
    Elemental& plain = unitOf(2, 102);
    EXPECT_TRUE(plain.effects().empty()) << "a unit that is not special is left alone";
    EXPECT_EQ(plague.sentencedCount, 0);

    // Capturing: a stat effect halving the capture's strength, whatever the unit's immunity, until
    // the capture ends; then it ends too.
    Elemental& immune = unitOf(2, 104);
    immune.skillinmune = true;
    const float strength = plain.captureStrength.value;
    ASSERT_GT(strength, 0.0f);
    for (Elemental* capturing : {&plain, &immune}) {
        const float before = capturing->captureStrength.value;
        // The hook a capture would call is called directly, so the slow can be read before any
        // frame runs.
        plague.notifyCaptureStart(capturing);
        const std::vector<Effect*> slows = effectsOf(9906);
        ASSERT_FALSE(slows.empty());
        // The newest slow is the last. In the second pass the plain unit's slow is still in the
        // list, so the first entry would be the wrong one.
        const Effect& slow = *slows.back();
        EXPECT_EQ(capturing->countEffectsWithKey(9906), 1);
        EXPECT_FLOAT_EQ(capturing->captureStrength.value, before / 2);
        EXPECT_EQ(slow.owner, &side(1));
        EXPECT_FALSE(slow.targets.air);
        EXPECT_TRUE(slow.targets.water && slow.targets.weak && slow.targets.friendly && slow.targets.enemy);
        EXPECT_TRUE(slow.ignoresSkillImmunity);
    }
    // The slow leaves the unit at once and the strength returns, but the effect object stays in
    // the match until time is played; the one still counted after that belongs to the immune unit.
    EXPECT_FALSE(plague.onCaptureEnd(&plain));
    EXPECT_EQ(plain.countEffectsWithKey(9906), 0);
    EXPECT_FLOAT_EQ(plain.captureStrength.value, strength);
    play(0.1);
    EXPECT_EQ(effectsOf(9906).size(), 1u) << "the ended capture's slow is gone from the match";

    // A special unit entering is sentenced.
    Elemental& special = heldUnitOf(2, 103);
    special.special = true;
    special.transform.moveTo({6, 0, 0});
    match().world().placeElemental(special, nullptr);
    EXPECT_EQ(special.countEffectsWithKey(1137), 1);
    EXPECT_EQ(plague.sentencedCount, 1);
    play(2.1);
    EXPECT_FALSE(alive(special));
}

// Every special kind entering the plague's lane is sentenced: the Tempest by its air, the Ash and
// the Shadow, which have no element, as strong units.
TEST_F(SentenceEffectsTest, APlagueSentencesEverySpecialKind) {
    auto& plague = kept(spawned<EffectPlague>(1137));
    plague.cast(&side(1), nullptr, &lane(2), nullptr);
    for (const SkillKey key : {501, 603, 607}) {
        Elemental& special = heldUnitOf(2, key);
        // Here the flag comes from each kind's own definition, unlike the tests that set it by
        // hand.
        ASSERT_TRUE(special.special) << key;
        special.transform.moveTo({6, 0, 0});
        match().world().placeElemental(special, nullptr);
        EXPECT_EQ(special.countEffectsWithKey(1137), 1) << key;
    }
    EXPECT_EQ(plague.sentencedCount, 3);
}

// The weak unit passes despite its skill immunity, and is doomed, unless it carries the ward.
TEST_F(SentenceEffectsTest, APlagueTakesTheUnwardedWeakUnit) {
    auto& plague = kept(spawned<EffectPlague>(1137));
    plague.cast(&side(1), nullptr, &lane(2), nullptr);
    Elemental* weak[2] = {};
    for (Elemental*& unit : weak) {
        unit = &unitOf(2, 102);
        becomeKind(*unit, 208);
        // Set only after the unit has entered the lane, so the plague passed it over on entry and
        // the explicit sentence calls below are the first to reach it.
        unit->special = true;
        unit->skillinmune = true;
    }
    carry(*weak[1], 807);
    EXPECT_TRUE(plague.appliesTo(weak[0]));
    EXPECT_FALSE(plague.appliesTo(weak[1]));
    EXPECT_TRUE(plague.sentence(weak[0]));
    EXPECT_FALSE(plague.sentence(weak[1]));
    play(2.1);
    EXPECT_FALSE(alive(*weak[0]));
    EXPECT_TRUE(alive(*weak[1]));
}

// -------------------------------------------------------------------------------------------------
// Definitions

TEST_F(SentenceEffectsTest, TheDefinitionsRead) {
    auto& sentence = spawned<EffectSentence>(401);
    EXPECT_EQ(sentence.kind, EffectSlotKind::Enchant);
    EXPECT_FALSE(sentence.targets.friendly);
    EXPECT_EQ(sentence.maxKills, 3);
    EXPECT_EQ(sentence.delay, 1.0f);
    EXPECT_FALSE(sentence.split);
    EXPECT_EQ(sentence.giantOffset, 0.5f);
    EXPECT_EQ(sentence.giantMaxSwaps, 2);
    EXPECT_FALSE(sentence.tier2);
    auto& plague = spawned<EffectPlague>(1137);
    EXPECT_EQ(plague.kind, EffectSlotKind::Enchant);
    EXPECT_EQ(plague.delay, 2.0f);
    // -1 means no limit, which is why the plague never ends by its count as the sentence does at
    // 3.
    EXPECT_EQ(plague.maxKills, -1);
    EXPECT_EQ(plague.giantMaxSwaps, 0);
}

TEST_F(SentenceEffectsTest, DefinitionsRefuseNumbersThatAreNotFinite) {
    tq::test::LogCapture capture;
    EffectSentence sentence(match().context, 4, 1, Variant::Basic);
    sentence.load(files.write("sentence.xml", R"(<effect rid="EFFE"><properties>
        <sentence delay="inf" maxkills="4" costIncrease="nan"/><giant offset="-nan" maxswaps="1" tier2="1"/>
        </properties></effect>)"),
                  &harness.resources, EffectVisual::Forget);
    // A refused number leaves the value the object was built with, 1 for the delay and 0 for the
    // cost increase and the offset, while the finite attributes beside it are still read.
    EXPECT_EQ(sentence.delay, 1.0f);
    EXPECT_EQ(sentence.maxKills, 4);
    EXPECT_EQ(sentence.costIncrease, 0);
    EXPECT_EQ(sentence.giantOffset, 0);
    EXPECT_EQ(sentence.giantMaxSwaps, 1);
    EXPECT_TRUE(sentence.tier2);
    // Each refusal is logged with the attribute's quoted name, so a maker of definitions can find
    // the bad one.
    const std::string text = capture.text();
    for (const char* name : {"\"delay\"", "\"costIncrease\"", "\"offset\""})
        EXPECT_NE(text.find(name), std::string::npos) << name;
}

} // namespace
