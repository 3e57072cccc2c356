/*
 * Drives a shaker that displaces a target's position and scale in a series of random impulses, and
 * checks both the drawn offsets and the state the target is left in. A shake begins by setting an
 * absolute end time, then calling stop() and update(). After that the tasks do the work as the
 * tests step the clock frame by frame. A change of offset.version marks a new impulse, which is
 * how the tests collect the draws. Expected values come from replaying the same random seed or
 * from the configured ranges times the envelope.
 */
#include "engine/animation/transform_shaker.h"

#include "engine/core/game_clock.h"
#include "engine/core/random.h"
#include "tests/engine/animation/driven_tweens.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using tq::Transform;
using tq::TransformShaker;
using tq::Vector3;
using tq::test::isNear;

// An impulse of 0.1 s spans six or more of these frames, so checking the version once a frame sees
// each impulse on its own.
constexpr double kShakeFrame = 1.0 / 60.0;

class TransformShakerTest : public tq::test::DrivenTweens {
protected:
    void SetUp() override {
        DrivenTweens::SetUp();
        // This is the rest pose the tests compare against. Whatever the shaker adds has to be gone
        // again when a shake ends or is stopped.
        target.position = {3, 4, 5};
        target.scale = {1, 1, 1};
        shaker.target = &target;
    }

    // The owner's way of starting a shake.
    void startShake() {
        // The end is a time on channel 1's clock, not a length, so it has to be computed anew for
        // each shake. stop() comes before update() to take out the share of a shake still running
        // and set step back to 0. update() then draws the first impulse at once.
        shaker.endTime = tq::GameClock::instance().channelTime(1) + shaker.duration;
        shaker.stop();
        shaker.update();
    }

    struct Impulse {
        double time;
        Vector3 position;
        Vector3 scale;
    };
    // Starts a shake and runs it frame by frame to `seconds`, keeping each impulse's offset as it
    // is drawn.
    void recordShake(double seconds) {
        startShake();
        // startShake() has already drawn the first impulse, so no version change would reveal it
        // in the loop below. It is recorded by hand, and only then is the version read.
        impulses.push_back({now, shaker.offset.position, shaker.offset.scale});
        uint64_t seen = shaker.offset.version;
        runTo(
            seconds,
            [&] {
                if (shaker.offset.version != seen)
                    impulses.push_back({now, shaker.offset.position, shaker.offset.scale});
                seen = shaker.offset.version;
            },
            kShakeFrame);
    }

    // The shaker runs two tasks, and either one still held by a manager means the shake is not
    // over.
    bool registered() const { return shaker.tasks[0].getManager() || shaker.tasks[1].getManager(); }

    // Declared before the shaker, so it is destroyed after it and the shaker's pointer stays valid
    // throughout the shaker's life.
    Transform target;
    TransformShaker shaker;
    std::vector<Impulse> impulses;
};

