#pragma once

// Items and checks for the contact routines' tests.

#include "engine/physics/collisionable_interface.h"
#include "engine/physics/contact.h"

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
