/*
 * Checks the values a ray derives when its transform is set: the world direction, the end point
 * and the inverse direction, and that a clone carries them over.
 */
#include "engine/physics/ray.h"

#include "tests/engine/physics/shape_builders.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

using tq::Ray;
using tq::Vector3;
using tq::test::isNear;
using tq::test::placement;
using tq::test::turn;

TEST(RayTest, UpdateTurnsTheDirectionButDoesNotScaleIt) {
    Ray r({2, 0, 0}, 3);
    r.setTransform(placement({1, 1, 1}, turn(std::numbers::pi_v<float> / 2, {0, 0, 1}), {5, 5, 5}));
    // A quarter turn about z takes (2, 0, 0) to (0, 2, 0), and the scale of 5 has no effect. The
    // end is 1 + 3 * 2 = 7 in y, since length multiplies the direction without normalising it.
    EXPECT_TRUE(isNear(r.worldDirection, Vector3{0, 2, 0}));
    EXPECT_TRUE(isNear(r.endPoint, Vector3{1, 7, 1}));
    EXPECT_TRUE(isNear(r.pointAt(0.5f), Vector3{1, 2, 1}));
    EXPECT_EQ(&r.boundingSphere(), &tq::rayBoundingSphere());
}

TEST(RayTest, ZeroDirectionComponentHasAFiniteInverse) {
    Ray r = tq::test::rayFrom({}, {0, 1, 0}, -1);
    EXPECT_TRUE(std::isfinite(r.inverseDirection.x));
    // The smallest normal float stands in for the zero component, so the inverse is about 8.5e37
    // instead of infinity.
    EXPECT_EQ(r.inverseDirection.x, 1 / 1.1754944e-38f);
    EXPECT_EQ(r.inverseDirection.y, 1.0f);
}

TEST(RayTest, CloneCopiesEveryField) {
    Ray r = tq::test::rayFrom({1, 2, 3}, {0, 0, -1}, 4);
    const std::unique_ptr<tq::Collider> clone = r.clone();
    ASSERT_EQ(clone->kind(), tq::kRayKind);
    const auto& copy = static_cast<const Ray&>(*clone);
    EXPECT_EQ(copy.length, 4.0f);
    EXPECT_EQ(copy.endPoint, (Vector3{1, 2, -1}));
    EXPECT_EQ(copy.inverseDirection, r.inverseDirection);
}

} // namespace