TEST_F(TransformShakerTest, OffsetsFollowTheDrawsZThenYThenX) {
    shaker.positionMin = {0.01f, 0.02f, 0.03f};
    shaker.positionMax = {0.5f, 0.4f, 0.3f};
    shaker.scaleMin = {0.1f, 0.2f, 0.0f};
    shaker.scaleMax = {0.3f, 0.2f, 0.1f};
    shaker.envelope = tq::getEasingCurve("quadraticOut");
    // The same seed is set again before the replay below, so the replay gets the very numbers the
    // shaker drew. This holds only while nothing else takes from the shared generator in between.
    tq::seedRandom(7);
    recordShake(1.2);
    ASSERT_GE(impulses.size(), 8u);

    tq::seedRandom(7);
    // The draw is scaled to the width of the range and then pushed away from zero by min, keeping
    // its sign. With min 0.03, max 0.3 and a draw of -0.5, v is -0.135 and the result -0.165 times
    // env, so the size stays between min and max.
    auto signedDraw = [](float min, float max, float env) {
        float v = (max - min) * tq::randomSigned();
        return env * (v + std::copysign(min, v));
    };
    // Scale offsets are factors around 1: min 0.1, max 0.3, a draw of 0.5 and env 1 give 1.2. A
    // number is drawn even when min equals max, as for scale.y below, which keeps the replay in
    // step.
    auto unitDraw = [](float min, float max, float env) { return 1 + env * (min + (max - min) * tq::randomUnit()); };
    for (const Impulse& impulse : impulses) {
        SCOPED_TRACE(impulse.time);
        // The recorded time goes in as it is, which fits only a shake that started at time 0.
        const float env = shaker.envelope(static_cast<float>(impulse.time));
        Vector3 position, scale;
        // The order of these six statements is what the test checks. Swapping two of them would
        // give an axis a number drawn for another.
        position.z = signedDraw(0.03f, 0.3f, env);
        position.y = signedDraw(0.02f, 0.4f, env);
        position.x = signedDraw(0.01f, 0.5f, env);
        scale.z = unitDraw(0.0f, 0.1f, env);
        scale.y = unitDraw(0.2f, 0.2f, env);
        scale.x = unitDraw(0.1f, 0.3f, env);
        EXPECT_TRUE(isNear(impulse.position, position, 1e-6f));
        EXPECT_TRUE(isNear(impulse.scale, scale, 1e-6f));
    }
}

TEST_F(TransformShakerTest, ShakeRunsItsImpulsesAndGivesTheTargetBack) {
    // Other code may move the target while it shakes.
    for (const Vector3 drift : {Vector3{}, Vector3{0.01f, -0.02f, 0}}) {
        SCOPED_TRACE(drift.y);
        // The list and the clock carry over from the previous drift, so both are reset before the
        // second shake.
        impulses.clear();
        setTime(0.0);
        target.position = {3, 4, 5};
        target.scale = {1, 1, 1};
        shaker.positionMin = {0.1f, 0.1f, 0.1f};
        shaker.positionMax = {0.5f, 0.5f, 0.5f};
        shaker.scaleMax = {0.2f, 0.2f, 0.2f};
        startShake();
        float largest = 0;
        int frames = 0;
        // Read after startShake(), so the first impulse does not enter the list. The count checks
        // below add 1 for it.
        uint64_t seen = shaker.offset.version;
        runTo(
            1.5,
            [&] {
                if (shaker.offset.version != seen)
                    impulses.push_back({now, {}, {}});
                seen = shaker.offset.version;
                target.position += drift;
                ++frames;
                // Takes away the start position and the drift so far, leaving the shaker's own
                // share. After 10 frames of drift 0.01, for example, 3.1 is subtracted from x.
                const Vector3 moved = target.position - drift * static_cast<float>(frames) - Vector3{3, 4, 5};
                largest = std::max({largest, std::fabs(moved.x), std::fabs(target.scale.y - 1)});
            },
            kShakeFrame);
        // The first impulse starts with the shake; each lasts 0.1 s, whole frames rounding it up.
        EXPECT_GE(impulses.size() + 1, 9u);
        // At 60 frames a second an impulse takes six frames, or seven when the end falls just
        // after a frame, so the count may vary a little.
        EXPECT_LE(impulses.size() + 1, 11u);
        // Without this, a shaker that never moved the target would pass the checks for a clean
        // return.
        EXPECT_GT(largest, 0.05f);
        EXPECT_FALSE(registered());
        EXPECT_TRUE(isNear(target.position, Vector3{3, 4, 5} + drift * static_cast<float>(frames), 1e-5f));
        EXPECT_TRUE(isNear(target.scale, Vector3{1, 1, 1}, 1e-5f));
    }
}

