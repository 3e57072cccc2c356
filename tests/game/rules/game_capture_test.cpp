/*
 * Plays the capture mode and checks its flags, goals and points, both on the machine that decides
 * and on a guest that replays messages. A flag is handed to a unit, which carries it to its side's
 * goal; goal1 counts side 1's deliveries and lowers side 2's points from 10, goal2 the reverse.
 * Scores and tower hit points are rewritten from these counts when a frame runs, so the tests run
 * a frame before reading them. Deliveries, healing and restarts all act on the same two counts.
 */
#include "game/rules/game_capture.h"

#include "engine/core/message_bus.h"
#include "engine/render/render_flags.h"
#include "engine/scene/world_manager.h"
#include "game/rules/combat.h"
#include "game/rules/tower.h"
#include "game/rules/unit_stat_effects.h"
#include "tests/game/rules/capture_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using tq::test::CaptureFixture;

class GameCaptureTest : public CaptureFixture {};

bool inWorld(GameModule& match, tq::EntityInterface* entity) {
    tq::WorldArea::CollisionGroup* group = match.context.worldManager->area.findCollisionGroup("NeutralColliders");
    return group && group->contains(entity);
}

TEST_F(GameCaptureTest, AUnitTakesTheFlagHomeAndDeliversIt) {
    play("<groundChance>1</groundChance>");
    ASSERT_EQ(mode().flags.size(), 1u);
    // Kept as a pointer because a delivery takes the flag out of mode().flags, after which it can
    // no longer be looked up there. The last check still asks about this one.
    CaptureModeFlag* lying = &flag();
    EXPECT_EQ(lying->transform().position.x, 0.0f);
    EXPECT_EQ(lying->transform().position.y, 0.0f);
    EXPECT_TRUE(inWorld(match(), lying));
    Elemental& runner = standing(103, 1, -1.5f);
    ASSERT_TRUE(framesUntil([&] { return lying->carrier != 0; }, 240));
    EXPECT_EQ(lying->carrier, runner.runningId);
    EXPECT_FALSE(lying->isVisible());
    EXPECT_EQ(runner.countEffectsWithKey(9907), 1);
    EXPECT_TRUE(runner.reversed);
    // Walking home, the flag's x follows.
    frames(120);
    EXPECT_LT(runner.transform.position.x, -0.5f);
    EXPECT_EQ(lying->transform().position.x, runner.transform.position.x);
    ASSERT_TRUE(framesUntil([&] { return mode().goal1->goals == 1; }, 60 * 20));
    // Delivering costs the runner its life, with the same cause of death as a strike on a tower,
    // and puts it at the back of the dead units.
    EXPECT_EQ(runner.deathCause, DeathCause::TowerStrike);
    EXPECT_LE(runner.hitPoints, 0);
    ASSERT_FALSE(match().world().deadUnits().empty());
    EXPECT_EQ(match().world().deadUnits().back().get(), &runner);
    frames(1);
    EXPECT_EQ(match().score[1], 9);
    EXPECT_EQ(side(2).tower->hitpoints, 9);
    EXPECT_EQ(match().score[0], 10);
    EXPECT_TRUE(mode().flags.empty());
    EXPECT_FALSE(inWorld(match(), lying));
}

// A unit of side `number` takes a fresh flag and delivers it into the goal.
void deliver(CaptureFixture& fixture, GameCapture& mode, Elemental& carrier, CaptureModeGoal& goal) {
    CaptureModeFlag* made = mode.createFlag(0, 0);
    ASSERT_NE(made, nullptr);
    made->handTo(carrier);
    goal.interact(carrier);
    (void)fixture;
}

// The three fields are copied in full whatever size says; a smaller size only makes the message
// claim to be shorter, as with the 11 bytes used for a payload that does not read.
tq::Message payloadOf(const char* name, const std::array<uint32_t, 3>& fields, uint32_t size = 12) {
    tq::Message message(name);
    std::memcpy(message.payload, fields.data(), sizeof fields);
    message.size = size;
    return message;
}

