/*
 * Checks how a unit lives through a running match: its spawn hold, walk, capture of a lane,
 * freezing, cloning, falling and death. The fixture loads and begins a match in SetUp(), the
 * helpers place units in it, and the tests then step whole frames, 60 to the second, and compare
 * state, position and lane value with match time. State timers are absolute match times, so
 * expected ends are written as a start plus a hold. The last test plays one script in two separate
 * harnesses and compares the results byte by byte.
 */
#include "game/rules/elemental.h"

#include "engine/physics/physics_body.h"
#include "game/rules/board_checkpoint.h"
#include "game/rules/effect.h"
#include "game/rules/game_player.h"
#include "game/rules/stub_elemental_fx.h"
#include "tests/game/match/harness_fixture.h"
#include "tests/game/rules/unit_colliders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Units of the game's tier-1 kinds (movement 1, capture 4 in 1.5 s, stagger 0.25, a stub look)
// walking a begun combat match on board b3: lanes [-9, -3], [-3, 3], [3, 9], checkpoints at -6, 0
// and 6, only the middle lane capturable.
class ElementalPlayTest : public tq::test::HarnessFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness.load(profileFile(matchBody()), 7));
        ASSERT_TRUE(harness.begin());
    }

    GameModule& match() { return harness.match(); }
    GamePlayer& side(int number) { return *match().player(number); }
    double now() { return match().context.matchTime(); }
    BoardLane& middle() { return match().board.lanes[1]; }

    // The key packs two numbers: 103 is split into 1 and 3 for createElemental(). The unit comes
    // back in its spawn hold at its side's tower, so a test that wants it walking must wait the
    // hold out or end it through onStateTimer().
    Elemental& make(int key, int number = 1) {
        Elemental* unit = match().world().createElemental(key / 100, key % 100, false, 0, &side(number), false);
        EXPECT_NE(unit, nullptr);
        return *unit;
    }

    // A unit standing still at x, past its spawn, on the ground.
    Elemental& standing(int key, int number, float x) {
        // Moving the unit by hand does not by itself settle which lane lists it, hence the rezone
        // straight after. onStateTimer() then ends the spawn hold, which leaves the unit in
        // Moving, so it walks on from x at 1 unit a second as soon as frames run.
        Elemental& unit = make(key, number);
        unit.moveTo({x, 0, unit.transform.position.z});
        match().board.rezoneElementals();
        unit.onStateTimer();
        return unit;
    }

    // Frames until the unit captures; false when it does not within two seconds.
    bool untilCapturing(Elemental& unit) {
        for (int f = 0; f < 120 && unit.state != ElementalState::Capturing; ++f)
            harness.frame();
        return unit.state == ElementalState::Capturing;
    }

    StubElementalFX& lookOf(Elemental& unit) { return *dynamic_cast<StubElementalFX*>(&unit.look()); }
};

TEST_F(ElementalPlayTest, SideOneWalksFromItsTowerAfterTheSpawnHold) {
    Elemental& unit = make(103);
    const double spawned = now();
    EXPECT_EQ(unit.transform.position.x, -9.0f);
    EXPECT_EQ(unit.state, ElementalState::Spawning);
    EXPECT_TRUE(unit.physicsActor()->frozen);
    // 50 frames are about 0.83 s, still inside the 1 s spawn hold, so the unit must not have left
    // its tower at -9.
    frames(50);
    EXPECT_EQ(unit.transform.position.x, -9.0f);
    bool captured = false;
    // Together with the 50 frames above, 540 more make about 9.83 s. Less the 1 s hold that is
    // 8.83 s of walking, enough to reach about -0.17, so the capture at the checkpoint at 0 has to
    // begin within the loop.
    for (int f = 0; f < 540 && !captured; ++f) {
        harness.frame();
        captured = unit.state == ElementalState::Capturing;
        // The straight-line formula holds only between the end of the hold and the start of the
        // capture, when the unit stops. Three seconds after spawning, for example, it gives -9 +
        // (3 - 1) = -7.
        if (!captured && now() > spawned + 1.0)
            ASSERT_NEAR(unit.transform.position.x, -9 + (now() - spawned - 1.0), 1e-3) << f;
    }
    EXPECT_TRUE(captured);
    EXPECT_LT(unit.transform.position.x, -0.4f);
}

