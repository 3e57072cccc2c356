#include "engine/physics/physics_actor.h"

#include "engine/core/assert.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tq {
namespace {

constexpr Matrix3x3 kZero3x3{{0, 0, 0, 0, 0, 0, 0, 0, 0}};

// v as a row times the matrix.
Vector3 rowTimes(const Vector3& v, const Matrix3x3& m) { return m.row(0) * v.x + m.row(1) * v.y + m.row(2) * v.z; }

bool isZero(const Vector3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// q + (0, half) * q: the first-order turn of q by the rotation vector 2 * half.
void turn(Transform& target, const Vector3& half) {
    target.rotation = target.rotation + Quaternion{0, half.x, half.y, half.z} * target.rotation;
    ++target.version;
}

Vector3 scaledTo(const Vector3& v, float size) { return v * (size / length(v)); }

// std::pow of the last base and exponent given, kept: the actors of a step mostly share their
// dampings and the step, and the same two floats, bit for bit, give the same power.
struct KeptPower {
    uint32_t base = 0;
    uint32_t exponent = 0;
    float value = 1;
    bool known = false;

    float of(float b, float e) {
        const auto baseBits = std::bit_cast<uint32_t>(b);
        const auto exponentBits = std::bit_cast<uint32_t>(e);
        if (known && baseBits == base && exponentBits == exponent)
            return value;
        value = std::pow(b, e);
        base = baseBits;
        exponent = exponentBits;
        known = true;
        return value;
    }
};

} // namespace

PhysicsActor::PhysicsActor() { linkTarget(nullptr); }

PhysicsActor::PhysicsActor(const PhysicsActor& other) : LinkedTransform(other), PhysicsActorState(other), own_(other.own_) {
    linkTarget(ownOrShared(other));
}

PhysicsActor& PhysicsActor::operator=(const PhysicsActor& other) {
    PhysicsActorState::operator=(other);
    own_ = other.own_;
    linkTarget(ownOrShared(other));
    return *this;
}

// Null for an actor that moves its own transform, which would dangle once the original goes.
Transform* PhysicsActor::ownOrShared(const PhysicsActor& other) {
    return other.transform() == &other.own_ ? nullptr : other.transform();
}

void PhysicsActor::linkTarget(Transform* target) {
    Transform* linked = target ? target : &own_;
    LinkedTransform::setTransform(linked);
    hierarchyTarget_ = dynamic_cast<HierarchyTransform*>(linked);
}

void PhysicsActor::setTransform(Transform* target) {
    linkTarget(target);
    updateWorldInertia();
}

void PhysicsActor::setMass(float mass) { setInverseMass(mass > 0 ? 1.0f / mass : 0.0f); }

void PhysicsActor::setInverseMass(float value) {
    if (value > 0 && std::isfinite(value)) {
        inverseMass = value;
        return;
    }
    inverseMass = 0;
    localInverseInertia = kZero3x3;
    worldInverseInertia = kZero3x3;
}

void PhysicsActor::setInsomnia(float seconds) {
    insomnia = seconds;
    insomniaTimer = seconds;
    asleep = false;
    motionAverage = sleepThreshold * 1000;
}

void PhysicsActor::updateWorldInertia() {
    const Matrix4x4& matrix = transform()->world().currentMatrix();
    if (worldInertiaCurrent(matrix))
        return;
    const Matrix3x3 r = matrix.toMatrix3x3();
    worldInverseInertia = transposed(r) * localInverseInertia * r;
    inertiaTurnSeen_ = r;
    inertiaLocalSeen_ = localInverseInertia;
    inertiaWorldMade_ = worldInverseInertia;
    inertiaKnown_ = true;
}

// Compared bit for bit, the world value too: game code may have written it since. The turn is
// read in place, the first three elements of each of the matrix's first three rows.
bool PhysicsActor::worldInertiaCurrent(const Matrix4x4& matrix) const {
    const auto same = [](const Matrix3x3& a, const Matrix3x3& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    if (!inertiaKnown_)
        return false;
    for (int r = 0; r < 3; ++r)
        if (std::memcmp(&matrix.m[r * 4], &inertiaTurnSeen_.m[r * 3], 3 * sizeof(float)) != 0)
            return false;
    return same(localInverseInertia, inertiaLocalSeen_) && same(worldInverseInertia, inertiaWorldMade_);
}

void PhysicsActor::wakeOnInput() {
    TQ_ASSERT(asleep);
    if (isZero(force) && isZero(torque) && isZero(velocityImpulse) && isZero(linearVelocity) &&
        isZero(angularVelocity))
        return;
    asleep = false;
    motionAverage = sleepThreshold * 1000;
}

bool PhysicsActor::advanceVelocities(float dt) {
    age += dt;
    if (isStatic() || age >= lifetime)
        return false;
    applyCorrections();
    // An awake actor has nothing to wake: tested here, it costs the step no call.
    if (asleep)
        wakeOnInput();
    if (asleep || frozen)
        return false;
    updateWorldInertia();
    linearAcceleration = force * inverseMass + gravity;
    angularAcceleration = rowTimes(torque, worldInverseInertia);
    linearVelocity = dampedLinear(linearVelocity + velocityImpulse + linearAcceleration * dt, dt);
    // One a thread: actors step in parallel, one group a thread.
    thread_local KeptPower angularFactor;
    angularVelocity = (angularVelocity + angularAcceleration * dt) * angularFactor.of(angularDamping, dt);
    limitVelocity();
    return true;
}

// A damping of exactly 1 leaves the sum as it is: std::pow(1, dt) is 1 for every dt, NaN
// included, and the sum, an arithmetic result, is never a signalling NaN, so its product with 1
// has its bits. Walking units, undamped, skip the power and the product.
Vector3 PhysicsActor::dampedLinear(const Vector3& sum, float dt) const {
    if (linearDamping == 1)
        return sum;
    thread_local KeptPower linearFactor;
    return sum * linearFactor.of(linearDamping, dt);
}

// Without a limit only the rest speed is left, tested here: most actors have none.
void PhysicsActor::limitVelocity() {
    if (maxSpeed >= 0)
        limitSpeed();
    else if (restSpeed >= 0 && length(linearVelocity) <= restSpeed)
        linearVelocity = {};
}

void PhysicsActor::limitSpeed() {
    Vector3& v = linearVelocity;
    const float gravitySize = length(gravity);
    const Vector3 down = gravitySize > 0 ? gravity * (1 / gravitySize) : Vector3{};
    const float along = dot(v, down);
    if (maxGravitySpeed >= 0 && gravitySize > 0 && along != 0) {
        Vector3 lateral = v - down * along;
        const float lateralSize = length(lateral);
        if (lateralSize > maxSpeed)
            lateral = scaledTo(lateral, maxSpeed);
        else if (lateralSize <= restSpeed)
            lateral = {};
        v = down * std::min(maxGravitySpeed, along) + lateral;
        return;
    }
    const float speed = length(v);
    if (speed > maxSpeed)
        v = scaledTo(v, maxSpeed);
    else if (speed <= restSpeed)
        v = {};
}

void PhysicsActor::moveTarget(float dt) {
    Transform& target = *transform();
    target.moveTo(target.position + linearVelocity * dt);
    turn(target, angularVelocity * (dt * 0.5f));
}

// Only an awake actor's step gets here. A motion not below the threshold leaves the average at
// least the motion, or NaN as it was: never below the threshold, so only the other side can fall
// asleep. The motion is never NaN: std::max gives its 0 for one.
void PhysicsActor::checkSleep(float dt) {
    insomniaTimer -= dt;
    if (insomniaTimer > 0)
        return;
    insomniaTimer = 0;
    const Vector3 drift = linearVelocity - gravity * dt;
    const float motion = std::max(0.0f, 10 * dot(angularVelocity, angularVelocity) + dot(drift, drift));
    if (motion < sleepThreshold) {
        motionAverage += (motion - motionAverage) * motionBias;
        if (sleepThreshold > motionAverage)
            fallAsleep();
    } else if (motion > motionAverage) {
        motionAverage = motion;
    }
}

void PhysicsActor::fallAsleep() {
    TQ_ASSERT(!asleep);
    motionAverage = sleepThreshold;
    asleep = true;
    linearVelocity = {};
    angularVelocity = {};
}

void PhysicsActor::integrate(float dt) {
    if (!advanceVelocities(dt))
        return;
    moveTarget(dt);
    checkSleep(dt);
    velocityImpulse = {};
    force = {};
    torque = {};
}

void PhysicsActor::integrateVelocities(float dt) {
    if (!advanceVelocities(dt))
        return;
    checkSleep(dt);
    velocityImpulse = {};
    force = {};
    torque = {};
}

void PhysicsActor::integratePositions(float dt) {
    if (isStatic() || asleep || frozen)
        return;
    moveTarget(dt);
}

// Reached only with a correction to make: zero corrections move nothing, and leaving the version
// alone spares a resting actor's observers a rebuild every step.
void PhysicsActor::applyNonZeroCorrections() {
    Transform& target = *transform();
    target.moveTo(target.position + linearCorrection);
    turn(target, angularCorrection * 0.5f);
    linearCorrection = {};
    angularCorrection = {};
}

} // namespace tq