// No range is set here, so the defaults have to be zero. The comparison is exact because an offset
// of 0 and a factor of 1 leave no rounding behind.
TEST_F(TransformShakerTest, ZeroRangesLeaveTheTargetAlone) {
    startShake();
    runTo(
        1.2,
        [&] {
            EXPECT_EQ(target.position, (Vector3{3, 4, 5}));
            EXPECT_EQ(target.scale, (Vector3{1, 1, 1}));
        },
        kShakeFrame);
}

TEST_F(TransformShakerTest, PositionOffsetsStayWithinTheirRangeTimesTheEnvelope) {
    shaker.positionMin = {0.01f, 0.01f, 0};
    shaker.positionMax = {0.5f, 0.5f, 0};
    shaker.envelope = tq::getEasingCurve("iquadraticIn");
    recordShake(1.2);
    bool positive = false, negative = false;
    for (const Impulse& impulse : impulses) {
        SCOPED_TRACE(impulse.time);
        const float env = shaker.envelope(static_cast<float>(impulse.time));
        for (const float v : {impulse.position.x, impulse.position.y}) {
            EXPECT_GE(std::fabs(v), 0.01f * env - 1e-7f);
            EXPECT_LE(std::fabs(v), 0.5f * env + 1e-7f);
            (v > 0 ? positive : negative) = true;
        }
        EXPECT_EQ(impulse.position.z, 0.0f);
    }
    // The sign comes from the draw, so offsets must turn up on both sides of zero.
    EXPECT_TRUE(positive && negative);
}

TEST_F(TransformShakerTest, FadingEnvelopeShrinksLaterImpulses) {
    // With min equal to max the draw decides only the sign. The size is 0.2 times the envelope, so
    // any change in it between impulses is the envelope's doing.
    shaker.positionMin = {0.2f, 0.2f, 0.2f};
    shaker.positionMax = {0.2f, 0.2f, 0.2f};
    shaker.envelope = tq::getEasingCurve("iquadraticIn");
    recordShake(1.2);
    ASSERT_GE(impulses.size(), 8u);
    EXPECT_FLOAT_EQ(std::fabs(impulses.front().position.x), 0.2f);
    for (size_t i = 1; i < impulses.size(); ++i)
        EXPECT_LT(std::fabs(impulses[i].position.x), std::fabs(impulses[i - 1].position.x)) << i;
    EXPECT_LT(std::fabs(impulses.back().position.x), 0.05f);
}

TEST_F(TransformShakerTest, StopAndRestartTakeTheRunningShareOut) {
    shaker.positionMin = {0.2f, 0.2f, 0.2f};
    shaker.positionMax = {0.5f, 0.5f, 0.5f};
    shaker.scaleMax = {0.3f, 0.3f, 0.3f};
    // Stopped in the middle of an impulse.
    {
        startShake();
        runTo(0.34, kShakeFrame);
        // Makes sure there is a displacement for stop() to undo. The position minimum of 0.2 keeps
        // the draws away from zero.
        ASSERT_FALSE(isNear(target.position, Vector3{3, 4, 5}, 1e-3f));
        shaker.stop();
        EXPECT_TRUE(isNear(target.position, Vector3{3, 4, 5}));
        EXPECT_TRUE(isNear(target.scale, Vector3{1, 1, 1}));
        EXPECT_FALSE(registered());
        EXPECT_EQ(shaker.step, 0u);
        // Running on shows that no leftover task moves the target after stop().
        runTo(0.6, kShakeFrame);
        EXPECT_TRUE(isNear(target.position, Vector3{3, 4, 5}));
    }
    // Started again in the middle of an impulse: a fresh shake from the target as found.
    {
        startShake();
        runTo(1.0, kShakeFrame);
        ASSERT_FALSE(isNear(target.position, Vector3{3, 4, 5}, 1e-3f));
        // The target is displaced at this point. If that share were not taken out first, the new
        // shake would treat the shifted position as the one to return to.
        startShake();
        EXPECT_EQ(shaker.step, 1u);
        runTo(2.5, kShakeFrame);
        EXPECT_FALSE(registered());
        EXPECT_TRUE(isNear(target.position, Vector3{3, 4, 5}));
        EXPECT_TRUE(isNear(target.scale, Vector3{1, 1, 1}));
    }
}

