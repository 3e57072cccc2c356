/*
 * Runs fights, damage and tower strikes on real units of a loaded match and checks what each
 * leaves behind: hit points, states, fought ids, kill counts and visuals. Most tests place units
 * by hand, change the fields that matter, call one rule directly and read the result at once;
 * frames are run only where something needs time to show. A prediction has to be taken before the
 * fight it describes, because resolving the fight changes both units. Kill counts, visual counts
 * and the next running id are likewise noted before the action they are compared with.
 */
#include "game/rules/combat.h"

#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/stub_elemental_fx.h"
#include "game/rules/tower.h"
#include "game/rules/visual_fx.h"
#include "tests/game/match/harness_fixture.h"
#include "tests/support/recording_tower_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Units of the game's kinds standing past their spawn in a begun combat match on board b3.
class CombatTest : public tq::test::HarnessFixture {
protected:
    // Display recording is switched on before the match loads; TowerStrikes reads the records
    // through displayOf.
    void SetUp() override {
        recordTowers();
        ASSERT_TRUE(harness.load(profileFile(matchBody()), 9));
        ASSERT_TRUE(harness.begin());
    }

    GameModule& match() { return harness.match(); }
    GamePlayer& side(int number) { return *match().player(number); }
    double now() { return match().context.matchTime(); }

    // The key packs category and number, so 203 is category 2, number 3. The unit is put on the
    // ground at x and the lanes are recomputed for its new place. Calling onStateTimer by hand
    // then ends the spawn state without running frames, which matters because spawning units
    // neither strike towers nor earn giant progress.
    Elemental& unit(int key, int number, float x = 0) {
        Elemental* made = match().world().createElemental(key / 100, key % 100, false, 0, &side(number), false);
        EXPECT_NE(made, nullptr) << key;
        made->transform.moveTo({x, 0, made->transform.position.z});
        match().board.rezoneElementals();
        made->onStateTimer();
        return *made;
    }

    // Both conditions are needed: a unit put in the Dead state is dead whatever hit points it has
    // left.
    bool alive(const Elemental& u) { return u.hitPoints > 0 && u.state != ElementalState::Dead; }
};

TEST_F(CombatTest, TheWheelAndThePredictionAgree) {
    struct Side {
        int key;
        bool frozen = false;
        bool ghost = false;
        bool noKill = false;
    };
    // The flags after a key are frozen, ghost and noKill, in that order. The two single-frozen
    // rows hold the same pair with the places swapped, so the frozen unit must lose on either
    // side. NobodyDies and None are separate answers, though neither kills a unit.
    const struct {
        const char* name;
        Side first, second;
        CombatOutcome outcome;
    } cases[] = {
        {"air vs air", {101}, {101}, CombatOutcome::BothDie},
        {"air vs air, first cannot kill", {101, false, false, true}, {101}, CombatOutcome::FirstDies},
        {"water vs fire", {102}, {103}, CombatOutcome::SecondDies},
        {"fire vs water", {103}, {102}, CombatOutcome::FirstDies},
        {"fire vs fire", {103}, {103}, CombatOutcome::BothDie},
        {"earth vs water", {104}, {102}, CombatOutcome::SecondDies},
        {"frozen first", {103, true}, {104}, CombatOutcome::FirstDies},
        {"frozen second", {104}, {103, true}, CombatOutcome::SecondDies},
        {"two frozen", {103, true}, {104, true}, CombatOutcome::NobodyDies},
        {"ghost", {103, false, true}, {102}, CombatOutcome::NobodyDies},
        {"air vs fire", {101}, {103}, CombatOutcome::None},
    };
    for (const auto& c : cases) {
        Elemental& a = unit(c.first.key, 1);
        Elemental& b = unit(c.second.key, 2);
        for (const auto& [u, s] : {std::pair<Elemental*, Side>{&a, c.first}, {&b, c.second}}) {
            if (s.frozen)
                u->freeze(5);
            u->ghost = s.ghost;
            // The row can only take the ability to kill away; a unit whose kind cannot kill stays
            // that way.
            u->kill = u->kill && !s.noKill;
        }
        // Asked before resolveCombat, since a pair that has fought is predicted as None from then
        // on.
        const CombatOutcome predicted = predictCombat(a, b);
        EXPECT_EQ(predicted, c.outcome) << c.name;
        resolveCombat(a, b, false);
        // Rows with a ghost check the prediction alone; the others must also end as predicted.
        if (!c.first.ghost && !c.second.ghost) {
            const bool firstDies = predicted == CombatOutcome::FirstDies || predicted == CombatOutcome::BothDie;
            const bool secondDies = predicted == CombatOutcome::SecondDies || predicted == CombatOutcome::BothDie;
            EXPECT_EQ(alive(a), !firstDies) << c.name;
            EXPECT_EQ(alive(b), !secondDies) << c.name;
        }
        frames(90);
    }
}

