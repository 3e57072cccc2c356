/*
 * Checks how units, effects, visuals and targets behave in a begun match. Units come from
 * createElemental, either placed at once or deferred until placeElemental puts them in the lane at
 * their position; a death moves them from the player's list to the dead, feeds the kill streak and
 * its two prompts, and a later frame deletes them. The cursor tests turn board points into pointer
 * positions and ask the world which lane or units lie there. Tests that need time to pass advance
 * it frame by frame, and the others look at the result of a call straight away.
 */
#include "game/match/game_module.h"

#include "engine/physics/aligned_box.h"
#include "engine/ui/ui_pointer.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/tower.h"
#include "game/rules/visual_fx.h"
#include "tests/game/match/harness_fixture.h"
#include "tests/support/recording_tower_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// A begun combat test match on board b3 (lanes [-9, -3], [-3, 3], [3, 9]), with a pointer for
// each side and a way to make units of its own at a given x.
class GameModuleUnitsTest : public tq::test::HarnessFixture {
protected:
    void SetUp() override {
        // Comes before the load, so that the towers made there report to the displays that
        // displayOf hands out later.
        recordTowers();
        ASSERT_TRUE(harness.load(profileFile(matchBody()), 3));
        ASSERT_TRUE(harness.begin());
        // Set after the begin, because the begin is where a match takes its pointers from an
        // interface. Side 1 uses pointers[0] and side 2 pointers[1].
        for (int side = 1; side <= 2; ++side)
            match().player(side)->pointer = &pointers[side - 1];
    }

    GameModule& match() { return harness.match(); }
    GamePlayer& side(int number) { return *match().player(number); }

    // A unit of the key on the side, moved to x (and y) and put in the lane holding it, with a
    // culling box of 1 x 1 x 1 around it.
    Elemental& unitAt(int key, int number, float x, float y = 0) {
        // A key splits into tier and number: 203 is tier 2, number 3. The final true defers the
        // placing, so the unit can get its position and its box before it enters a lane.
        Elemental* made = match().world().createElemental(key / 100, key % 100, false, 0, &side(number), true);
        EXPECT_NE(made, nullptr);
        made->transform.moveTo({x, y, 0});
        auto box = std::make_unique<tq::AlignedBox>();
        box->setHalfLengths({0.5f, 0.5f, 0.5f});
        // Attached to the unit's transform, the box follows it, so the final moveTo needs no
        // second change to the box.
        box->attachTo(&made->transform);
        made->cullingCollider = std::move(box);
        // Chooses the lane from the unit's current x, so it must come after the first moveTo. The
        // last moveTo then keeps the z that placing gave the unit and restores just x and y.
        match().world().placeElemental(*made, nullptr);
        // Air units enter at the rail: every unit stands where the test put it.
        made->transform.moveTo({x, y, made->transform.position.z});
        return *made;
    }

    // Puts side's cursor over the board point (x, y) through the match camera.
    void pointAt(int number, float x, float y) {
        // Runs the camera's mapping backwards: take off the camera position, divide by the zoom,
        // then scale the view's edges to 0 and 1. With the camera at 0, a zoom of 1 and edges at
        // -9 and 9, x = 0 gives 0.5. The result is worked out once, so a camera that moves
        // afterwards needs a new call.
        const tq::OrthoCamera& camera = match().context.camera;
        const float zoom = camera.zoom();
        pointers[number - 1].normalizedPosition = {
            ((x - camera.position.x) / zoom - camera.left()) / (camera.right() - camera.left()),
            ((y - camera.position.y) / zoom - camera.bottom()) / (camera.top() - camera.bottom())};
    }

    // A unit that fights nobody (a ghost), for tests of what deaths count.
    Elemental& bystander(int key, int number, float x) {
        Elemental& unit = unitAt(key, number, x);
        unit.ghost = true;
        return unit;
    }

    void kill(Elemental& unit) {
        match().world().kill(unit, {});
    }

    // Moves the match clock by seconds, in frames.
    void wait(double seconds) {
        // Counts 60 frames to a second. Adding 0.5 before the cast rounds to the nearest frame, so
        // 2.1 seconds give 126 frames even if the product falls just short of that.
        for (int f = 0; f < static_cast<int>(seconds * 60 + 0.5); ++f)
            harness.frame();
    }

    tq::UIPointer pointers[2];
};

