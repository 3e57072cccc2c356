/*
 * Steps single physics actors through small hand-made states and checks the motion, sleep, limits
 * and corrections that come out. A step splits into two passes whose order matters: the velocity
 * pass ages the actor, applies corrections and spends the inputs, then the position pass moves the
 * target by the resulting velocity. Early tests compare with values worked out by hand. The last
 * one runs a plain reference version of the velocity pass beside the real one and compares bit
 * patterns, so a shortcut may save work but may not change a result.
 */
#include "engine/physics/physics_actor.h"

#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using tq::PhysicsActor;
using tq::Quaternion;
using tq::Vector3;
using tq::test::isNear;

// An actor whose velocity changes only by what a test gives it.
PhysicsActor undamped() {
    PhysicsActor actor;
    // A damping is the share of velocity left after one second and is raised to the power of the
    // step, so 1 gives a factor of 1 for any step length.
    actor.linearDamping = 1;
    actor.angularDamping = 1;
    return actor;
}

// A force of 1 on an inverse mass of 1 gives a velocity of 1 after one second, and the default
// damping leaves 0.995. The position moves by the damped velocity, so it reads 0.995 too and not
// 1.
TEST(PhysicsActorTest, ForceMovesADefaultActorThroughDampedVelocity) {
    PhysicsActor actor;
    actor.force = {1, 0, 0};
    const uint64_t version = actor.transform()->version;
    actor.integrate(1);
    EXPECT_TRUE(isNear(actor.linearVelocity, Vector3{0.995f, 0, 0}));
    EXPECT_TRUE(isNear(actor.transform()->position, Vector3{0.995f, 0, 0}));
    EXPECT_GT(actor.transform()->version, version);
    EXPECT_FLOAT_EQ(actor.age, 1);
    // The inputs of a step are spent by it.
    EXPECT_EQ(actor.force, Vector3{});
    EXPECT_FALSE(actor.asleep);
}

// An inverse mass of 0 stops everything but the clock: three steps of 0.5 give an age of 1.5. The
// pending correction must still be there at the end, which shows that applyCorrections leaves a
// static actor's input alone and does not drop it.
TEST(PhysicsActorTest, StaticActorOnlyAges) {
    PhysicsActor actor;
    actor.inverseMass = 0;
    actor.force = {1, 0, 0};
    actor.linearVelocity = {1, 0, 0};
    actor.linearCorrection = {0, 1, 0};
    actor.angularCorrection = {0, 0, 1};
    for (int i = 0; i < 3; ++i)
        actor.integrate(0.5f);
    actor.applyCorrections();
    actor.integratePositions(0.5f);
    EXPECT_EQ(actor.transform()->position, Vector3{});
    EXPECT_EQ(actor.transform()->rotation, Quaternion{});
    EXPECT_EQ(actor.linearCorrection, (Vector3{0, 1, 0}));
    EXPECT_FLOAT_EQ(actor.age, 1.5f);
}

// Age is raised before it is compared with the lifetime, and reaching it is enough. The first step
// ends at age 1 and moves the actor; the second reaches 2 and already does nothing. Velocity is
// given again before each later step, so the actor stands still because of its age and not for
// want of speed.
TEST(PhysicsActorTest, ReachingTheLifetimeStopsForGood) {
    PhysicsActor actor = undamped();
    actor.lifetime = 2;
    actor.linearVelocity = {1, 0, 0};
    actor.integrate(1);
    EXPECT_FLOAT_EQ(actor.transform()->position.x, 1);
    for (int i = 0; i < 3; ++i) {
        actor.linearVelocity = {1, 0, 0};
        actor.integrate(1);
    }
    EXPECT_FLOAT_EQ(actor.transform()->position.x, 1);
    EXPECT_FLOAT_EQ(actor.age, 4);
}

