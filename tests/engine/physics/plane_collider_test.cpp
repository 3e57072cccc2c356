/*
 * Checks that updating a plane collider recomputes its distance from its position, and that a
 * clone keeps the plane's values.
 */
#include "engine/physics/plane_collider.h"

#include "tests/engine/physics/shape_builders.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using tq::PlaneCollider;
using tq::Vector3;

TEST(PlaneColliderTest, UpdatePassesThePlaneThroughThePositionWithoutTurningIt) {
    PlaneCollider p({0, 1, 0}, 5, false);
    p.setTransform(tq::test::placement({3, 2, 1}, tq::test::turn(1.0f, {1, 0, 0})));
    EXPECT_EQ(p.normal, (Vector3{0, 1, 0}));
    // The plane through (3, 2, 1) with normal y has distance -(1 * 2) = -2, which replaces the 5
    // given at construction. The point at y = 5 then lies 5 - 2 = 3 in front.
    EXPECT_EQ(p.distance, -2.0f);
    EXPECT_EQ(p.signedDistance({0, 5, 0}), 3.0f);
    EXPECT_EQ(&p.boundingSphere(), &tq::planeBoundingSphere());
}

TEST(PlaneColliderTest, CloneCopiesThePlane) {
    const PlaneCollider p({0, 0, 1}, -4, true);
    const std::unique_ptr<tq::Collider> clone = p.clone();
    // The kind must match before the unchecked static_cast below.
    ASSERT_EQ(clone->kind(), tq::kPlaneKind);
    const auto& copy = static_cast<const PlaneCollider&>(*clone);
    EXPECT_EQ(copy.normal, (Vector3{0, 0, 1}));
    EXPECT_EQ(copy.distance, -4.0f);
    EXPECT_TRUE(copy.halfSpace);
}

} // namespace
