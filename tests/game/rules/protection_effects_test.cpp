#include "game/rules/protection_effects.h"

#include "game/rules/combat.h"
#include "game/rules/factory_registries.h"
#include "game/rules/skill.h"
#include "game/rules/tower.h"
#include "tests/game/rules/cast_fixture.h"
#include "tests/game/rules/effect_recorders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using tq::test::HookLog;
using tq::test::RecordingEffect;

class ProtectionEffectsTest : public tq::test::CastFixture {
protected:
    // A recording effect of the key, added to the match and not cast yet.
    RecordingEffect& recording(SkillKey key, const std::string& tag, double duration = -1) {
        auto made = std::make_unique<RecordingEffect>(match().context, key, tag, log);
        made->duration = duration;
        return static_cast<RecordingEffect&>(*match().world().addEffect(std::move(made)));
    }

    // Whether the match still holds the effect (compared by address, never reached through).
    bool inMatch(const Effect* effect) {
        return std::any_of(match().world().effects().begin(), match().world().effects().end(),
                           [effect](const auto& held) { return held.get() == effect; });
    }

    // An effect of the key read from the definition of another key's folder.
    template <class E>
    E& spawnAs(SkillKey key, const std::string& definition) {
        std::unique_ptr<Effect> made = createEffect(match().context, key, Variant::Basic);
        made->load(definition, match().context.resources, EffectVisual::Keep);
        return dynamic_cast<E&>(*match().world().addEffect(std::move(made)));
    }

    Tower& towerOf(int number) { return *side(number).tower; }

    // A side-2 unit of the strength that strikes side 1's tower.
    void strikeSideOne(int32_t strength) {
        Elemental& unit = standing(2, -8);
        unit.strength = strength;
        unit.hitTower(towerOf(1));
    }

    // Ends the effect at the next frame, and runs that frame.
    void endNow(Effect& effect) {
        effect.endTime = now();
        harness.frame();
    }

    HookLog log;
};

// ---------------------------------------------------------------------------------------------
// Immunity 807: 6 s, cleansing 401 and 404, on the caster's own units.

TEST_F(ProtectionEffectsTest, TheDefinitionsRead) {
    auto& immunity = spawn<EffectInmunity>(807);
    EXPECT_EQ(immunity.duration, 6);
    EXPECT_EQ(immunity.cleanseKeys, (std::vector<SkillKey>{401, 404}));
    EXPECT_FALSE(immunity.cleanseOnly);
    EXPECT_FALSE(immunity.targets.enemy);
    EXPECT_EQ(spawn<EffectShield>(512).duration, 9);
    EXPECT_EQ(spawn<EffectGhost>(910).duration, 5);
    EXPECT_EQ(spawn<EffectInvincible>(9999).duration, -1);
    auto& protection = spawn<EffectProtection>(903);
    EXPECT_EQ(protection.hitsLeft, 2);
    EXPECT_EQ(protection.costIncrease, 5.0f);
    EXPECT_EQ(protection.duration, 20);
    EXPECT_NE(protection.iconId, spawn<EffectInvincible>(9999).iconId);
}

TEST_F(ProtectionEffectsTest, AnImmunityStripsSentencesAndGivesBackWhatTheUnitHad) {
    Elemental& unit = standing(1, -5);
    // A sentence of 401 whose end kills what it still carries, and two more effects.
    RecordingEffect& sentence = recording(401, "sentence", 1);
    sentence.atEnd = [&] {
        for (Elemental* carried : sentence.units())
            carried->takeDamage({});
    };
    sentence.cast(&side(2), nullptr, nullptr, &unit);
    recording(404, "curse").cast(&side(2), nullptr, nullptr, &unit);
    RecordingEffect& kept = recording(402, "kept");
    kept.cast(&side(2), nullptr, nullptr, &unit);
    auto& immunity = spawn<EffectInmunity>(807);
    const double cast = now();
    immunity.cast(&side(1), nullptr, nullptr, &unit);
    EXPECT_EQ(unit.effects(), (std::vector<Effect*>{&kept, &immunity}));
    EXPECT_TRUE(sentence.units().empty());
    EXPECT_TRUE(unit.skillinmune);
    waitUntil(cast + 1.5);
    EXPECT_EQ(unit.hitPoints, 1);
    EXPECT_EQ(unit.state, ElementalState::Moving);
    EXPECT_TRUE(unit.skillinmune);
    waitUntil(cast + 6.001);
    EXPECT_FALSE(unit.skillinmune);
    EXPECT_EQ(unit.effects(), std::vector<Effect*>{&kept});

    // A unit let go early gets its own flag back at once.
    auto& again = spawn<EffectInmunity>(807);
    again.cast(&side(1), nullptr, nullptr, &unit);
    ASSERT_TRUE(unit.skillinmune);
    unit.removeEffectsWithKey(807);
    EXPECT_FALSE(unit.skillinmune);
    EXPECT_TRUE(again.protectedIds.empty());
}