// The payload carries the bits of a float in an integer field. A cast would convert the value
// instead, turning 1.5 into 1.
uint32_t bitsOf(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST_F(GameCaptureTest, PointsFollowDeliveriesHealingAndTheEnd) {
    play("");
    for (int i = 0; i < 3; ++i)
        deliver(*this, mode(), standing(103, 1, -8.8f), *mode().goal1);
    frames(1);
    EXPECT_EQ(match().score[1], 7);
    EXPECT_EQ(side(2).tower->hitpoints, 7);
    EXPECT_EQ(side(2).tower->maxHitpoints, 10);
    // Healing side 1 by a quarter gives back ceil(2.5) = 3 of side 2's deliveries, never below 0.
    deliver(*this, mode(), standing(103, 2, 8.8f), *mode().goal2);
    ASSERT_EQ(mode().goal2->goals, 1u);
    tq::Message healing("TowerHealing");
    const std::array<float, 2> sideOne{1.0f, 0.25f};
    std::memcpy(healing.payload, sideOne.data(), sizeof sideOne);
    healing.size = sizeof sideOne;
    harness.bus.send(healing);
    EXPECT_EQ(mode().goal2->goals, 0u);
    // Side 2's healing takes from goal1.
    const std::array<float, 2> sideTwo{2.0f, 0.1f};
    // A tenth of 10 points is 1, so goal1 goes from 3 to 2. 0.1f lies slightly above a tenth, and
    // rounding that excess up would take 2 and leave 1.
    std::memcpy(healing.payload, sideTwo.data(), sizeof sideTwo);
    harness.bus.send(healing);
    EXPECT_EQ(mode().goal1->goals, 2u);
    // The end: side 2's points go to 0 and the next frame ends the match for side 1.
    mode().forceEnd(MatchResult::Side1Won);
    EXPECT_TRUE(match().inProgress);
    frames(1);
    EXPECT_FALSE(match().inProgress);
    EXPECT_EQ(match().lastResult, MatchResult::Side1Won);
    EXPECT_EQ(match().score[1], 0);
    EXPECT_EQ(match().score[0], 10);
}

TEST_F(GameCaptureTest, TheGuestOfALiveMatchTakesItsScoresFromItsTowers) {
    play("");
    context().role = {.authoritative = false, .online = true};
    // Only the hit points are changed, no delivery is made, so a score of 4 can come from the
    // tower alone. After the peer has left, the untouched counts give 10 again and the tower is
    // set back to match.
    side(1).tower->hitpoints = 4;
    frames(1);
    EXPECT_EQ(match().score[0], 4);
    EXPECT_EQ(match().score[1], 10);
    // Once the peer has gone, the points count again.
    context().role.peerLeft = true;
    frames(1);
    EXPECT_EQ(match().score[0], 10);
    EXPECT_EQ(side(1).tower->hitpoints, 10);
}

TEST_F(GameCaptureTest, FlagsComeEvery40To50Seconds) {
    play("<spawninterval>40</spawninterval><intervalvariation>10</intervalvariation>");
    ASSERT_EQ(mode().flags.size(), 1u);
    std::vector<double> times{0};
    while (now() < 250) {
        harness.frame();
        if (mode().flags.size() > times.size())
            times.push_back(now());
    }
    // At the longest intervals flags come at 40, 90, 140, 190 and 240 seconds, which with the
    // first makes six within 250, so five is a cautious minimum.
    ASSERT_GE(times.size(), 5u);
    EXPECT_NEAR(times[1], 40, 1.0 / 30);
    for (size_t i = 2; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 40 - 1.0 / 30) << i;
        EXPECT_LE(times[i] - times[i - 1], 50 + 1.0 / 30) << i;
    }
    // A restart spawns as a fresh match does.
    ASSERT_TRUE(harness.begin());
    const double begun = now();
    // Gives up after 41 seconds, so a flag that does not come fails the check below and does not
    // hang the test.
    while (now() < begun + 41 && mode().flags.size() < 2)
        harness.frame();
    EXPECT_NEAR(now() - begun, 40, 1.0 / 30);
}

TEST_F(GameCaptureTest, GroundOrRailByTheDraw) {
    struct Case {
        uint32_t draw;
        float height;
    };
    // The draw is taken modulo 100 and compared with the chance in percent, the limit included:
    // with 0.5, draws of 50 and 150 lie on the ground, 51 and 151 on the rail at 10.
    for (const Case& each : {Case{0, 0}, Case{50, 0}, Case{51, 10}, Case{99, 10}, Case{150, 0}, Case{151, 10}})
        EXPECT_EQ(GameCapture::flagHeight(each.draw, 0.5, 10), each.height) << each.draw;
    EXPECT_EQ(GameCapture::flagHeight(99, 1.0, 10), 0.0f);
    EXPECT_EQ(GameCapture::flagHeight(1, 0.0, 10), 10.0f);
}