TEST_F(ElementalPlayTest, SideTwoTurnsAndWalksBackAirUnitsWalkTheRail) {
    Elemental& red = make(104, 2);
    Elemental& flier = make(101, 1);
    EXPECT_EQ(red.transform.position.x, 9.0f);
    // A half turn about y is a quaternion whose y part is sin(90°) = 1. Its sign is left open
    // because a quaternion and its negative are the same rotation.
    EXPECT_NEAR(std::abs(red.transform.rotation.y), 1.0f, 1e-6);
    EXPECT_EQ(red.physicsActor()->linearVelocity.x, -1.0f);
    EXPECT_EQ(flier.transform.position.y, 10.0f);
    // 180 frames are 3 s: 1 s of hold and 2 s of walking bring the red unit from 9 to about 7,
    // below the bound of 8, while the flier keeps its height of 10.
    frames(180);
    EXPECT_LT(red.transform.position.x, 8.0f);
    EXPECT_EQ(flier.transform.position.y, 10.0f);
    // Reversed walks the other way; a negative speed stops at 0, never backwards.
    Elemental& turned = make(103, 1);
    // enterBoard() is called again after the flag is set, and the velocity is then taken from the
    // flag: a side one unit, normally at +1, now has -1.
    turned.reversed = true;
    turned.enterBoard();
    EXPECT_EQ(turned.physicsActor()->linearVelocity.x, -1.0f);
    Elemental& slowed = make(103, 1);
    // The arguments are an addition and a factor: (1 - 5) * 1 would be -4, which is held at 0.
    slowed.modifyMovement(-5, 1);
    EXPECT_EQ(slowed.physicsActor()->linearVelocity.x, 0.0f);
}

TEST_F(ElementalPlayTest, StatesAndTheirHolds) {
    Elemental& unit = standing(103, 1, -5);
    const double fought = now();
    unit.setState(ElementalState::Fighting);
    EXPECT_DOUBLE_EQ(unit.stateTimer, fought + 0.5);
    const double timer = unit.stateTimer;
    // Entering the state the unit is already in must not stack a second hold on the first; the end
    // stays at fought + 0.5.
    unit.setState(ElementalState::Fighting);
    EXPECT_EQ(unit.stateTimer, timer);
    // A fighter that dies is dead 0.5 s sooner.
    unit.setState(ElementalState::Dead);
    // Death normally holds for 1 s, and coming from Fighting takes 0.5 s off it, so the end is
    // fought + 0.5. Ending that hold leaves the unit dead, where other holds lead back to walking.
    EXPECT_DOUBLE_EQ(unit.stateTimer, fought + 1.0 - 0.5);
    unit.onStateTimer();
    EXPECT_EQ(unit.state, ElementalState::Dead);
    // The end of a hold: landing grounds, others walk.
    Elemental& lander = standing(103, 1, -5);
    lander.setState(ElementalState::Landing);
    lander.onStateTimer();
    EXPECT_EQ(lander.state, ElementalState::Grounded);
    lander.setState(ElementalState::Spawning);
    lander.onStateTimer();
    EXPECT_EQ(lander.state, ElementalState::Moving);
    EXPECT_FALSE(lander.physicsActor()->frozen);
}