TEST(PhysicsActorTest, InsomniaDelaysTheFirstSleepCheck) {
    PhysicsActor actor;
    // Insomnia starts the motion average at 1000 times the sleep threshold, here 0.8 * 1000 = 800,
    // and holds back the sleep check until its timer has run out.
    actor.setInsomnia(2);
    EXPECT_FLOAT_EQ(actor.motionAverage, 800);
    for (int step = 1; step <= 3; ++step) {
        actor.integrate(0.5f);
        EXPECT_FLOAT_EQ(actor.motionAverage, 800) << "step " << step;
    }
    // The fourth half second brings the timer from 0.5 to 0, which counts as run out. The check
    // then sees no motion and moves the average halfway to 0, from 800 to 400.
    actor.integrate(0.5f);
    EXPECT_FLOAT_EQ(actor.motionAverage, 400);
    EXPECT_FLOAT_EQ(actor.insomniaTimer, 0);
}

TEST(PhysicsActorTest, ActorAtRestFallsAsleep) {
    // Without insomnia the average starts at 0, below the threshold, so a single step is enough.
    // Falling asleep sets the average to the threshold itself, hence 0.8 and not 0.
    PhysicsActor plain;
    plain.integrate(0.1f);
    EXPECT_TRUE(plain.asleep);
    EXPECT_FLOAT_EQ(plain.motionAverage, 0.8f);

    // The average starts at 800 and halves at each check: 0.78125 at the tenth.
    PhysicsActor restless;
    // An insomnia of 0 still lifts the average to 800 but leaves no delay, so each step below
    // makes a check. After nine halvings 800 / 512 = 1.5625 is still above 0.8.
    restless.setInsomnia(0);
    for (int check = 1; check <= 9; ++check)
        restless.integrate(0.1f);
    EXPECT_FALSE(restless.asleep);
    EXPECT_FLOAT_EQ(restless.motionAverage, 1.5625f);
    restless.integrate(0.1f);
    EXPECT_TRUE(restless.asleep);
}

// Each input has to wake the actor and act in the same step. The undamped actor is first put to
// sleep by one idle step, then given exactly one input, so no case can lean on another.
TEST(PhysicsActorTest, InputWakesASleepingActorThatStepIntegrates) {
    const struct {
        const char* input;
        void (*give)(PhysicsActor&);
    } cases[] = {
        {"force", [](PhysicsActor& a) { a.force = {2, 0, 0}; }},
        {"impulse", [](PhysicsActor& a) { a.velocityImpulse = {2, 0, 0}; }},
        {"velocity", [](PhysicsActor& a) { a.linearVelocity = {2, 0, 0}; }},
        {"angular velocity", [](PhysicsActor& a) { a.angularVelocity = {0, 0, 2}; }},
        {"torque", [](PhysicsActor& a) { a.torque = {0, 0, 2}; }},
    };
    for (const auto& c : cases) {
        PhysicsActor actor = undamped();
        actor.integrate(0.5f);
        ASSERT_TRUE(actor.asleep) << c.input;
        c.give(actor);
        actor.integrate(0.5f);
        EXPECT_FALSE(actor.asleep) << c.input;
        // Waking sets the average back to 800. It stays there because the motion of this same step
        // is above the threshold: a force of 2 over 0.5 seconds gives a speed of 1, whose square
        // is more than 0.8, so the average is not pulled down.
        EXPECT_FLOAT_EQ(actor.motionAverage, 800) << c.input;
        // Linear inputs show up in the position and angular ones in the rotation, so either change
        // counts as having moved.
        const bool moved = actor.transform()->position != Vector3{} || actor.transform()->rotation != Quaternion{};
        EXPECT_TRUE(moved) << c.input;
        EXPECT_EQ(actor.force, Vector3{}) << c.input;
    }
    // Left alone, it sleeps on; gravity alone is no input.
    PhysicsActor resting;
    resting.integrate(0.5f);
    // Gravity is a lasting setting that a step does not clear. If it counted as an input, an actor
    // resting under gravity would be woken again at each step.
    resting.gravity = {0, -1, 0};
    resting.integrate(0.5f);
    EXPECT_TRUE(resting.asleep);
    EXPECT_EQ(resting.transform()->position, Vector3{});
}

