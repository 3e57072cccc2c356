/*
 * Checks the planes, corners, axes and bounding sphere that a frustum derives from its perspective
 * and its transform. The tests set one or both, then read the derived fields, which are in world
 * space. The view looks along -z, and plane normals point into the volume.
 */
#include "engine/physics/frustum.h"

#include "tests/engine/physics/shape_builders.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

using tq::Frustum;
using tq::Vector3;
using tq::test::defaultFrustum;
using tq::test::isNear;
using tq::test::placement;
using tq::test::turn;

// Positive on the inner side of the plane. For the default near plane, normal (0, 0, -1) and
// distance -0.1, a point at z = -20 gives 19.9 and one at z = 1 gives -1.1.
float insideness(const Frustum::WorldPlane& plane, const Vector3& p) { return dot(plane.normal, p) + plane.distance; }

TEST(FrustumTest, DefaultPerspective) {
    Frustum f = defaultFrustum();
    // Half the vertical angle is 30 degrees, so the near half height is tan(30°) * 0.1, about
    // 0.0577, and the half width 1.7777778 times that.
    const float a = std::tan(std::numbers::pi_v<float> / 6) * 0.1f;
    EXPECT_NEAR(f.nearHalfHeight, a, 1e-7f);
    EXPECT_NEAR(f.nearHalfWidth, a * 1.7777778f, 1e-7f);
    EXPECT_FLOAT_EQ(f.minusNear, -0.1f);
    EXPECT_FLOAT_EQ(f.minusFar, -100.0f);
    EXPECT_FLOAT_EQ(f.farNearRatio, 1000.0f);
    EXPECT_TRUE(isNear(f.planes[1].normal, Vector3{0, 0, -1}));
    EXPECT_NEAR(f.planes[1].distance, -0.1f, 1e-6f);
    EXPECT_TRUE(isNear(f.planes[0].normal, Vector3{0, 0, 1}));
    EXPECT_NEAR(f.planes[0].distance, 100.0f, 1e-3f);
}

TEST(FrustumTest, PlanesFaceInwardAndTheSphereHoldsEveryCorner) {
    Frustum f;
    f.setTransform(placement({5, -2, 1}, turn(0.7f, {1, 2, 0.5f})));
    const Vector3 inside = f.worldTransform().transformPoint({0.5f, -0.3f, -20});
    const Vector3 behindApex = f.worldTransform().transformPoint({0, 0, 1});
    for (const Frustum::WorldPlane& plane : f.planes) {
        EXPECT_NEAR(length(plane.normal), 1.0f, 1e-5f);
        EXPECT_GT(insideness(plane, inside), 0);
    }
    EXPECT_LT(insideness(f.planes[1], behindApex), 0);

    const Vector3 centre = f.boundingSphere().worldTransform().position;
    // The factor allows for rounding, as corners may lie right on the sphere.
    for (const Vector3& corner : f.worldCorners)
        EXPECT_LE(length(corner - centre), f.boundingSphere().radius * 1.00001f);
    for (int i = 0; i < 8; ++i) {
        EXPECT_LE(f.worldMinimum.x, f.worldCorners[i].x);
        EXPECT_GE(f.worldMaximum.z, f.worldCorners[i].z);
    }
}

TEST(FrustumTest, ScaledAxesReachTheNearPlane) {
    Frustum f;
    f.setTransform(placement({0, 0, 0}, turn(std::numbers::pi_v<float> / 2, {0, 1, 0})));
    // Turned a quarter about y, the view axis -z points along -x.
    EXPECT_TRUE(isNear(f.scaledAxes[2], Vector3{-0.1f, 0, 0}));
    EXPECT_TRUE(isNear(f.scaledAxes[1], Vector3{0, f.nearHalfHeight, 0}));
    // The frustum now spans x from -0.1 to -100, and its sphere is centred beyond the middle,
    // towards the wider far end.
    EXPECT_LT(f.boundingSphere().worldTransform().position.x, -50.0f);
}

TEST(FrustumTest, CloneKeepsTheShape) {
    Frustum f;
    f.setPerspective(1.0f, 1.0f, 1.0f, 10.0f);
    const std::unique_ptr<tq::Collider> clone = f.clone();
    ASSERT_EQ(clone->kind(), tq::kFrustumKind);
    auto& copy = static_cast<Frustum&>(*clone);
    // Both are updated before comparing, so that the derived planes and spheres are current on
    // each side.
    copy.update();
    f.update();
    EXPECT_EQ(copy.farNearRatio, 10.0f);
    EXPECT_EQ(copy.boundingSphere().radius, f.boundingSphere().radius);
    EXPECT_TRUE(isNear(copy.planes[3].normal, f.planes[3].normal));
}

} // namespace
