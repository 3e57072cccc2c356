/*
 * Checks that a box keeps its world corners, world-to-box matrix, bounding sphere and inertia in
 * step with its half-lengths, mass and transform. Boxes come from boxAt with a centre,
 * half-lengths and an optional turn, and the results are read back through public members. Sizes
 * are compared exactly, while placed points and tensors go through isNear because a quarter turn
 * is not exact in float.
 */
#include "engine/physics/box.h"

#include "tests/engine/physics/shape_builders.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>

namespace {

using tq::Box;
using tq::Vector3;
using tq::test::boxAt;
using tq::test::isNear;
using tq::test::placement;
using tq::test::turn;

constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2;

TEST(BoxTest, DefaultBoxAndItsBoundingRadius) {
    Box b;
    EXPECT_EQ(b.halfLengths, (Vector3{0.5f, 0.5f, 0.5f}));
    // The starting radius is 1, not the half diagonal of about 0.87. Setting half-lengths derives
    // it: sqrt(1 + 4 + 4) = 3.
    EXPECT_EQ(b.boundingSphere().radius, 1.0f);
    b.setHalfLengths({1, 2, 2});
    EXPECT_EQ(b.boundingSphere().radius, 3.0f);
    b.setLengths({2, 4, 6});
    EXPECT_EQ(b.halfLengths, (Vector3{1, 2, 3}));
}

TEST(BoxTest, CornersFollowTheSignPatternInWorldSpace) {
    Box b = boxAt({10, 0, 0}, {1, 2, 3}, turn(kQuarterTurn, {0, 0, 1}));
    // Local x turns onto world y and local y onto world -x.
    EXPECT_TRUE(isNear(b.corners[0], Vector3{12, -1, -3}));
    // Corner 7 is local (1, 2, 3): y = 2 goes to world -x, giving 10 - 2 = 8. Corners 4 and 1 each
    // flip one sign of corner 0, x and z.
    EXPECT_TRUE(isNear(b.corners[7], Vector3{8, 1, 3}));
    EXPECT_TRUE(isNear(b.corners[4], Vector3{12, 1, -3}));
    EXPECT_TRUE(isNear(b.corners[1], Vector3{12, -1, 3}));
    EXPECT_TRUE(isNear(b.boundingSphere().worldTransform().position, Vector3{10, 0, 0}));
}

TEST(BoxTest, WorldToBoxUndoesThePlacement) {
    Box b = boxAt({10, 0, 0}, {1, 2, 3}, turn(kQuarterTurn, {0, 0, 1}));
    tq::Vector4 corner{b.corners[7].x, b.corners[7].y, b.corners[7].z, 1};
    b.worldToBox.transformInPlace(corner);
    EXPECT_TRUE(isNear(corner, tq::Vector4{1, 2, 3, 1}));
}

TEST(BoxTest, CopyAndCloneHaveBoundingSpheresOfTheirOwn) {
    Box b = boxAt({1, 0, 0}, {1, 1, 1});
    Box copy(b);
    const std::unique_ptr<tq::Collider> clone = b.clone();
    ASSERT_EQ(clone->kind(), tq::kBoxKind);
    auto& cloned = static_cast<Box&>(*clone);
    for (Box* box : {&copy, &cloned}) {
        EXPECT_EQ(box->halfLengths, (Vector3{1, 1, 1}));
        EXPECT_EQ(box->boundingSphere().radius, b.boundingSphere().radius);
        // A sphere shared with b, or still tied to b's transform, would fail here or in the last
        // check on b.
        box->setTransform(placement({7, 0, 0}));
        EXPECT_TRUE(isNear(box->boundingSphere().worldTransform().position, Vector3{7, 0, 0}));
    }
    EXPECT_TRUE(isNear(b.boundingSphere().worldTransform().position, Vector3{1, 0, 0}));
}

TEST(BoxTest, Inertia) {
    Box b = boxAt({}, {1, 2, 3});
    b.setMass(3);
    tq::Matrix3x3 inertia;
    b.inertiaTensor(inertia);
    // With half-lengths the x moment is m/3 * (2² + 3²) = 13 for a mass of 3.
    EXPECT_TRUE(isNear(inertia, tq::Matrix3x3{{13, 0, 0, 0, 10, 0, 0, 0, 5}}));
}

} // namespace