// Each row runs one velocity pass of a second. Gravity is added before the limits apply, so a row
// with a gravity of -10 and a velocity of (3, 0, 0) is limited as (3, -10, 0): the sideways 3 is
// cut to 2 and the fall of 10 to 4.
TEST(PhysicsActorTest, VelocityLimits) {
    // A negative maxSpeed means no limit, and a negative restSpeed means that no speed is small
    // enough to be set to zero. In the plain limit the whole vector is scaled: (3, 4, 0) has a
    // speed of 5, so a limit of 2 multiplies it by 0.4.
    const struct {
        const char* name;
        float maxSpeed, maxGravitySpeed, restSpeed;
        Vector3 gravity, velocity, expected;
    } cases[] = {
        // No speed limit: only coming to rest.
        {"no limit, at rest speed", -1, -1, 1, {}, {0.5f, 0.5f, 0}, {}},
        {"no limit, above rest speed", -1, -1, 1, {}, {3, 4, 0}, {3, 4, 0}},
        {"no limit, negative rest speed", -1, -1, -1, {}, {0, 0, 0.1f}, {0, 0, 0.1f}},
        // Split along gravity: (3, 0, 0) plus one second of (0, -10, 0).
        {"lateral and fall clamped", 2, 4, 0, {0, -10, 0}, {3, 0, 0}, {2, -4, 0}},
        {"lateral at rest speed", 5, 20, 1, {0, -10, 0}, {0.5f, 0, 0}, {0, -10, 0}},
        {"fall below its limit", 5, 20, 0, {0, -10, 0}, {1, 0, 0}, {1, -10, 0}},
        // Moving across gravity (c = 0) falls through to the plain limit.
        {"across gravity", 2, 4, 0, {0, -10, 0}, {3, 10, 0}, {2, 0, 0}},
        // Plain limit.
        {"too fast", 2, -1, 0, {}, {3, 4, 0}, {1.2f, 1.6f, 0}},
        {"slow", 10, -1, 1, {}, {0.5f, 0, 0}, {}},
        {"between", 10, -1, 1, {}, {3, 4, 0}, {3, 4, 0}},
    };
    for (const auto& c : cases) {
        PhysicsActor actor = undamped();
        actor.maxSpeed = c.maxSpeed;
        actor.maxGravitySpeed = c.maxGravitySpeed;
        actor.restSpeed = c.restSpeed;
        actor.gravity = c.gravity;
        actor.linearVelocity = c.velocity;
        // Holds off the sleep check, which would otherwise be able to zero a slow velocity and
        // hide what the limits did.
        actor.setInsomnia(10);
        actor.integrateVelocities(1);
        EXPECT_TRUE(isNear(actor.linearVelocity, c.expected)) << c.name;
    }
}

// A turn of 2 about z over half a second adds 0.5 / 2 * 2 = 0.5 to the z part of the identity
// rotation and leaves w at 1.
TEST(PhysicsActorTest, AngularVelocityTurnsTheTargetByAQuaternionStep) {
    PhysicsActor actor = undamped();
    actor.angularVelocity = {0, 0, 2};
    actor.integrate(0.5f);
    // q + (0, dt/2 w) q, not normalised.
    EXPECT_TRUE(isNear(actor.transform()->rotation, Quaternion{1, 0, 0, 0.5f}));
}

TEST(PhysicsActorTest, TorqueTurnsThroughTheWorldInverseInertia) {
    // A body easy to turn about its own x axis, turned a quarter about z: that axis is world y.
    tq::Transform target;
    target.rotation = Quaternion::fromAxisAngle(1.5707964f, {0, 0, 1}, false);
    // The rotation is written as a plain field, so the version has to be raised by hand for the
    // change to be noticed.
    ++target.version;
    PhysicsActor actor = undamped();
    actor.localInverseInertia = tq::Matrix3x3{{4, 0, 0, 0, 1, 0, 0, 0, 1}};
    actor.setTransform(&target);
    actor.torque = {0, 1, 0};
    actor.integrateVelocities(1);
    // Local x, the axis with an inverse inertia of 4, now points along world y. A torque of 1
    // about world y must therefore give 4; using the local tensor unturned would give 1.
    EXPECT_TRUE(isNear(actor.angularAcceleration, Vector3{0, 4, 0}));
    EXPECT_TRUE(isNear(actor.angularVelocity, Vector3{0, 4, 0}));
}