TEST_F(GameModuleUnitsTest, UnitsGetRunningIdsFromOneInEachMatch) {
    for (int key : {101, 102, 103})
        match().world().createElemental(key / 100, key % 100, false, 0, &side(1), false);
    // A second match alive in the same process. Its ids must start from 1 again although the first
    // match has already handed out three.
    tq::test::MatchHarness other;
    ASSERT_TRUE(other.load(profileFile(matchBody()), 3));
    ASSERT_TRUE(other.begin());
    std::vector<uint64_t> ids, otherIds;
    for (const auto& unit : side(1).units())
        ids.push_back(unit->runningId);
    for (int key : {101, 102, 103})
        otherIds.push_back(other.match().world().createElemental(key / 100, key % 100, false, 0, other.match().player(2), false)->runningId);
    EXPECT_EQ(ids, (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(otherIds, ids);
    // A key without a unit makes nothing and takes no id.
    EXPECT_EQ(match().world().createElemental(3, 1, false, 0, &side(1), false), nullptr);
    // The refused key above came after ids 1 to 3, so a 4 here shows that the failed call used
    // none up.
    EXPECT_EQ(match().world().createElemental(1, 4, false, 0, &side(1), false)->runningId, 4u);
}

TEST_F(GameModuleUnitsTest, PlacedUnitsEnterTheirHomeLaneAndGroupDeferredOnesWait) {
    tq::WorldArea& area = harness.world.area;
    // With false as the last argument the unit is placed at once, in the lane at its owner's end
    // of the board: the first lane for side 1 and the last for side 2.
    Elemental& blue = *match().world().createElemental(1, 1, false, 7, &side(1), false);
    Elemental& red = *match().world().createElemental(1, 2, false, 0, &side(2), false);
    EXPECT_EQ(blue.owner, &side(1));
    EXPECT_EQ(blue.skin, 7);
    EXPECT_EQ(side(1).units().back().get(), &blue);
    EXPECT_TRUE(match().board.lanes.front().holds(&blue));
    EXPECT_TRUE(match().board.lanes.back().holds(&red));
    EXPECT_TRUE(area.findCollisionGroup("ElementalsPlayer1")->contains(&blue));
    EXPECT_TRUE(area.findCollisionGroup("ElementalsPlayer2")->contains(&red));
    EXPECT_EQ(blue.state, ElementalState::Spawning);
    // Deferred: only the player is set.
    Elemental& waiting = *match().world().createElemental(1, 3, false, 0, &side(2), true);
    EXPECT_EQ(waiting.owner, &side(2));
    // The one unit counted is red. The deferred unit already knows its owner but is not yet in the
    // owner's list.
    EXPECT_EQ(side(2).units().size(), 1u);
    EXPECT_EQ(waiting.state, ElementalState::Created);
    EXPECT_FALSE(area.findCollisionGroup("ElementalsPlayer2")->contains(&waiting));
    // The position decides the lane of a deferred unit: x = 0 lies in the middle lane, so it does
    // not go to its side's home lane.
    waiting.transform.moveTo({0, 0, 0});
    match().world().placeElemental(waiting, nullptr);
    EXPECT_EQ(side(2).units().back().get(), &waiting);
    EXPECT_TRUE(match().board.lanes[1].holds(&waiting));
    EXPECT_TRUE(area.findCollisionGroup("ElementalsPlayer2")->contains(&waiting));
    EXPECT_EQ(waiting.state, ElementalState::Spawning);
}

TEST_F(GameModuleUnitsTest, TenUnitsAtOneSpotGetTenDepthsAndEveryMatchStartsAtTheFirst) {
    std::vector<float> depths;
    for (int i = 0; i < 11; ++i)
        depths.push_back(match().world().createElemental(1, 1, false, 0, &side(1), false)->transform.position.z);
    // The depths repeat after ten units, so the first ten must all differ and the eleventh, at
    // index 10, must equal the first.
    const std::vector<float> ten(depths.begin(), depths.begin() + 10);
    std::vector<float> sorted = ten;
    std::sort(sorted.begin(), sorted.end());
    // std::unique moves repeats of neighbouring values to the back. On the sorted list it returns
    // the end only if no depth occurs twice.
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_NEAR(depths[1] - depths[0], 0.01f, 1e-6);
    EXPECT_FLOAT_EQ(depths[10], depths[0]);
    // Eleven units have moved the cycle on by one, so without a reset at the begin the next unit
    // would get the second depth.
    ASSERT_TRUE(match().beginMatch());
    EXPECT_FLOAT_EQ(match().world().createElemental(1, 1, false, 0, &side(1), false)->transform.position.z, depths[0]);
}

TEST_F(GameModuleUnitsTest, FindByIdFindsTheLiveThenTheDead) {
    Elemental& unit = unitAt(101, 1, -5);
    EXPECT_EQ(match().world().findElementalById(unit.runningId), &unit);
    kill(unit);
    // The same address as before: a death hands the unit over to the list of the dead without
    // copying it, so pointers and ids stay good until the clean-up.
    EXPECT_EQ(match().world().findElementalById(unit.runningId), &unit);
    EXPECT_EQ(match().world().deadUnits().back().get(), &unit);
    EXPECT_TRUE(side(1).units().empty());
    EXPECT_EQ(match().world().findElementalById(99), nullptr);
}

TEST_F(GameModuleUnitsTest, ThreeQuickDeathsOpenTheKillCounterAndStagesShowTheirMessages) {
    // Set up before the first death, so that the achievement can be unlocked while the streak
    // runs.
    const tq::test::MatchAchievements achievements(harness);
    CombatPrompt& counter = *match().world().kills.counter;
    CombatPrompt& message = *match().world().kills.message;
    std::vector<Elemental*> units;
    // Units of both sides in turn, because deaths on either side feed the same streak. All stand
    // in the middle lane.
    for (int i = 0; i < 20; ++i)
        units.push_back(&bystander(101, 1 + i % 2, 1.0f));
    kill(*units[0]);
    wait(1.0);
    kill(*units[1]);
    EXPECT_FALSE(counter.entered);
    wait(1.0);
    kill(*units[2]);
    const double third = match().context.matchTime();
    EXPECT_TRUE(counter.entered);
    // The prompt appears at the centre of the lane and not at the unit: the units died at x = 1,
    // and the lane from -3 to 3 has its centre at 0.
    EXPECT_EQ(counter.x, 0.0f);
    EXPECT_DOUBLE_EQ(counter.endTime, third + 2.0);
    EXPECT_EQ(message.texId, 0);
    EXPECT_DOUBLE_EQ(message.endTime, third + 2.0);
    // The picture is the index of the stage reached in 3, 5, 8, 12, 20: the fifth death reaches
    // index 1 and the twentieth index 4.
    const struct {
        int kills;
        int picture;
    } stages[] = {{5, 1}, {8, 2}, {12, 3}, {20, 4}};
    int killed = 3;
    for (const auto& stage : stages) {
        while (killed < stage.kills)
            kill(*units[static_cast<size_t>(killed++)]);
        EXPECT_EQ(message.texId, stage.picture) << stage.kills;
    }
    EXPECT_TRUE(achievements.rig.control.isUnlocked(KillStreak::kStreakAchievement));
    EXPECT_EQ(match().world().kills.recentKills[0] + match().world().kills.recentKills[1], 20u);
}

TEST_F(GameModuleUnitsTest, EachKillOfAStreakMovesTheCounterOnAndShowsTheNextMessage) {
    match().world().kills.entry = 3;
    // Every death from the third to the seventh now reaches a stage of its own, so each one has to
    // change the message.
    match().world().kills.stages = {3, 4, 5, 6, 7};
    CombatPrompt& counter = *match().world().kills.counter;
    CombatPrompt& message = *match().world().kills.message;
    std::vector<Elemental*> units;
    for (int i = 0; i < 7; ++i)
        units.push_back(&bystander(101, 1 + i % 2, -5.0f));
    kill(*units[0]);
    kill(*units[1]);
    EXPECT_FALSE(counter.entered);
    kill(*units[2]);
    double now = match().context.matchTime();
    EXPECT_TRUE(counter.entered);
    EXPECT_EQ(counter.x, -6.0f);
    EXPECT_DOUBLE_EQ(counter.endTime, now + 2);
    EXPECT_TRUE(message.entered);
    EXPECT_EQ(message.x, -6.0f);
    EXPECT_EQ(message.texId, 0);
    for (size_t k = 3; k < units.size(); ++k) {
        // One second is shorter than the two seconds a prompt stays, so the streak holds and each
        // death moves the end to two seconds after itself.
        wait(1.0);
        kill(*units[k]);
        now = match().context.matchTime();
        EXPECT_DOUBLE_EQ(counter.endTime, now + 2) << k;
        EXPECT_TRUE(message.entered) << k;
        EXPECT_DOUBLE_EQ(message.endTime, now + 2) << k;
        // Index k is death number k + 1. For k = 3 the fourth death reaches stage 4, which is
        // index 1 in the list, so the picture is k - 2.
        EXPECT_EQ(message.texId, static_cast<int32_t>(k - 2)) << k;
    }
    EXPECT_EQ(counter.counter, 6u);
    EXPECT_EQ(message.counter, 5u);
    // Two quiet seconds: both prompts leave, and stay the match's.
    wait(2.1);
    EXPECT_FALSE(counter.entered || counter.exiting);
    EXPECT_FALSE(message.entered || message.exiting);
    EXPECT_TRUE(match().world().transientFX().empty());
}

TEST_F(GameModuleUnitsTest, ACreatedVisualGoesToTheTransientListOnceAndIsDeletedAtTheNextCleanUp) {
    VisualFX* fx = createVisualFX(match().context, "data/gfx/combat/combat.xml");
    ASSERT_NE(fx, nullptr);
    EXPECT_TRUE(harness.resources.isKnown(fx));
    // With a duration of 0 the visual has nothing to wait for: the first pump makes it leave and
    // the second hands it over.
    fx->enter(0);
    harness.bus.pump();
    EXPECT_TRUE(fx->exiting);
    EXPECT_TRUE(match().world().transientFX().empty());
    harness.bus.pump();
    ASSERT_EQ(match().world().transientFX().size(), 1u);
    EXPECT_EQ(match().world().transientFX().front().get(), fx);
    // Ownership has moved from the resources to the world's list, so just one of them is left to
    // delete it.
    EXPECT_FALSE(harness.resources.isKnown(fx));
    harness.bus.pump();
    // A further pump must not hand the same visual over again, as two entries would mean two
    // owners.
    EXPECT_EQ(match().world().transientFX().size(), 1u);
    // The clean-up deletes it; ASan would see a second deletion, LSan a leak.
    harness.frame();
    EXPECT_TRUE(match().world().transientFX().empty());
}

TEST_F(GameModuleUnitsTest, APromptIsNeverHandedOverAndEntersAgain) {
    CombatPrompt& counter = *match().world().kills.counter;
    EXPECT_EQ(counter.state(), tq::ResourceState::Loaded);
    EXPECT_EQ(match().world().kills.message->state(), tq::ResourceState::Loaded);
    counter.enter(0);
    // One pump more than an ordinary visual needs to reach the transient list. A prompt belongs to
    // the kill streak for the whole match, so it has to leave the screen without changing owner.
    for (int pump = 0; pump < 3; ++pump)
        harness.bus.pump();
    EXPECT_FALSE(counter.entered || counter.exiting);
    EXPECT_TRUE(match().world().transientFX().empty());
    counter.enter(-1);
    EXPECT_TRUE(counter.entered);
}

TEST_F(GameModuleUnitsTest, TheModesTowersStandAtTheEndsAndNewUnitsFlashTheirOwn) {
    for (int number = 1; number <= 2; ++number) {
        Tower& tower = *side(number).tower;
        EXPECT_EQ(tower.state(), tq::ResourceState::Incomplete) << number;
        EXPECT_EQ(tower.hitpoints, 5) << number;
        EXPECT_EQ(tower.transform().position.x, number == 1 ? -9 : 9) << number;
    }
    tq::test::RecordingTowerDisplay& shown = displayOf(1);
    // take() returns what was recorded and empties the record, so the comparison below sees just
    // the flashes of the units made after this line.
    shown.take();
    // An air unit lights the windows, a water unit the door; the other side's tower shows its own.
    match().world().createElemental(1, 1, false, 0, &side(1), false);
    match().world().createElemental(1, 2, false, 0, &side(1), false);
    match().world().createElemental(1, 2, false, 0, &side(2), false);
    EXPECT_EQ(shown.take(), (std::vector<std::string>{"flash top 0.5", "flash bottom 0.5"}));
    // A unit placed where it stands flashes nothing.
    unitAt(101, 1, 0);
    EXPECT_TRUE(shown.take().empty());
}

TEST_F(GameModuleUnitsTest, WhatCountsAsAKill) {
    Elemental& first = unitAt(101, 1, -5);
    kill(first);
    EXPECT_EQ(match().world().kills.recentKills[0], 1u);
    // A quiet 2.5 s starts a new window.
    wait(2.5);
    kill(unitAt(101, 2, 5));
    // Index 0 counts the dead of side 1 and index 1 those of side 2. The first death has dropped
    // out with its window, and the new one stands alone.
    EXPECT_EQ(match().world().kills.recentKills, (std::array<uint64_t, 2>{0, 1}));
    // A unit that struck the tower is no kill.
    Elemental& striker = unitAt(101, 2, 5);
    striker.setState(ElementalState::AttackingTower);
    kill(striker);
    EXPECT_EQ(match().world().kills.recentKills[1], 1u);
    // No kill credit counts nothing, unless a non-special tier-2 unit went at -10.
    match().world().kill(unitAt(101, 2, 5), {.credit = KillCredit::None});
    EXPECT_EQ(match().world().kills.recentKills[1], 1u);
    Elemental& split = unitAt(203, 2, 5);
    split.noKillCredit = true;
    split.hitPoints = -10;
    // The death is played by hand here: die() first, then registerElementalDeath, which does the
    // counting. The unit is of tier 2 and stands at -10, so it counts although it carries no kill
    // credit.
    split.die(nullptr, DeathCause::WithoutKiller);
    match().world().registerElementalDeath(split);
    EXPECT_EQ(match().world().kills.recentKills[1], 2u);
    // Registering again counts nothing.
    EXPECT_TRUE(match().world().registerElementalDeath(split));
    EXPECT_EQ(match().world().kills.recentKills[1], 2u);
}

TEST_F(GameModuleUnitsTest, AUnitNoLaneHoldsStillJoinsTheDead) {
    Elemental& stray = unitAt(101, 1, -5);
    // Takes the unit out of its lane but not out of its owner's list. Registering its death then
    // answers false, yet the unit must still reach the dead and still count.
    match().board.removeElemental(stray);
    stray.hitPoints = 0;
    stray.die(nullptr, DeathCause::WithoutKiller);
    EXPECT_FALSE(match().world().registerElementalDeath(stray));
    EXPECT_EQ(match().world().deadUnits().back().get(), &stray);
    EXPECT_EQ(match().world().kills.recentKills[0], 1u);
    // The clean-up deletes it once its death has played (LSan would see a leak otherwise).
    wait(1.1);
    EXPECT_TRUE(match().world().deadUnits().empty());
}

TEST_F(GameModuleUnitsTest, LaneUnderTheCursor) {
    // A border shared by two lanes belongs to the left one: -3 gives lane 0 and 3 gives lane 1.
    // Both outer ends, -9 and 9, still belong to the board. Beyond them there is no lane, written
    // here as -1.
    const struct {
        float x;
        int lane;
    } cases[] = {{0, 1}, {-3, 0}, {3, 1}, {-9, 0}, {9, 2}, {-9.5f, -1}, {9.5f, -1}};
    for (const auto& c : cases) {
        pointAt(1, c.x, 0);
        BoardLane* lane = match().world().laneUnderCursor(1);
        EXPECT_EQ(lane ? static_cast<int>(lane->index) : -1, c.lane) << c.x;
    }
}

TEST_F(GameModuleUnitsTest, TargetsUnderTheCursorNearestFirst) {
    // The boxes reach 0.5 to each side, so the units at 0.1, -0.3, 0.2 and 0.0 all cover the
    // cursor at 0, while the one at 5 does not. No frame runs in this test, so they stay where
    // they were put.
    Elemental& near = unitAt(101, 1, 0.1f);
    Elemental& far = unitAt(102, 1, -0.3f);
    Elemental& enemy = unitAt(103, 2, 0.2f);
    Elemental& immuneEnemy = unitAt(104, 2, 0.0f);
    immuneEnemy.skillinmune = true;
    Elemental& elsewhere = unitAt(101, 1, 5);
    pointAt(1, 0, 0);
    std::vector<Elemental*> found;
    const TargetFilter everyLane{
        .unitsFriendly = true, .lanes = {.lanesFriendly = true, .lanesNeutral = true, .lanesEnemy = true, .middle = true}};
    match().world().collectTargets(side(1), everyLane, found);
    EXPECT_EQ(found, (std::vector<Elemental*>{&near, &far}));
    // collectTargets adds to the list it is given, so the list is emptied before each new
    // question.
    found.clear();
    TargetFilter both = everyLane;
    both.unitsEnemy = true;
    match().world().collectTargets(side(1), both, found);
    // Ordered by distance from the cursor, 0.1, 0.2, 0.3, whichever side a unit is on. The immune
    // enemy at distance 0 would come first, but it is no target for the other side.
    EXPECT_EQ(found, (std::vector<Elemental*>{&near, &enemy, &far}));
    // Side 2's own immune unit is a target for side 2.
    found.clear();
    pointAt(2, 0, 0);
    match().world().collectTargets(side(2), everyLane, found);
    EXPECT_EQ(found, (std::vector<Elemental*>{&immuneEnemy, &enemy}));
    // By lane: the middle lane is neutral.
    found.clear();
    match().world().collectTargets(side(1), {.unitsFriendly = true, .lanes = {.lanesNeutral = true}}, found);
    EXPECT_EQ(found, (std::vector<Elemental*>{&near, &far}));
    found.clear();
    // Side 1 does not own the middle lane, so its own units under the cursor are left out: the
    // lane has to pass the filter as well as the unit.
    match().world().collectTargets(side(1), {.unitsFriendly = true, .lanes = {.lanesFriendly = true}}, found);
    EXPECT_TRUE(found.empty());
    EXPECT_NE(&elsewhere, nullptr);
}

TEST_F(GameModuleUnitsTest, ValidLanes) {
    Board& board = match().board;
    // Gives the middle lane to side 2, so the same lane is an enemy lane for caster 1 and a
    // friendly one for caster 2.
    board.lanes[1].setOwner(&side(2), OwnerReset::Reset);
    const struct {
        const char* name;
        size_t lane;
        int caster;
        // One of the friendly, neutral and enemy flags must first admit the lane by its owner. The
        // other flags then narrow that: lane 2 passes lanesEnemy for side 1, but middle or
        // noEnemyBase still refuses it.
        LaneFilter filter;
        bool valid;
    } cases[] = {
        {"own base, friendly", 0, 1, {.lanesFriendly = true}, true},
        {"own base refused", 0, 1, {.lanesFriendly = true, .noFriendlyBase = true}, false},
        {"enemy middle", 1, 1, {.lanesEnemy = true}, true},
        {"enemy needs the flag", 1, 1, {.lanesFriendly = true, .lanesNeutral = true}, false},
        {"middle only, middle", 1, 1, {.lanesEnemy = true, .middle = true}, true},
        {"middle only, base", 2, 1, {.lanesEnemy = true, .middle = true}, false},
        {"enemy base refused", 2, 1, {.lanesEnemy = true, .noEnemyBase = true}, false},
        {"side 2's own", 1, 2, {.lanesFriendly = true}, true},
    };
    for (const auto& c : cases) {
        BoardLane* lane = &board.lanes[c.lane];
        // The answer is the lane itself when it passes and null when it does not, so the caller
        // can use the result directly.
        EXPECT_EQ(match().world().isValidLane(lane, side(c.caster), c.filter), c.valid ? lane : nullptr) << c.name;
    }
    board.lanes[1].setOwner(nullptr, OwnerReset::Reset);
    EXPECT_EQ(match().world().isValidLane(&board.lanes[1], side(1), {.lanesNeutral = true}), &board.lanes[1]);
    EXPECT_EQ(match().world().isValidLane(nullptr, side(1), {.lanesNeutral = true}), nullptr);
}

// An effect that writes down which effects it heard added.
class ListeningEffect : public Effect {
public:
    ListeningEffect(MatchContext& context, std::string tag, std::vector<std::string>& log)
        : Effect(context, 0, 0, Variant::Basic), tag_(std::move(tag)), log_(log) {
        // Marks the effect as one to be told about additions. The plain effect 201 in the test
        // below is told nothing.
        listener = true;
    }
    bool onEffectAdded(Effect* added) override {
        log_.push_back(tag_ + " heard " + std::to_string(added->key()));
        return false;
    }

private:
    std::string tag_;
    std::vector<std::string>& log_;
};

TEST_F(GameModuleUnitsTest, AddingAnEffectTellsEveryListenerTheNewOneToo) {
    std::vector<std::string> log;
    match().world().addEffect(std::make_unique<ListeningEffect>(match().context, "a", log));
    Effect* plain = match().world().spawnEffect(201, Variant::Basic);
    ASSERT_NE(plain, nullptr);
    auto second = std::make_unique<ListeningEffect>(match().context, "b", log);
    // Set before the effect is added, because its key is read during the adding: category 3 with
    // number 0 gives 300, which tells it apart from the first listener's 0.
    second->category = 3;
    match().world().addEffect(std::move(second));
    // An effect is already among the listeners when its own arrival is announced, so "a" hears
    // itself as 0. Effect 201 comes before "b" exists and reaches "a" alone, while 300 reaches
    // both, in the order they were added.
    EXPECT_EQ(log, (std::vector<std::string>{"a heard 0", "a heard 201", "a heard 300", "b heard 300"}));
    EXPECT_EQ(match().world().spawnEffect(101, Variant::Basic), nullptr);
}

} // namespace