TEST_F(GameCaptureTest, TheDecidingMachineAnnouncesItsFlags) {
    play("");
    context().role.online = true;
    std::vector<std::array<uint32_t, 3>> announced;
    tq::Subscription heard = harness.bus.subscribe("HostCreateFlag", [&](const tq::Message& message) {
        EXPECT_EQ(message.size, 12u);
        std::array<uint32_t, 3> fields{};
        std::memcpy(fields.data(), message.payload, sizeof fields);
        announced.push_back(fields);
        return true;
    });
    mode().spawnFlag(2);
    ASSERT_EQ(announced.size(), 1u);
    CaptureModeFlag& made = *mode().flags.back();
    EXPECT_EQ(announced[0][0], bitsOf(made.transform().position.x));
    EXPECT_EQ(announced[0][1], bitsOf(made.transform().position.y));
    EXPECT_EQ(static_cast<int32_t>(announced[0][2]), made.id);
}

TEST_F(GameCaptureTest, TheGuestReplaysTheHostsFlags) {
    play("");
    context().role = {.authoritative = false, .online = true};
    const size_t before = mode().flags.size();
    const tq::Message create = payloadOf("ServerCreateFlag", {bitsOf(1.5f), bitsOf(0), 77});
    harness.bus.send(create);
    // Sent twice on purpose: an id that already exists must not make a second flag.
    harness.bus.send(create);
    ASSERT_EQ(mode().flags.size(), before + 1);
    CaptureModeFlag& copy = *mode().flags.back();
    EXPECT_EQ(copy.id, 77);
    EXPECT_EQ(copy.transform().position.x, 1.5f);
    // A drop names no unit: the flag shows unless out of play, and nobody takes it.
    Elemental& waiting = standing(103, 1, 1.5f);
    // The drop carries 0 where a take carries the unit's id. A unit whose own id is 0 stands at
    // the flag, so a search for 0 would find it and hand it the flag.
    waiting.netId = 0;
    copy.setVisible(false);
    harness.bus.send(payloadOf("ServerFlagInteract", {0, 0, 77}));
    EXPECT_TRUE(copy.isVisible());
    EXPECT_EQ(copy.carrier, 0u);
    copy.dead = true;
    harness.bus.send(payloadOf("ServerFlagInteract", {0, 0, 77}));
    EXPECT_FALSE(copy.isVisible());
    copy.dead = false;
    // A take names the unit by this machine's id, else by the host's.
    frames(61);
    Elemental& taker = standing(102, 2, 4);
    taker.peerNetId = 9;
    harness.bus.send(payloadOf("ServerFlagInteract", {9, 0, 77}));
    EXPECT_EQ(copy.carrier, taker.runningId);
    // An unknown object, and payloads that do not read, change nothing.
    tq::test::LogCapture logged;
    harness.bus.send(payloadOf("ServerFlagInteract", {9, 0, 4000}));
    harness.bus.send(payloadOf("ServerFlagInteract", {9, 0, 77}, 11));
    harness.bus.send(payloadOf("ServerCreateFlag", {bitsOf(NAN), bitsOf(0), 78}));
    harness.bus.send(payloadOf("ServerCreateFlag", {bitsOf(1), bitsOf(0), 0}));
    EXPECT_EQ(mode().flags.size(), before + 1);
    const std::string text = logged.text();
    EXPECT_NE(text.find("no object 4000"), std::string::npos);
    EXPECT_NE(text.find("ServerFlagInteract ignored: 11 bytes"), std::string::npos);
    EXPECT_NE(text.find("id 78"), std::string::npos);
    EXPECT_NE(text.find("id 0"), std::string::npos);
}

TEST_F(GameCaptureTest, ARestartDeletesTheFlagsAndPlacesTheGoalsAgain) {
    play("<groundChance>1</groundChance>");
    Elemental& runner = standing(103, 1, -1.5f);
    ASSERT_TRUE(framesUntil([&] { return flag().carrier != 0; }, 240));
    // The restart has to clear more than the start made: a carried flag, a second flag, a goal
    // moved away and deliveries already counted.
    mode().createFlag(3, 0);
    mode().goal1->transform().moveTo({0, 0, 0});
    mode().goal2->goals = 4;
    (void)runner;
    ASSERT_TRUE(harness.begin());
    ASSERT_EQ(mode().flags.size(), 1u);
    EXPECT_EQ(flag().transform().position.x, 0.0f);
    EXPECT_EQ(flag().carrier, 0u);
    EXPECT_EQ(mode().goal1->transform().position.x, side(1).tower->transform().position.x);
    EXPECT_EQ(mode().goal2->goals, 0u);
    // Had the 4 deliveries survived, the score would be 6 by now.
    frames(30);
    EXPECT_EQ(match().score[0], 10);
}