// The world inverse inertia kept over a step that only moved the target is the one made afresh;
// a turn, a written local inertia and a world inertia written by game code each make it again.
TEST(PhysicsActorTest, WorldInverseInertiaFollowsEveryChangeOfItsInputs) {
    enum class Change { Move, Turn, WriteLocal, WriteWorld, NoChange };
    tq::Transform target;
    PhysicsActor actor = undamped();
    // Off-diagonal entries and unequal moments make each turn change the matrix, so a stale one
    // cannot pass by symmetry.
    actor.localInverseInertia = tq::Matrix3x3{{4, 0.5f, 0, 0.5f, 1, 0, 0, 0, 2}};
    actor.setTransform(&target);
    // The nine steps of 0.1 stay far inside this delay, so the actor cannot fall asleep and skip
    // the work under test.
    actor.setInsomnia(100);
    int at = 0;
    // The order mixes steps that could keep the matrix with steps that must remake it. NoChange
    // comes right after a world matrix written from outside, and a second such write follows a
    // turn, so each state is also checked as a starting point for the next.
    for (Change change : {Change::Move, Change::Turn, Change::Move, Change::WriteLocal, Change::WriteWorld,
                          Change::NoChange, Change::Turn, Change::WriteWorld, Change::Move}) {
        if (change == Change::Move)
            target.moveTo(target.position + Vector3{0.5f, -0.25f, 1});
        if (change == Change::Turn) {
            // The index goes into the angle, so the two turns differ: 0.3 at index 1 and 1.8 at
            // index 6.
            target.rotation = Quaternion::fromEuler(0.3f * static_cast<float>(at), -0.2f, 0.7f);
            ++target.version;
        }
        if (change == Change::WriteLocal)
            actor.localInverseInertia(0, 2) = -3;
        if (change == Change::WriteWorld)
            actor.worldInverseInertia = tq::Matrix3x3{{9, 9, 9, 9, 9, 9, 9, 9, 9}};
        // Given again each time round because a step spends its torque.
        actor.torque = {0.5f, 1, -1};
        actor.integrateVelocities(0.1f);
        const tq::Matrix3x3 r = target.currentMatrix().toMatrix3x3();
        const tq::Matrix3x3 fresh = tq::transposed(r) * actor.localInverseInertia * r;
        // Compares bytes and not values, so a zero with the wrong sign or a last-bit rounding
        // difference also fails.
        EXPECT_EQ(std::memcmp(&actor.worldInverseInertia, &fresh, sizeof fresh), 0) << at;
        ++at;
    }
}

// Actors of different dampings stepped in turn, over changes of the step, each take the damping
// factor of their own damping and step, bit for bit.
TEST(PhysicsActorTest, DampingFollowsEachActorsDampingAndStep) {
    PhysicsActor actors[2];
    actors[0].linearDamping = 0.5f;
    actors[0].angularDamping = 0.25f;
    actors[1].linearDamping = 0.9f;
    actors[1].angularDamping = 0.5f;
    int at = 0;
    // The step length repeats, changes and comes back, while the two actors alternate inside each
    // length. A damping factor kept from the previous actor or the previous length would give a
    // wrong result. For a damping of 0.5 the factor is about 0.933 at 0.1 and 0.871 at 0.2.
    for (float dt : {0.1f, 0.1f, 0.2f, 0.2f, 0.1f}) {
        for (PhysicsActor& actor : actors) {
            actor.setInsomnia(100);
            // Velocities are set afresh so that each result is one multiplication by the factor
            // and can be compared exactly.
            actor.linearVelocity = {1, 2, 3};
            actor.angularVelocity = {3, 2, 1};
            actor.integrateVelocities(dt);
            EXPECT_EQ(actor.linearVelocity, (Vector3{1, 2, 3} * std::pow(actor.linearDamping, dt))) << at;
            EXPECT_EQ(actor.angularVelocity, (Vector3{3, 2, 1} * std::pow(actor.angularDamping, dt))) << at;
        }
        ++at;
    }
}