TEST_F(ProtectionEffectsTest, AnEnchantOfACleansedKeyIsOfferedAgainAtTheEnd) {
    Elemental& unit = standing(1, -5);
    RecordingEffect& enchant = recording(404, "enchant");
    enchant.kind = EffectSlotKind::Enchant;
    enchant.answer = true;
    enchant.cast(&side(2), nullptr, &lane(0), nullptr);
    enchant.attachUnit(&unit, UnitAttach::Forced);
    auto& immunity = spawn<EffectInmunity>(807);
    immunity.cast(&side(1), nullptr, nullptr, &unit);
    EXPECT_TRUE(unit.effects() == std::vector<Effect*>{&immunity});
    log.clear();
    endNow(immunity);
    EXPECT_EQ(log, HookLog{"enchant cloned " + tq::test::unitName(&unit)});
}

// A 208 is skill-immune by its definition; an immunity of another key than 807 takes it.
TEST_F(ProtectionEffectsTest, AWeakUnitKeepsItsOwnImmunity) {
    for (SkillKey key : {807, 9913}) {
        Elemental& weak = standing(1, -5);
        weak.category = 2;
        weak.index = 8;
        weak.skillinmune = true;
        Elemental& plain = standing(1, -4);
        auto& immunity = spawnAs<EffectInmunity>(key, "data/skills/08_07/effect.xml");
        immunity.cast(&side(1), nullptr, nullptr, &weak);
        immunity.attachUnit(&plain, UnitAttach::Filtered);
        immunity.protect(&plain);
        EXPECT_EQ(immunity.protectedIds.size(), key == 807 ? 1u : 2u) << key;
        endNow(immunity);
        EXPECT_TRUE(weak.skillinmune) << key;
        EXPECT_FALSE(plain.skillinmune) << key;
    }
}

TEST_F(ProtectionEffectsTest, AnImmunitysClonesAreProtected) {
    Elemental& unit = standing(1, -5);
    auto& immunity = spawn<EffectInmunity>(807);
    immunity.cast(&side(1), nullptr, nullptr, &unit);
    Elemental* copy = unit.clone(nullptr, CloneKind::Copy, CloneMark::Unmarked);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->effects(), std::vector<Effect*>{&immunity});
    EXPECT_EQ(immunity.units(), (std::vector<Elemental*>{&unit, copy}));
    EXPECT_TRUE(copy->skillinmune);
    // A marked clone is none of the immunity's.
    Elemental* marked = unit.clone(nullptr, CloneKind::Copy, CloneMark::Marked);
    ASSERT_NE(marked, nullptr);
    EXPECT_TRUE(marked->effects().empty());
    EXPECT_FALSE(marked->skillinmune);
    endNow(immunity);
    EXPECT_FALSE(copy->skillinmune);
}

// ---------------------------------------------------------------------------------------------
// Shield 512: the caster's own one-hit-point units.

TEST_F(ProtectionEffectsTest, AShieldRefusesAUnitOfTwoHitPoints) {
    Elemental& unit = standing(1, -5);
    unit.hitPoints = 2;
    auto& shield = spawn<EffectShield>(512);
    shield.cast(&side(1), nullptr, nullptr, &unit);
    EXPECT_TRUE(shield.units().empty());
    EXPECT_TRUE(unit.effects().empty());
    EXPECT_EQ(unit.hitPoints, 2);
}