TEST_F(ElementalPlayTest, ACaptureStandsStillThenCreditsTheLaneOnce) {
    Elemental& unit = standing(103, 1, -0.6f);
    BoardCheckpoint* checkpoint = match().board.checkpoints.items[1]->asBoardCheckpoint();
    ASSERT_TRUE(untilCapturing(unit));
    const double started = now();
    const float x = unit.transform.position.x;
    // The capture takes 1.5 s. Waiting to 1.48 s leaves 0.02 s, a little more than one frame, so
    // the unit is still capturing here and the two frames that follow carry it past the end.
    waitUntil(started + 1.48);
    EXPECT_EQ(unit.state, ElementalState::Capturing);
    EXPECT_EQ(unit.transform.position.x, x);
    frames(2);
    EXPECT_EQ(unit.state, ElementalState::Moving);
    // Side one's captures count downwards: a strength of 4 takes the lane's value from 0 to -4.
    EXPECT_EQ(middle().captureValue, -4.0f);
    EXPECT_TRUE(unit.visitedCheckpoints.contains(checkpoint));
    // The unit is still close to the checkpoint for these 20 frames. Its entry in
    // visitedCheckpoints is what marks the checkpoint as done, and asking for a capture outright
    // is refused as well.
    frames(20);
    EXPECT_EQ(middle().captureValue, -4.0f);
    EXPECT_FALSE(unit.startCapture(checkpoint));
}

TEST_F(ElementalPlayTest, NothingToGainMeansNoStop) {
    // The lane already belongs to side one, so its unit has nothing to win there. In 12 frames it
    // walks from -0.6 to about -0.4, and captureTarget being set shows that it met the checkpoint
    // and chose to walk on, rather than not having reached it yet.
    middle().setOwner(&side(1), OwnerReset::Reset);
    Elemental& unit = standing(103, 1, -0.6f);
    frames(12);
    EXPECT_EQ(unit.state, ElementalState::Moving);
    EXPECT_EQ(unit.captureTarget, match().board.checkpoints.items[1]->asBoardCheckpoint());
    Elemental& unable = standing(104, 2, 0.6f);
    // This unit is of the other side and would have a lane to win, but with capture off and ghost
    // on it does not even take the checkpoint as its target.
    unable.capture = false;
    unable.ghost = true;
    frames(12);
    EXPECT_EQ(unable.state, ElementalState::Moving);
    EXPECT_EQ(unable.captureTarget, nullptr);
}

TEST_F(ElementalPlayTest, APushedCaptureIsLostAndTakenLater) {
    Elemental& unit = standing(103, 1, -0.6f);
    BoardCheckpoint* checkpoint = match().board.checkpoints.items[1]->asBoardCheckpoint();
    ASSERT_TRUE(untilCapturing(unit));
    const float x = unit.transform.position.x;
    const double pushed = now();
    unit.push(-2, 0.5f);
    EXPECT_EQ(unit.state, ElementalState::Moving);
    waitUntil(pushed + 0.6);
    EXPECT_EQ(middle().captureValue, 0.0f);
    EXPECT_FALSE(unit.visitedCheckpoints.contains(checkpoint));
    // The push is spread over 0.5 s and adds to the walk instead of replacing it: 0.6 s after it
    // began the unit stands at about x - 2 + 0.6 = x - 1.4.
    EXPECT_NEAR(unit.transform.position.x, x - 2 + (now() - pushed), 0.02f);
    // 240 frames are 4 s, enough to walk the 1.4 back and then stand for a whole new capture of
    // 1.5 s. The lost attempt leaves no credit, so the value is -4 and not more.
    frames(240);
    EXPECT_EQ(middle().captureValue, -4.0f);
}

// A lane enchant that writes down the captures it hears.
class CaptureEar : public Effect {
public:
    using Effect::Effect;
    bool onCaptureStart(Elemental* unit) override { return note("start", unit); }
    bool onCaptureEnd(Elemental* unit) override { return note("end", unit); }
    // Both hooks share this and return false; the capture still runs from start to end with that
    // answer.
    bool note(const char* what, const Elemental* unit) {
        heard.push_back(what + (" " + std::to_string(unit->runningId)));
        return false;
    }
    std::vector<std::string> heard;
};