TEST(PhysicsActorTest, PassesSplitTheStep) {
    PhysicsActor actor = undamped();
    actor.force = {2, 0, 0};
    actor.setInsomnia(10);
    // The first pass turns the force into a velocity and ages the actor, but leaves the position
    // alone.
    actor.integrateVelocities(1);
    EXPECT_TRUE(isNear(actor.linearVelocity, Vector3{2, 0, 0}));
    EXPECT_EQ(actor.transform()->position, Vector3{});
    EXPECT_FLOAT_EQ(actor.age, 1);

    // A force and a correction given between the passes must wait for the next velocity pass. The
    // position pass uses only the velocity of 2 already there, and neither spends these inputs nor
    // ages the actor again.
    actor.force = {5, 0, 0};
    actor.linearCorrection = {0, 1, 0};
    actor.integratePositions(1);
    EXPECT_TRUE(isNear(actor.transform()->position, Vector3{2, 0, 0}));
    EXPECT_TRUE(isNear(actor.linearVelocity, Vector3{2, 0, 0}));
    EXPECT_EQ(actor.force, (Vector3{5, 0, 0}));
    EXPECT_EQ(actor.linearCorrection, (Vector3{0, 1, 0}));
    EXPECT_FLOAT_EQ(actor.age, 1);
}

TEST(PhysicsActorTest, CorrectionsMoveAndTurnTheTargetOnce) {
    PhysicsActor actor;
    actor.linearCorrection = {1, 2, 3};
    // Half the correction goes into the quaternion, so 1 about z gives a z part of 0.5. The result
    // is not normalised.
    actor.angularCorrection = {0, 0, 1};
    actor.applyCorrections();
    EXPECT_EQ(actor.transform()->position, (Vector3{1, 2, 3}));
    EXPECT_TRUE(isNear(actor.transform()->rotation, Quaternion{1, 0, 0, 0.5f}));
    EXPECT_EQ(actor.linearCorrection, Vector3{});
    EXPECT_EQ(actor.angularCorrection, Vector3{});
    // Corrections are zeroed once applied, so a second call moves nothing.
    actor.applyCorrections();
    EXPECT_EQ(actor.transform()->position, (Vector3{1, 2, 3}));
    // A frozen or sleeping actor still takes its corrections in a step.
    actor.frozen = true;
    actor.linearCorrection = {1, 0, 0};
    actor.integrate(0.1f);
    EXPECT_EQ(actor.transform()->position, (Vector3{2, 2, 3}));
}

TEST(PhysicsActorTest, CopyMovesItsOwnTransformUnlessLinked) {
    // Kept on the heap so that it can be destroyed before the copy is stepped; a copy still
    // pointing at the original's own transform would then use freed memory.
    auto original = std::make_unique<PhysicsActor>();
    original->force = {1, 0, 0};
    original->frozen = true;
    PhysicsActor copy(*original);
    EXPECT_NE(copy.transform(), original->transform());
    EXPECT_EQ(copy.force, original->force);
    EXPECT_TRUE(copy.frozen);
    original.reset();
    copy.frozen = false;
    copy.integrate(1);
    EXPECT_TRUE(isNear(copy.transform()->position, Vector3{0.995f, 0, 0}));

    tq::Transform shared;
    PhysicsActor linked;
    linked.setTransform(&shared);
    PhysicsActor assigned;
    // A transform set from outside is shared by assignment, unlike an actor's own one, and setting
    // null goes back to the actor's own.
    assigned = linked;
    EXPECT_EQ(assigned.transform(), &shared);
    assigned.setTransform(nullptr);
    EXPECT_NE(assigned.transform(), &shared);
}