TEST_F(ProtectionEffectsTest, AShieldTakesOnePointAndEndsWithItsLastUnit) {
    Elemental& unit = standing(1, -5);
    auto& shield = spawn<EffectShield>(512);
    shield.cast(&side(1), nullptr, nullptr, &unit);
    EXPECT_EQ(unit.hitPoints, 2);
    // A copy carries the shield and its point.
    Elemental* copy = unit.clone(nullptr, CloneKind::Copy, CloneMark::Marked);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->hitPoints, 2);
    EXPECT_EQ(shield.units(), (std::vector<Elemental*>{&unit, copy}));
    // A hit in combat: one point left, the unit leaves at the next tick.
    Elemental& enemy = standing(2, 5);
    EXPECT_TRUE(unit.takeHit(&enemy, 1));
    EXPECT_EQ(unit.hitPoints, 1);
    EXPECT_EQ(shield.units().size(), 2u);
    harness.frame();
    EXPECT_EQ(shield.units(), std::vector<Elemental*>{copy});
    EXPECT_TRUE(unit.effects().empty());
    EXPECT_EQ(unit.hitPoints, 1);
    // Damage outside combat: the copy leaves at once, the last; the shield ends.
    copy->takeDamage({.oneOnly = true});
    EXPECT_EQ(copy->hitPoints, 1);
    EXPECT_TRUE(shield.units().empty());
    EXPECT_TRUE(copy->effects().empty());
    EXPECT_EQ(shield.endTime, now());
    frames(2);
    EXPECT_FALSE(inMatch(&shield));
}

TEST_F(ProtectionEffectsTest, AtTheShieldsEndAUnitKeepsOnePoint) {
    Elemental& unit = standing(1, -5);
    auto& shield = spawn<EffectShield>(512);
    shield.cast(&side(1), nullptr, nullptr, &unit);
    ASSERT_EQ(unit.hitPoints, 2);
    endNow(shield);
    EXPECT_EQ(unit.hitPoints, 1);
    EXPECT_TRUE(unit.effects().empty());
}

// ---------------------------------------------------------------------------------------------
// Ghost 910: the caster's own units for 5 s.

TEST_F(ProtectionEffectsTest, AGhostNeitherFightsNorIsHit) {
    Elemental& ghost = standing(1, -1);
    Elemental& enemy = standing(2, 1, 103);
    auto& effect = spawn<EffectGhost>(910);
    effect.cast(&side(1), nullptr, nullptr, &ghost);
    EXPECT_TRUE(ghost.ghost);
    EXPECT_TRUE(lookOf(ghost).ghost);
    EXPECT_FALSE(Elemental::canFight(ghost, enemy));
    // Even made to meet, neither is hit.
    resolveCombat(ghost, enemy, true);
    EXPECT_EQ(ghost.hitPoints, 1);
    EXPECT_EQ(enemy.hitPoints, 1);
    EXPECT_EQ(ghost.state, ElementalState::Moving);
    endNow(effect);
    EXPECT_FALSE(ghost.ghost);
    EXPECT_FALSE(lookOf(ghost).ghost);
    EXPECT_TRUE(Elemental::canFight(ghost, standing(2, 2, 103)));
}

TEST_F(ProtectionEffectsTest, AGhostsCloneIsListedBothWaysAndMayGoFirst) {
    Elemental& ghost = standing(1, -5);
    auto& effect = spawn<EffectGhost>(910);
    effect.cast(&side(1), nullptr, nullptr, &ghost);
    Elemental* copy = ghost.clone(nullptr, CloneKind::Copy, CloneMark::Marked);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->effects(), std::vector<Effect*>{&effect});
    EXPECT_EQ(effect.units(), (std::vector<Elemental*>{&ghost, copy}));
    EXPECT_TRUE(copy->ghost);
    EXPECT_TRUE(lookOf(*copy).ghost);
    // The copy dies and is deleted once its death has played; the ghost ends afterwards.
    const uint64_t copyId = copy->runningId;
    copy->takeDamage({});
    frames(70);
    EXPECT_EQ(match().world().findElementalById(copyId), nullptr);
    EXPECT_EQ(effect.units(), std::vector<Elemental*>{&ghost});
    endNow(effect);
    EXPECT_FALSE(ghost.ghost);
}