TEST_F(ElementalPlayTest, ALaneEnchantHearsCapturesStartAndEnd) {
    auto& ear = static_cast<CaptureEar&>(
        *match().world().addEffect(std::make_unique<CaptureEar>(match().context, 0, 0, Variant::Basic)));
    ear.lane = &middle();
    ear.endTime = -1;
    middle().laneEnchant = &ear;
    Elemental& unit = standing(103, 1, -0.6f);
    // From -0.6 the capture begins before -0.4, so within about 0.2 s, and lasts 1.5 s. The 2 s
    // run here therefore hold both ends of it, and the list must contain each exactly once, with
    // the unit's running id.
    frames(120);
    middle().laneEnchant = nullptr;
    const std::string id = std::to_string(unit.runningId);
    EXPECT_EQ(ear.heard, (std::vector<std::string>{"start " + id, "end " + id}));
}

TEST_F(ElementalPlayTest, AnInterruptedCaptureResumes) {
    Elemental& unit = standing(103, 1, -0.6f);
    ASSERT_TRUE(untilCapturing(unit));
    // Something holds the unit (a hit's stagger) and walks it: its hold's end resumes the capture.
    unit.setState(ElementalState::Moving);
    unit.stagger();
    // 20 frames are a third of a second, longer than the 0.25 s stagger, so the hold has ended and
    // the unit has gone back to its capture.
    frames(20);
    EXPECT_EQ(unit.state, ElementalState::Capturing);
}

TEST_F(ElementalPlayTest, FreezingHoldsAndThawingRestores) {
    Elemental& unit = standing(102, 1, -5);
    // weak starts from a known 0 so that the 1 set by freezing, and its return to 0 on thawing,
    // can both be seen.
    unit.weak = 0;
    unit.freeze(2);
    EXPECT_EQ(unit.state, ElementalState::Frozen);
    EXPECT_EQ(unit.weak, 1);
    EXPECT_FALSE(unit.kill);
    EXPECT_TRUE(unit.physicsActor()->frozen);
    const double thaw = now() + 2;
    // A second freeze moves only the thaw.
    frames(30);
    unit.freeze(2);
    // The saved values must still be those from before the first freeze. Had the second call saved
    // again, it would have stored the frozen ones, weak 1 and kill false, and thawing would have
    // made them permanent.
    EXPECT_EQ(unit.savedWeak, 0);
    EXPECT_TRUE(unit.savedKill);
    // The second freeze came 30 frames, or 0.5 s, after the first, so the thaw moves by that much.
    // The wait stops about one frame short of it to catch the unit still frozen.
    waitUntil(thaw + 0.5 - 1.0 / 60);
    EXPECT_EQ(unit.state, ElementalState::Frozen);
    frames(2);
    EXPECT_EQ(unit.state, ElementalState::Moving);
    EXPECT_EQ(unit.weak, 0);
    EXPECT_TRUE(unit.kill);
}

TEST_F(ElementalPlayTest, ClonesCopyWhatTheyShould) {
    Elemental& original = standing(103, 1, -5);
    original.hitPoints = 3;
    original.giant = true;
    original.strength = 2;
    original.netId = 41;
    original.peerNetId = 42;
    original.foughtIds = {7, 8};
    Elemental* copy = original.clone(nullptr, CloneKind::Copy, CloneMark::Marked);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->runningId, original.runningId);
    EXPECT_TRUE(copy->isClone);
    // Hit points are not carried over unchanged: 3 become 2 on this copy, while strength stays 2.
    // The running id is new, but both net ids are the original's, and the copy starts a spawn hold
    // of its own.
    EXPECT_EQ(copy->hitPoints, 2);
    EXPECT_EQ(copy->strength, 2);
    EXPECT_TRUE(copy->giant);
    EXPECT_EQ(copy->netId, 41u);
    EXPECT_EQ(copy->peerNetId, 42u);
    EXPECT_EQ(copy->foughtIds, original.foughtIds);
    EXPECT_EQ(copy->transform.position.x, original.transform.position.x);
    EXPECT_DOUBLE_EQ(copy->stateTimer, now() + 1.0);
    EXPECT_TRUE(lookOf(*copy).giant);
    // A copy for the other side keeps no sets.
    Elemental* turned = original.clone(&side(2), CloneKind::Copy, CloneMark::Unmarked);
    ASSERT_NE(turned, nullptr);
    EXPECT_TRUE(turned->foughtIds.empty());
    EXPECT_FALSE(turned->isClone);
    EXPECT_EQ(turned->owner, &side(2));
    // A replacement keeps the running id and ends the original, counting nothing.
    const uint64_t id = original.runningId;
    Elemental* replacement = original.clone(nullptr, CloneKind::Replace, CloneMark::Unmarked);
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(replacement->runningId, id);
    EXPECT_EQ(original.state, ElementalState::Dead);
    EXPECT_EQ(match().world().kills.recentKills, (std::array<uint64_t, 2>{}));
    // The dead list now owns the original, which is why the reference to it can still be read,
    // while a lookup by the shared running id finds the replacement.
    EXPECT_EQ(match().world().deadUnits().back().get(), &original);
    EXPECT_EQ(match().world().findElementalById(id), replacement);
}

