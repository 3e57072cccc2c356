#pragma once

// Items and checks for the contact routines' tests.

#include "engine/physics/collisionable_interface.h"
#include "engine/physics/contact.h"
#include "engine/physics/physics_actor.h"

#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

namespace tq::test {

// An item that answers nothing: contacts only name it.
class NamedItem : public CollisionableInterface {
public:
    PhysicsActor* physicsActor() override { return nullptr; }
    Collider* collider() override { return nullptr; }
    void updateColliders() override {}
};

// An item with a collider (not owned, or none) and, unless taken away, an actor whose velocity
// the swept routines read.
class MovingItem : public CollisionableInterface {
public:
    explicit MovingItem(Collider* shape = nullptr, const Vector3& velocity = {}) : shape(shape) {
        actor.linearVelocity = velocity;
    }

    PhysicsActor* physicsActor() override { return hasActor ? &actor : nullptr; }
    Collider* collider() override { return shape; }
    void updateColliders() override {}

    Collider* shape;
    PhysicsActor actor;
    bool hasActor = true;
};

// Whether two lists hold the same contacts, field by field.
inline ::testing::AssertionResult sameContacts(const ContactList& actual, const ContactList& expected) {
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << actual.size() << " contacts instead of " << expected.size();
    for (size_t i = 0; i < actual.size(); ++i) {
        const Contact& a = actual[i];
        const Contact& e = expected[i];
        bool same = a.itemA == e.itemA && a.itemB == e.itemB && a.pointCount == e.pointCount && a.normal == e.normal &&
                    a.firstTime == e.firstTime && a.lastTime == e.lastTime && a.restitution == e.restitution;
        for (uint64_t p = 0; same && p < a.pointCount; ++p)
            same = a.points[p] == e.points[p];
        if (!same)
            return ::testing::AssertionFailure() << "contact " << i << " differs";
    }
    return ::testing::AssertionSuccess();
}

// What a contact of one point should hold.
struct ExpectedContact {
    Vector3 normal;
    Vector3 point;
    float depth;
};

// The list holds exactly one contact naming (a, b) with the expected point, as the routines of
// the contact family make it (no sweep times).
inline ::testing::AssertionResult isSingleContact(const ContactList& list, const CollisionableInterface* a,
                                                  const CollisionableInterface* b, const ExpectedContact& expected,
                                                  float tolerance = 1e-5f) {
    if (list.size() != 1)
        return ::testing::AssertionFailure() << list.size() << " contacts";
    const Contact& c = list[0];
    if (c.itemA != a || c.itemB != b)
        return ::testing::AssertionFailure() << "items in another order";
    if (c.pointCount != 1)
        return ::testing::AssertionFailure() << c.pointCount << " points";
    if (c.firstTime != 1.0f || c.lastTime != 1.0f)
        return ::testing::AssertionFailure() << "times " << c.firstTime << ", " << c.lastTime;
    if (auto near = isNear(c.normal, expected.normal, tolerance); !near)
        return near << " (normal)";
    if (auto near = isNear(c.point(0), expected.point, tolerance); !near)
        return near << " (point)";
    if (!(std::fabs(c.depth(0) - expected.depth) <= tolerance))
        return ::testing::AssertionFailure() << "depth " << c.depth(0) << " instead of " << expected.depth;
    return ::testing::AssertionSuccess();
}

} // namespace tq::test