TEST_F(CombatTest, WeakUnitsAndStrongUnits) {
    Elemental& weak1 = unit(101, 1);
    Elemental& weak2 = unit(101, 2);
    for (Elemental* u : {&weak1, &weak2}) {
        u->air = 0;
        u->weak = 1;
    }
    // Two ordinary air units would both die, as the first row of the wheel's table shows; with air
    // cleared and weak set, both survive.
    EXPECT_EQ(predictCombat(weak1, weak2), CombatOutcome::NobodyDies);
    resolveCombat(weak1, weak2, false);
    EXPECT_TRUE(alive(weak1) && alive(weak2));
    // A strong unit against an air unit: nobody scores, yet they fight.
    Elemental& strong = unit(104, 1);
    // Earth is cleared so that strong alone decides the score.
    strong.earth = 0;
    strong.strong = 1;
    Elemental& flier = unit(101, 2);
    EXPECT_EQ(predictCombat(strong, flier), CombatOutcome::None);
    resolveCombat(strong, flier, false);
    EXPECT_TRUE(alive(strong) && alive(flier));
    EXPECT_EQ(strong.state, ElementalState::Fighting);
    EXPECT_TRUE(strong.foughtIds.contains(flier.runningId));
    EXPECT_TRUE(flier.foughtIds.contains(strong.runningId));
    EXPECT_GT(strong.stateTimer, now());
    // A unit with both air and strong uses the wheel.
    strong.air = 1;
    EXPECT_EQ(combatScore(strong, unit(103, 2)), 1);
    // A pair never fights twice.
    EXPECT_FALSE(Elemental::canFight(strong, flier));
    EXPECT_EQ(predictCombat(strong, flier), CombatOutcome::None);
}

TEST_F(CombatTest, HitPointsImmunityAndRestoringEffects) {
    Elemental& sturdy = unit(103, 1);
    // One lost fight costs one hit point, so 2 becomes 1 and the loser stays in the fight instead
    // of dying.
    sturdy.hitPoints = 2;
    Elemental& winner = unit(102, 2);
    resolveCombat(sturdy, winner, false);
    EXPECT_EQ(sturdy.hitPoints, 1);
    EXPECT_EQ(sturdy.state, ElementalState::Fighting);
    EXPECT_GT(sturdy.stateTimer, now());
    // A fight-immune unit takes no hit and makes no visual of its own.
    Elemental& immune = unit(103, 1);
    immune.fightInmune = true;
    Elemental& other = unit(102, 2);
    const size_t transients = match().world().transientFX().size();
    resolveCombat(immune, other, false);
    EXPECT_TRUE(alive(immune));
    // The frames give a visual made late the chance to appear before the count is compared.
    frames(2);
    EXPECT_EQ(match().world().transientFX().size(), transients);
    // An effect that restores a hit point keeps its unit alive: no kill credited.
    struct Restorer : Effect {
        using Effect::Effect;
        bool onUnitDamaged(Elemental* u, Elemental*) override {
            u->hitPoints = 1;
            return true;
        }
    } restorer(match().context, 0, 0, Variant::Basic);
    Elemental& saved = unit(103, 1);
    restorer.attachUnit(&saved, UnitAttach::Forced);
    Elemental& killer = unit(102, 2);
    // This is a copy, so the later comparison is with the counts from before the fight.
    const auto kills = match().world().kills.recentKills;
    resolveCombat(saved, killer, false);
    EXPECT_TRUE(alive(saved));
    EXPECT_EQ(match().world().kills.recentKills, kills);
}

TEST_F(CombatTest, KillsOfThePreyMakeAGiant) {
    Elemental& hunter = unit(102, 1);
    EXPECT_EQ(hunter.giantKills, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(hunter.giant) << i;
        // The kill is reported directly, without a fight. The hunter must still be ordinary before
        // each of the three reports and a giant after the last.
        hunter.onKill(unit(103, 2));
    }
    EXPECT_TRUE(hunter.giant);
    EXPECT_EQ(hunter.strength, 2);
    EXPECT_TRUE(dynamic_cast<StubElementalFX*>(&hunter.look())->giant);
    // Its own kind counts only while it is alive and not spawning, landing or grounded.
    Elemental& twin = unit(102, 1);
    twin.onKill(unit(102, 2));
    EXPECT_EQ(twin.giantProgress, 1);
    // It is the killer's own state that blocks the credit here, so progress stays at 1.
    twin.setState(ElementalState::Spawning);
    twin.onKill(unit(102, 2));
    EXPECT_EQ(twin.giantProgress, 1);
    // Category 2 takes no credit.
    Elemental& big = unit(203, 1);
    big.onKill(unit(203, 2));
    EXPECT_EQ(big.giantProgress, 0);
}