TEST_F(ElementalPlayTest, AFallingUnitsCopyFallsToo) {
    Elemental& flier = make(101);
    flier.onStateTimer();
    flier.fallToGround(1.0);
    frames(10);
    Elemental* copy = flier.clone(nullptr, CloneKind::Copy, CloneMark::Unmarked);
    ASSERT_NE(copy, nullptr);
    // The copy was made 10 frames into the fall and must itself be on the ground 31 frames later,
    // just over half a second.
    frames(31);
    EXPECT_EQ(copy->transform.position.y, 0.0f);
}

// A flier killed on its way down has left the lanes; its landing must not list it in one again.
TEST_F(ElementalPlayTest, AFlierKilledAsItFallsStaysOutOfTheLanes) {
    Elemental& flier = make(101);
    flier.onStateTimer();
    flier.fallToGround(1.0);
    frames(10);
    ASSERT_TRUE(match().world().kill(flier, {}));
    frames(61);
    for (const BoardLane& lane : match().board.lanes)
        EXPECT_FALSE(lane.holds(&flier));
}

TEST_F(ElementalPlayTest, BringingDownLandsOverTheTimeOrGroundsAtOnce) {
    Elemental& flier = make(101);
    flier.onStateTimer();
    const double start = now();
    flier.bringDown(1.0);
    EXPECT_EQ(flier.state, ElementalState::Landing);
    EXPECT_NEAR(flier.stateTimer, start + 1.0, 1e-6);
    // The landing is due at 1 s; at 0.98 s it is still under way, and two more frames end it. Only
    // the flier needs that time: a unit already on the ground is Grounded within the call.
    waitUntil(start + 0.98);
    EXPECT_EQ(flier.state, ElementalState::Landing);
    frames(2);
    EXPECT_EQ(flier.state, ElementalState::Grounded);
    EXPECT_EQ(flier.transform.position.y, 0.0f);
    EXPECT_TRUE(match().board.lanes[0].holds(&flier));
    Elemental& walker = standing(103, 1, -5);
    walker.bringDown(1.0);
    EXPECT_EQ(walker.state, ElementalState::Grounded);
}

TEST_F(ElementalPlayTest, TurningRoundReversesAndReplaysTheSpawn) {
    Elemental& unit = standing(103, 1, -5);
    frames(10);
    const tq::Quaternion facing = unit.transform.rotation;
    const int spawns = lookOf(unit).spawns;
    unit.turnAround();
    EXPECT_TRUE(unit.reversed);
    EXPECT_EQ(unit.physicsActor()->linearVelocity.x, -1.0f);
    EXPECT_EQ(unit.state, ElementalState::Spawning);
    EXPECT_EQ(lookOf(unit).spawns, spawns + 1);
    // The dot product of two facings is the cosine of half the angle between them, so 0 means a
    // turn of exactly 180 degrees.
    EXPECT_NEAR(std::abs(tq::dot(unit.transform.rotation, facing)), 0.0f, 1e-6);
}