// Every float and flag a step may write, with the target's place and turn, as bits.
std::vector<uint32_t> stepBits(PhysicsActor& actor) {
    // Bits are compared instead of floats because a NaN differs from itself as a float and -0
    // equals 0; as integers the first matches and the second does not.
    std::vector<uint32_t> bits;
    const auto add = [&bits](const Vector3& v) {
        for (float f : {v.x, v.y, v.z})
            bits.push_back(std::bit_cast<uint32_t>(f));
    };
    for (const Vector3* v : {&actor.linearVelocity, &actor.linearAcceleration, &actor.angularVelocity,
                             &actor.angularAcceleration, &actor.velocityImpulse, &actor.force, &actor.torque,
                             &actor.linearCorrection, &actor.angularCorrection, &actor.transform()->position})
        add(*v);
    for (float f : {actor.age, actor.motionAverage, actor.insomniaTimer, actor.transform()->rotation.w,
                     actor.transform()->rotation.x, actor.transform()->rotation.y, actor.transform()->rotation.z})
        bits.push_back(std::bit_cast<uint32_t>(f));
    for (float f : actor.worldInverseInertia.m)
        bits.push_back(std::bit_cast<uint32_t>(f));
    bits.push_back(actor.asleep);
    // The version is included so that the step must raise it as often as the formula does, not
    // just reach the same place.
    bits.push_back(static_cast<uint32_t>(actor.transform()->version));
    return bits;
}

// Both -0 and 0 count as zero here, while a NaN counts as non-zero because it differs from 0. A
// correction of NaN is therefore applied and one of -0 is left standing.
bool anyNonZero(const Vector3& v) { return v.x != 0 || v.y != 0 || v.z != 0; }