TEST_F(TransformShakerTest, UpdateOutsideTheShakeStartsNothing) {
    shaker.positionMax = {1, 1, 1};
    // An end time that is not ahead of the clock counts as over, and update() must then neither
    // draw an offset nor register a task.
    for (const double end : {0.0, -1.0}) {
        shaker.endTime = end;
        const uint64_t version = shaker.offset.version;
        shaker.update();
        EXPECT_EQ(shaker.step, 0u);
        EXPECT_EQ(shaker.offset.version, version);
        EXPECT_FALSE(registered());
    }
}

TEST_F(TransformShakerTest, DestroyedShakerLeavesNothingRegistered) {
    Transform shaken;
    {
        TransformShaker local;
        local.target = &shaken;
        local.positionMax = {1, 1, 1};
        local.endTime = 1.0;
        local.update();
        runTo(0.03, kShakeFrame);
    }
    // Taken after the shaker is gone. The test does not ask where the target was left, only that
    // nothing moves it from there.
    const Vector3 left = shaken.position;
    // A stale registration would step freed tasks here.
    runTo(0.5, kShakeFrame);
    EXPECT_EQ(shaken.position, left);
}

// A shaker given a tween manager of its own runs on it and on its clock, whatever the global
// ones do, and draws from its own generator, leaving the shared one alone.
TEST_F(TransformShakerTest, AnOwnManagerAndGeneratorKeepTheShakeToThemselves) {
    int64_t ticks = 0;
    // The clock reads its ticks through the lambda at 1,000,000,000 ticks a second, so the test
    // moves time by changing a local number of nanoseconds.
    tq::GameClock ownClock({[&ticks] { return ticks; }, 1'000'000'000});
    ownClock.tick();
    tq::TweenManager ownTweens(ownClock);
    tq::Random ownRandom(11);
    shaker.tweens = &ownTweens;
    shaker.random = &ownRandom;
    shaker.positionMax = {0.5f, 0.5f, 0.5f};
    shaker.scaleMax = {0.2f, 0.2f, 0.2f};
    tq::seedRandom(5);
    // Notes the next shared number and then seeds again to rewind. If the shaker took even one
    // number from the shared generator, the later comparison would see a different value.
    const uint32_t sharedNext = tq::RandomU32();
    tq::seedRandom(5);
    // The global clock stands far past the shake's end: only the own clock times it.
    setTime(100.0);
    // startShake() would take its end time from the global clock, so the same three steps are
    // written out here with the own clock.
    shaker.endTime = ownClock.channelTime(1) + shaker.duration;
    shaker.stop();
    shaker.update();
    EXPECT_EQ(shaker.tasks[1].getManager(), &ownTweens);
    tq::Random replay(11);
    // z is drawn first, and with a minimum of 0 and a full envelope at the start the offset is
    // just 0.5 times the draw.
    const float z = 0.5f * replay.signedUnit();
    EXPECT_FLOAT_EQ(shaker.offset.position.z, z);
    EXPECT_EQ(tq::RandomU32(), sharedNext);
    for (int frame = 0; frame < 90; ++frame) {
        // 90 frames of 16,666,667 ns make about 1.5 s. The clock ticks before the manager updates,
        // so the tasks see the new time.
        ticks += 16'666'667;
        ownClock.tick();
        ownTweens.update();
    }
    EXPECT_GE(shaker.step, 9u);
    EXPECT_FALSE(registered());
    EXPECT_TRUE(isNear(target.position, Vector3{3, 4, 5}, 1e-5f));
    EXPECT_TRUE(isNear(target.scale, Vector3{1, 1, 1}, 1e-5f));
    // The shaker belongs to the fixture and outlives ownTweens, so it is stopped while that
    // manager still exists.
    shaker.stop();
}

} // namespace