// ---------------------------------------------------------------------------------------------
// Towers: the shield 9999 and protection 903 (2 hits, 5 a point) on side 1's tower of 5.

TEST_F(ProtectionEffectsTest, TheTowerShieldGivesBackWhatAStrikeTook) {
    struct Case {
        int32_t before;
        int32_t strength;
        int32_t after;
    };
    auto& shield = spawn<EffectInvincible>(9999);
    shield.cast(&side(1), &side(1), nullptr, nullptr);
    // A clamped strike of 3 on 2 hit points takes 2, and gets 2 back.
    for (const Case& c : {Case{5, 3, 5}, Case{2, 3, 2}, Case{4, 0, 4}}) {
        towerOf(1).hitpoints = c.before;
        strikeSideOne(c.strength);
        EXPECT_EQ(towerOf(1).hitpoints, c.after) << c.before << " struck by " << c.strength;
    }
}

TEST_F(ProtectionEffectsTest, AProtectionGivesBackWithinItsBudget) {
    side(1).setSkill(9, 3, Variant::Basic, 0, 4);
    ASSERT_NE(side(1).skills[4], nullptr);
    Skill& skill = *side(1).skills[4];
    ASSERT_EQ(skill.baseCost, 30.0f);
    auto& protection = spawn<EffectProtection>(903);
    protection.cast(&side(1), &side(1), nullptr, nullptr);
    // No strength: nothing given, nothing counted.
    strikeSideOne(0);
    EXPECT_EQ(protection.hitsLeft, 2);
    EXPECT_EQ(towerOf(1).hitpoints, 5);
    // Strength 3: 2 of the 3 given back, 3 counted; the budget is spent.
    strikeSideOne(3);
    EXPECT_EQ(towerOf(1).hitpoints, 4);
    EXPECT_EQ(protection.hitsLeft, -1);
    EXPECT_EQ(protection.absorbed, 3);
    EXPECT_EQ(protection.endTime, 0);
    harness.frame();
    EXPECT_EQ(skill.cost, 3 * 5 + 30.0f);
}

TEST_F(ProtectionEffectsTest, NoProtectionUnderTheTowerShield) {
    side(1).setSkill(9, 3, Variant::Basic, 0, 4);
    spawn<EffectInvincible>(9999).cast(&side(1), &side(1), nullptr, nullptr);
    auto& protection = spawn<EffectProtection>(903);
    protection.cast(&side(1), &side(1), nullptr, nullptr);
    EXPECT_EQ(protection.endTime, 0);
    frames(2);
    EXPECT_FALSE(inMatch(&protection));
    EXPECT_EQ(side(1).skills[4]->cost, 30.0f);
}

// One effect per icon, whether or not the side has a bar to show it.
TEST_F(ProtectionEffectsTest, ASecondTowerEffectOfAnIconEndsAtOnce) {
    for (bool bar : {false, true}) {
        for (SkillKey key : {903, 9999}) {
            if (bar)
                giveSkillBar(1, std::make_unique<tq::test::RecordingSkillBar>(0, 1, log));
            else
                giveSkillBar(1, std::make_unique<NullSkillBar>());
            log.clear();
            Effect& first = spawn(key);
            first.cast(&side(1), &side(1), nullptr, nullptr);
            Effect& second = spawn(key);
            second.cast(&side(1), &side(1), nullptr, nullptr);
            EXPECT_NE(first.endTime, 0) << key << (bar ? " with a bar" : "");
            EXPECT_EQ(second.endTime, 0) << key << (bar ? " with a bar" : "");
            harness.frame();
            EXPECT_EQ(side(1).effects(), std::vector<Effect*>{&first});
            const std::string k = std::to_string(key);
            std::erase_if(log, [](const std::string& line) { return line.rfind("buffs1 ", 0) != 0; });
            if (bar)
                EXPECT_EQ(log, (HookLog{"buffs1 add " + k, "buffs1 add " + k, "buffs1 remove " + k}));
            first.expire();
        }
    }
}

} // namespace