// The first pass as its formula reads, every product, power and call made, against which the
// step's shortcuts are checked. Only the speed limit along gravity is left out: no state below
// sets one, and its own tests above cover it.
void formulaVelocityStep(PhysicsActor& a, float dt) {
    // Age comes first so that static and expired actors still grow older. The negated test for a
    // positive mass also turns away a NaN.
    a.age += dt;
    if (!(a.inverseMass > 0) || a.age >= a.lifetime)
        return;
    tq::Transform& target = *a.transform();
    // Corrections come before the sleep and frozen tests, so a sleeping or frozen actor still
    // takes them, and before the matrix below, which has to see the corrected rotation.
    if (anyNonZero(a.linearCorrection) || anyNonZero(a.angularCorrection)) {
        target.moveTo(target.position + a.linearCorrection);
        const Vector3 half = a.angularCorrection * 0.5f;
        target.rotation = target.rotation + Quaternion{0, half.x, half.y, half.z} * target.rotation;
        ++target.version;
        a.linearCorrection = {};
        a.angularCorrection = {};
    }
    // Waking has to come before the return for sleepers, or the input would not act in this step.
    // Gravity is left out of the test on purpose of the rule that it does not wake an actor.
    if (a.asleep && (anyNonZero(a.force) || anyNonZero(a.torque) || anyNonZero(a.velocityImpulse) ||
                     anyNonZero(a.linearVelocity) || anyNonZero(a.angularVelocity))) {
        a.asleep = false;
        a.motionAverage = a.sleepThreshold * 1000;
    }
    // Returning here leaves force, torque and impulse in place, so a frozen actor keeps them until
    // it is released.
    if (a.asleep || a.frozen)
        return;
    const tq::Matrix3x3 r = target.world().currentMatrix().toMatrix3x3();
    a.worldInverseInertia = tq::transposed(r) * a.localInverseInertia * r;
    const tq::Matrix3x3& w = a.worldInverseInertia;
    a.linearAcceleration = a.force * a.inverseMass + a.gravity;
    // Adding the rows weighted by the torque is a row vector times the matrix, which matches the
    // transposed(r) * local * r order used above.
    a.angularAcceleration = w.row(0) * a.torque.x + w.row(1) * a.torque.y + w.row(2) * a.torque.z;
    // The impulse is a change of velocity, scaled by neither mass nor step, but it is damped
    // together with the rest.
    a.linearVelocity =
        (a.linearVelocity + a.velocityImpulse + a.linearAcceleration * dt) * std::pow(a.linearDamping, dt);
    a.angularVelocity = (a.angularVelocity + a.angularAcceleration * dt) * std::pow(a.angularDamping, dt);
    const float speed = length(a.linearVelocity);
    if (a.maxSpeed < 0) {
        if (a.restSpeed >= 0 && speed <= a.restSpeed)
            a.linearVelocity = {};
    } else if (speed > a.maxSpeed) {
        a.linearVelocity = a.linearVelocity * (a.maxSpeed / speed);
    } else if (speed <= a.restSpeed) {
        a.linearVelocity = {};
    }
    // The negated comparison below also lets a NaN timer through, which is then set to 0, so a
    // step that is not a number still makes the check.
    a.insomniaTimer -= dt;
    if (!(a.insomniaTimer > 0)) {
        a.insomniaTimer = 0;
        // One step's worth of gravity is taken out, so an actor whose only motion is the pull of
        // this step counts as still.
        const Vector3 drift = a.linearVelocity - a.gravity * dt;
        // The 0 must stay the first argument: std::max returns its first when the comparison
        // fails, so a motion of NaN becomes 0.
        const float motion = std::max(0.0f, 10 * dot(a.angularVelocity, a.angularVelocity) + dot(drift, drift));
        // Small motion pulls the average down by a share, and motion above the average raises it
        // at once. Motion between the threshold and the average leaves it unchanged.
        if (motion < a.sleepThreshold)
            a.motionAverage += (motion - a.motionAverage) * a.motionBias;
        else if (motion > a.motionAverage)
            a.motionAverage = motion;
        // The comparison is strict, so with a threshold of 0 an average of 0 does not put the
        // actor to sleep.
        if (!a.asleep && a.sleepThreshold > a.motionAverage) {
            a.motionAverage = a.sleepThreshold;
            a.asleep = true;
            a.linearVelocity = {};
            a.angularVelocity = {};
        }
    }
    a.velocityImpulse = {};
    a.force = {};
    a.torque = {};
}

