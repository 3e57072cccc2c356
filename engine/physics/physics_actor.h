#pragma once

#include "engine/core/hierarchy_transform.h"
#include "engine/core/linked_transform.h"
#include "engine/core/matrix.h"
#include "engine/core/transform.h"

#include <bit>
#include <cstdint>
#include <limits>

namespace tq {

// The plain fields of an actor, which game code reads and writes.
struct PhysicsActorState {
    Vector3 linearVelocity{};
    Vector3 linearAcceleration{};
    Vector3 angularVelocity{};
    Vector3 angularAcceleration{};
    Vector3 gravity{};
    // Factors per second.
    float linearDamping = 0.995f;
    float angularDamping = 0.995f;
    // Negative: no limit.
    float maxSpeed = -1;
    // Negative: no limit on the speed along gravity.
    float maxGravitySpeed = -1;
    // Speeds at most this come to rest.
    float restSpeed = 0;
    // Seconds integrated; integration stops for good once it reaches the lifetime.
    float age = 0;
    float lifetime = std::numeric_limits<float>::max();
    // Added to the linear velocity at the next step.
    Vector3 velocityImpulse{};
    Vector3 force{};
    Vector3 torque{};
    Matrix3x3 localInverseInertia;
    float inverseMass = 1.0f;
    float motionAverage = 0;
    float sleepThreshold = 0.8f;
    float motionBias = 0.5f;
    // Seconds without sleep checks, counted down by insomniaTimer.
    float insomnia = 0;
    float insomniaTimer = 0;
    Matrix3x3 worldInverseInertia;
    // Applied directly to the target at the next step, then cleared.
    Vector3 angularCorrection{};
    Vector3 linearCorrection{};
    // Cleared for particle bodies.
    bool rigid = true;
    bool asleep = false;
    // Set by game code to hold the actor still.
    bool frozen = false;
};

// The rigid-body state a physics body integrates, and the target transform it moves: the
// transform it is linked to, or its own when it is linked to none. Game code drives an actor by
// writing its fields (force, impulse, velocities, corrections, limits, frozen) between steps.
//
// An inverse mass of 0 or less (or not a number) makes the actor static: it is never moved and
// its corrections are never applied. A sleeping actor stays still until something is asked of
// it: a non-zero force, torque, impulse or written velocity wakes it in the step that reads it.
//
// Threads: an actor writes only its own fields and its target, so actors of different groups
// step in parallel; its target's parent is only read there (see refreshTargetParent).
class PhysicsActor : public LinkedTransform, public PhysicsActorState {
public:
    PhysicsActor();
    // Copies every field. A copy of an actor that moves its own transform moves the copy's own
    // transform; any other target is shared.
    PhysicsActor(const PhysicsActor& other);
    PhysicsActor& operator=(const PhysicsActor& other);

    // Null makes the actor move its own transform. Recomputes the world inverse inertia.
    void setTransform(Transform* target) override;

    // Whether the actor is never moved.
    bool isStatic() const { return !(inverseMass > 0); }
    // Makes the actor static for a mass of 0 or less (or not a number): inverse mass 0, zero
    // inverse inertia. Otherwise inverse mass 1 / mass.
    void setMass(float mass);
    // A value that is not a positive finite number makes the actor static, as above.
    void setInverseMass(float value);
    // Wakes the actor and keeps it awake for the given seconds of sleep checks, as the body's
    // "insomnia" element does.
    void setInsomnia(float seconds);

    // The full step of a rigid actor: age, corrections, velocities, limits, the move of the
    // target, the sleep check, and the force, torque and impulse cleared.
    void integrate(float dt);
    // The same without the move of the target (particles before collision detection).
    void integrateVelocities(float dt);
    // Only the move of the target (particles after collision detection); age, corrections and
    // forces are left alone.
    void integratePositions(float dt);
    // Moves and turns the target by the corrections and clears them; nothing for a static actor.
    // Inline: most actors of a step have none, and the walks ask every actor every step.
    void applyCorrections() {
        if (!isStatic() && hasCorrection())
            applyNonZeroCorrections();
    }
    // Brings the world of the target's parent up to date. Parallel steps of actors whose
    // targets share a parent then only read it. Inline for the same reason: most targets have no
    // parent.
    void refreshTargetParent() {
        if (hierarchyTarget_ && hierarchyTarget_->parent())
            hierarchyTarget_->parent()->world().currentMatrix();
    }

private:
    // Steps 1 to 7 of a step; false when the step ends there.
    bool advanceVelocities(float dt);
    void moveTarget(float dt);
    void limitVelocity();
    void limitSpeed();
    void checkSleep(float dt);
    void fallAsleep();
    Vector3 dampedLinear(const Vector3& sum, float dt) const;
    void wakeOnInput();
    // Whether a correction is not 0 (a NaN is not), by the bits of its six floats at once: a float
    // equals 0 exactly when its bits but the sign are 0.
    bool hasCorrection() const {
        const auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
        const Vector3& l = linearCorrection;
        const Vector3& a = angularCorrection;
        return ((bits(l.x) | bits(l.y) | bits(l.z) | bits(a.x) | bits(a.y) | bits(a.z)) & 0x7fffffffu) != 0;
    }
    void applyNonZeroCorrections();
    void updateWorldInertia();
    bool worldInertiaCurrent(const Matrix4x4& matrix) const;
    void linkTarget(Transform* target);
    static Transform* ownOrShared(const PhysicsActor& other);

    // The target as a hierarchy transform, when it is one.
    HierarchyTransform* hierarchyTarget_ = nullptr;
    // The turn and local inverse inertia the world inverse inertia was last made from, and what
    // was made: the same two inputs make the same product, so an actor that only moved keeps it.
    Matrix3x3 inertiaTurnSeen_;
    Matrix3x3 inertiaLocalSeen_;
    Matrix3x3 inertiaWorldMade_;
    bool inertiaKnown_ = false;
    // Last, past the fields every step reads: a unit's actor moves its unit's transform instead.
    Transform own_;
};

} // namespace tq