TEST_F(CombatTest, DamageAndSplits) {
    Elemental& one = unit(103, 1, -5);
    one.hitPoints = 2;
    one.takeDamage({.oneOnly = true});
    EXPECT_EQ(one.hitPoints, 1);
    // A non-special tier-2 fire unit split as one: a tier-1 fire unit keeping its running id.
    Elemental& big = unit(203, 2, 5);
    // Made-up history, planted so that the replacement can be seen to inherit it.
    big.foughtIds = {77};
    big.visitedCheckpoints.insert(match().board.checkpoints.items[1]->asBoardCheckpoint());
    const uint64_t id = big.runningId;
    const auto kills = match().world().kills.recentKills;
    big.takeDamage({.split = true});
    // The replacement took over the id, so the lookup must find it and not the old object.
    Elemental* part = match().world().findElementalById(id);
    ASSERT_NE(part, nullptr);
    ASSERT_NE(part, &big);
    EXPECT_EQ(part->key(), 103);
    EXPECT_EQ(part->foughtIds, big.foughtIds);
    EXPECT_EQ(part->visitedCheckpoints, big.visitedCheckpoints);
    EXPECT_GT(part->stateTimer, now());
    // The big unit's death counted once (its split), not the replacement's end.
    EXPECT_EQ(match().world().kills.recentKills[1], kills[1] + 1);
    // Split in two: two tier-1 units 0.4 apart with new ids; its opponents know them.
    Elemental& enemy = unit(102, 1, 3);
    Elemental& twin = unit(203, 2, 3);
    // Chooses the split into two parts; the unit above kept the default and became one.
    twin.splitsAsOne = false;
    twin.foughtIds = {enemy.runningId};
    // Ids are handed out upwards, so any unit at or above this one was made by the split.
    const uint64_t next = match().context.ids.nextRunningId;
    twin.takeDamage({.split = true});
    std::vector<Elemental*> parts;
    for (const auto& u : side(2).units())
        if (u->runningId >= next)
            parts.push_back(u.get());
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_NEAR(parts[1]->transform.position.x - parts[0]->transform.position.x, 0.4f, 1e-5);
    for (Elemental* p : parts) {
        EXPECT_EQ(p->key(), 103);
        EXPECT_TRUE(enemy.foughtIds.contains(p->runningId));
        EXPECT_EQ(p->parentRunningId, twin.runningId);
    }
}

TEST_F(CombatTest, AnAirTierTwoSplitLandsItsFirstPart) {
    Elemental& big = unit(203, 1, -5);
    big.air = 1;
    big.splitsAsOne = false;
    tq::Vector3 at = big.transform.position;
    at.y = 10;
    // The helper places units on the ground, so the height is set by hand.
    big.transform.moveTo(at);
    const uint64_t next = match().context.ids.nextRunningId;
    big.takeDamage({.split = true});
    std::vector<Elemental*> parts;
    for (const auto& u : side(1).units())
        if (u->runningId >= next)
            parts.push_back(u.get());
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]->key(), 103);
    EXPECT_EQ(parts[1]->key(), 101);
    // The fire part is still falling after 30 frames and exactly on the ground after 62, while the
    // air part keeps its height of 10.
    frames(30);
    EXPECT_GT(parts[0]->transform.position.y, 0.0f);
    frames(32);
    EXPECT_EQ(parts[0]->transform.position.y, 0.0f);
    EXPECT_EQ(parts[1]->transform.position.y, 10.0f);
}

TEST_F(CombatTest, TowerStrikes) {
    Tower& tower = *side(2).tower;
    tq::test::RecordingTowerDisplay& shown = displayOf(2);
    // Empties the record, so that what is read later comes from the strike alone.
    shown.take();
    Elemental& striker = unit(103, 1, 8.5f);
    const size_t transients = match().world().transientFX().size();
    striker.hitTower(tower);
    EXPECT_EQ(tower.hitpoints, 4);
    EXPECT_EQ(striker.state, ElementalState::Dead);
    EXPECT_EQ(striker.deathCause, DeathCause::TowerStrike);
    const std::vector<std::string> sounds = shown.take();
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "sound Hit on 0"), sounds.end());
    EXPECT_EQ(match().world().transientFX().size(), transients);
    // A strike is no kill.
    EXPECT_EQ(match().world().kills.recentKills, (std::array<uint64_t, 2>{}));
    // Strength 0: no damage, sound or visual; the unit still dies.
    Elemental& weakling = unit(103, 1, 8.5f);
    weakling.strength = 0;
    weakling.hitTower(tower);
    EXPECT_EQ(tower.hitpoints, 4);
    EXPECT_TRUE(shown.take().empty());
    EXPECT_EQ(weakling.state, ElementalState::Dead);
    // Spawning, landing and grounded units cannot strike.
    for (ElementalState held : {ElementalState::Spawning, ElementalState::Landing, ElementalState::Grounded}) {
        Elemental& waiting = unit(103, 1, 8.5f);
        // The helper has already ended the spawn state, so each barred state is set again by hand.
        // A refused strike must also leave the unit its hit points.
        waiting.setState(held);
        waiting.hitTower(tower);
        EXPECT_EQ(tower.hitpoints, 4);
        EXPECT_GT(waiting.hitPoints, 0);
    }
}

} // namespace