TEST_F(ElementalPlayTest, ADeadUnitIsFinishedOnceItsDeathHasPlayed) {
    Elemental& unit = standing(103, 1, -5);
    unit.hitPoints = 0;
    unit.die(nullptr, DeathCause::WithoutKiller);
    EXPECT_FALSE(unit.isFinished());
    // Death holds for 1 s, or 60 frames; one more makes sure the end has passed.
    frames(61);
    EXPECT_TRUE(unit.isFinished());
}

// Every way a unit moves outside the integrator leaves its colliders where it now stands, so the
// very next contact pass sees it there (a fresh unit is made at the origin, 9 from its tower).
TEST_F(ElementalPlayTest, EveryMoveBringsTheUnitsCollidersAlong) {
    struct Case {
        const char* path;
        std::function<void()> move;
    };
    // Each entry makes its own units, but the match is shared, so units of earlier cases are still
    // in it when later ones are checked. The push and the fall run only 5 frames, which leaves the
    // push, 0.5 s or 30 frames long, in mid-course when the colliders are compared.
    const Case cases[] = {
        {"made", [this] { make(103); }},
        {"made for side 2", [this] { make(104, 2); }},
        {"cloned", [this] { standing(103, 1, -5).clone(nullptr, CloneKind::Copy, CloneMark::Unmarked); }},
        {"replaced", [this] { standing(103, 1, -5).clone(nullptr, CloneKind::Replace, CloneMark::Unmarked); }},
        {"split in two", [this] { standing(203, 1, -5).splitInTwo(); }},
        {"split as one", [this] { standing(203, 1, -5).splitAsOne(); }},
        {"pushed", [this] {
             standing(103, 1, -5).push(2, 0.5f);
             frames(5);
         }},
        {"falling", [this] {
             Elemental& flier = make(101);
             flier.onStateTimer();
             flier.fallToGround(1.0);
             frames(5);
         }},
    };
    for (const Case& c : cases) {
        c.move();
        EXPECT_EQ(tq::test::unitsWithStaleColliders(match()), std::vector<uint64_t>{}) << c.path;
    }
}

// Units of both sides walking and capturing for 600 frames, from one seed: every position.
std::vector<float> walkAndCapture(tq::test::MatchHarness& harness, const std::string& profile) {
    EXPECT_TRUE(harness.load(profile, 11));
    EXPECT_TRUE(harness.begin());
    std::vector<tq::test::ScriptedCast> script;
    // The casts fall at frames 0 to 280, alternate between the sides and go through keys 101 to
    // 104 twice: i = 5 gives frame 200, side 2, key 102. The remaining 320 frames let the last
    // units walk.
    for (int i = 0; i < 8; ++i)
        script.push_back({.frame = 40 * i, .side = 1 + i % 2, .key = 101 + i % 4});
    harness.run(600, script);
    // The values are gathered once, after the last frame, in a fixed order: side one's units, side
    // two's, then each lane's capture value. Two runs can be compared only because that order is
    // the same.
    std::vector<float> positions;
    for (int side = 1; side <= 2; ++side)
        for (const auto& unit : harness.match().player(side)->units())
            for (float v : {unit->transform.position.x, unit->transform.position.y, unit->transform.position.z})
                positions.push_back(v);
    for (const BoardLane& lane : harness.match().board.lanes)
        positions.push_back(lane.captureValue);
    return positions;
}

TEST_F(ElementalPlayTest, WalkingAndCapturingRepeatBitForBit) {
    const std::string profile = profileFile(matchBody());
    tq::test::MatchHarness first, second;
    const std::vector<float> a = walkAndCapture(first, profile);
    const std::vector<float> b = walkAndCapture(second, profile);
    // Equal sizes come first, since memcmp reads the length of a from both. More than 20 values
    // guards against an empty match passing: with three lanes it takes at least six units, 6 * 3 +
    // 3 = 21.
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), 20u);
    // Comparing bytes is stricter than comparing floats, which would take 0.0 and -0.0 as equal.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
}

} // namespace