// The velocity step against its formula, over a few steps, bit for bit: a walking unit's state
// (undamped, an inverse mass of 1, no limit, a sleep threshold of 0, no insomnia, no corrections)
// takes every shortcut, and each state after "damped" is on the other side of one. The turned
// target and the damped turning make the world inverse inertia and the angular terms real work.
TEST(PhysicsActorTest, VelocityStepWritesWhatItsFormulaWrites) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::string name;
        std::function<void(PhysicsActor&)> set;
        // Cases that give no step of their own run at sixty steps a second.
        float dt = 1.0f / 60;
    };
    // A few rows reach less obvious paths. An endless step makes the age infinite, so the actor
    // counts as expired. A step of NaN makes the age NaN, which fails that comparison, and the
    // whole pass runs. With a threshold of 100 the motion of 1.5 * 1.5 = 2.25 puts the actor to
    // sleep in the first step.
    const std::vector<Case> cases = {
        {"walking", [](PhysicsActor&) {}},
        {"pushed", [](PhysicsActor& a) { a.force = {2, -0.0f, 0}; }},
        {"kicked", [](PhysicsActor& a) { a.velocityImpulse = {-0.5f, 0.25f, 0}; }},
        {"twisted", [](PhysicsActor& a) { a.torque = {0, 0.5f, -0.0f}; }},
        {"spinning", [](PhysicsActor& a) { a.angularVelocity = {0, 0.75f, 0}; }},
        {"falling", [](PhysicsActor& a) { a.gravity = {0, -9.8f, 0}; }},
        {"negative zero velocity", [](PhysicsActor& a) { a.linearVelocity = {-0.0f, -0.0f, 0}; }},
        {"at rest speed", [](PhysicsActor& a) { a.restSpeed = 2; }},
        {"held", [](PhysicsActor& a) { a.frozen = true; }},
        {"past its lifetime", [](PhysicsActor& a) { a.lifetime = 0.01f; }},
        {"motion average below 0", [](PhysicsActor& a) { a.motionAverage = -1; }},
        {"motion average not a number", [](PhysicsActor& a) { a.motionAverage = nan; }},
        {"a step of 0", [](PhysicsActor&) {}, 0},
        {"an endless step", [](PhysicsActor&) {}, std::numeric_limits<float>::infinity()},
        {"a step of -0", [](PhysicsActor&) {}, -0.0f},
        // The product with a damping of 1 leaves a NaN's bits as the sum made them.
        {"a signalling NaN velocity",
         [](PhysicsActor& a) { a.linearVelocity = {std::numeric_limits<float>::signaling_NaN(), 0, 0}; }},
        {"corrections of -0", [](PhysicsActor& a) {
             a.linearCorrection = {-0.0f, 0, -0.0f};
             a.angularCorrection = {0, -0.0f, 0};
         }},
        {"damped", [](PhysicsActor& a) { a.linearDamping = 0.99f; }},
        {"heavy", [](PhysicsActor& a) { a.setInverseMass(0.5f); }},
        {"static", [](PhysicsActor& a) { a.setInverseMass(0); }},
        {"speed limited", [](PhysicsActor& a) { a.maxSpeed = 3; }},
        {"slowed by its limit", [](PhysicsActor& a) { a.maxSpeed = 1; }},
        {"asleep", [](PhysicsActor& a) { a.asleep = true; }},
        {"sleepy", [](PhysicsActor& a) { a.sleepThreshold = 0.01f; }},
        {"falling asleep", [](PhysicsActor& a) { a.sleepThreshold = 100; }},
        {"sleep threshold not a number", [](PhysicsActor& a) { a.sleepThreshold = nan; }},
        {"with insomnia", [](PhysicsActor& a) { a.insomniaTimer = 0.5f; }},
        {"insomnia at -0", [](PhysicsActor& a) { a.insomniaTimer = -0.0f; }},
        {"moved by a correction", [](PhysicsActor& a) { a.linearCorrection = {0.25f, 0, 0}; }},
        {"turned by a correction", [](PhysicsActor& a) { a.angularCorrection = {0, 0.1f, 0}; }},
        {"a correction not a number", [](PhysicsActor& a) { a.angularCorrection = {0, 0, nan}; }},
        {"a negative step", [](PhysicsActor&) {}, -1.0f / 60},
        {"a step not a number", [](PhysicsActor&) {}, nan},
    };
    for (const Case& c : cases) {
        PhysicsActor stepped = undamped();
        stepped.angularDamping = 0.995f;
        stepped.sleepThreshold = 0;
        stepped.localInverseInertia = tq::Matrix3x3{{4, 0.5f, 0, 0.5f, 1, 0, 0, 0, -2}};
        stepped.linearVelocity = {1.5f, 0, 0};
        // A half turn about y, which flips the sign of x and z and so of some off-diagonal terms
        // of the tensor.
        stepped.transform()->rotation = Quaternion{0, 0, 1, 0};
        ++stepped.transform()->version;
        // The case changes the actor before it is copied, so both start from the same state. The
        // copy has its own transform, and the two runs do not move each other's target.
        c.set(stepped);
        PhysicsActor formula(stepped);
        for (int step = 0; step < 3; ++step) {
            stepped.integrateVelocities(c.dt);
            formulaVelocityStep(formula, c.dt);
            EXPECT_EQ(stepBits(stepped), stepBits(formula)) << c.name << ", step " << step;
            // Both move on by the same position pass, so the second and third steps start from a
            // changed target and from inputs already spent.
            stepped.integratePositions(c.dt);
            formula.integratePositions(c.dt);
        }
    }
}

} // namespace