TEST_F(GameCaptureTest, TenDeliveriesEndTheMatch) {
    play("");
    for (int i = 0; i < 10; ++i)
        deliver(*this, mode(), standing(104, 2, 8.8f), *mode().goal2);
    frames(1);
    EXPECT_FALSE(match().inProgress);
    EXPECT_EQ(match().lastResult, MatchResult::Side2Won);
    EXPECT_EQ(mode().deadFlags.size(), 10u);
    EXPECT_TRUE(harness.begin());
    EXPECT_TRUE(mode().deadFlags.empty());
}

TEST_F(GameCaptureTest, AModeWithoutGoalsOrFlagsIsRefused) {
    tq::test::LogCapture logged;
    const std::string noGoal = files.write("nogoal.xml", R"(<gamemode rid="GC05"><towerp1>data/gfx/tower/towerp1.xml</towerp1>
        <towerp2>data/gfx/tower/towerp2.xml</towerp2><goal>data/gfx/tower/towerp1.xml</goal></gamemode>)");
    EXPECT_FALSE(harness.load(profileFile(matchBody(noGoal)), 1));
    EXPECT_NE(logged.take().find("\"goal\" names no CaptureModeGoal"), std::string::npos);
    // A flag file of another kind: one line per match, no flag.
    play("");
    mode().flagFile = "data/gfx/tower/towerp1.xml";
    EXPECT_EQ(mode().createFlag(0, 0), nullptr);
    mode().spawnFlag(1);
    EXPECT_EQ(mode().flags.size(), 1u);
    const std::string text = logged.take();
    // First and last occurrence are the same when the line is logged once, though two flags were
    // asked for. Both are npos when it is missing, hence the second check.
    EXPECT_EQ(text.find("no flag read"), text.rfind("no flag read"));
    EXPECT_NE(text.find("no flag read"), std::string::npos);
}

// The shipped mode and test match: the same seed and casts give the same flags, end and points.
TEST_F(GameCaptureTest, ASeededMatchRepeats) {
    struct Run {
        std::vector<std::array<float, 4>> flags;
        int endFrame = 0;
        std::array<int32_t, 2> score{};
        bool operator==(const Run&) const = default;
    };
    std::vector<tq::test::ScriptedCast> script;
    for (int frame = 30; frame < 60 * 600; frame += 170) {
        // The key cycles through 101 to 104, with side 2 one key ahead and 85 frames later: 101
        // and 102 at frames 30 and 115, then 102 and 103 at 200 and 285.
        script.push_back({.frame = frame, .side = 1, .key = 101 + (frame / 170) % 4});
        script.push_back({.frame = frame + 85, .side = 2, .key = 101 + (frame / 170 + 1) % 4});
    }
    auto runOnce = [&] {
        Run run;
        EXPECT_TRUE(harness.load("data/bralls/test/capture.xml", 42));
        EXPECT_TRUE(harness.begin());
        for (int f = 0; f < 60 * 600 && match().inProgress; ++f) {
            harness.cast(script);
            harness.frame();
            for (const auto& each : mode().flags) {
                // Each flag is recorded once, on the frame it is first seen, and known by its id,
                // so the record stays after the flag has been delivered.
                const bool seen = std::ranges::any_of(run.flags, [&](const auto& known) {
                    return static_cast<int32_t>(known[0]) == each->id;
                });
                if (!seen)
                    run.flags.push_back({static_cast<float>(each->id), static_cast<float>(now()),
                                         each->transform().position.x, each->transform().position.y});
            }
        }
        run.endFrame = harness.frameNumber();
        run.score = match().score;
        harness.unload();
        return run;
    };
    const Run first = runOnce();
    Run second = runOnce();
    // Two empty or very short runs would be equal too; these limits make sure that something was
    // played, more than a minute at 60 frames a second.
    EXPECT_GE(first.flags.size(), 5u);
    EXPECT_GT(first.endFrame, 60 * 60);
    // Ids go on from match to match; the rest repeats.
    ASSERT_EQ(first.flags.size(), second.flags.size());
    // Copies the ids of the first run over, so the comparison covers the time and place of each
    // flag, the end frame and the score.
    for (size_t i = 0; i < second.flags.size(); ++i)
        second.flags[i][0] = first.flags[i][0];
    EXPECT_EQ(first, second);
}

} // namespace
