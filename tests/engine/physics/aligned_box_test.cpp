#include "engine/physics/aligned_box.h"

#include "tests/engine/physics/shape_builders.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>

namespace {

using tq::AlignedBox;
using tq::Vector3;
using tq::test::alignedBoxAt;
using tq::test::isNear;
using tq::test::placement;
using tq::test::turn;

constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2;

TEST(AlignedBoxTest, GrowsAroundItsTurnedBox) {
    AlignedBox b = alignedBoxAt({5, 5, 5}, {1, 2, 3}, turn(kQuarterTurn, {0, 0, 1}));
    EXPECT_TRUE(isNear(b.halfLengths, Vector3{2, 1, 3}));
    EXPECT_EQ(b.givenHalfLengths, (Vector3{1, 2, 3}));
    EXPECT_TRUE(isNear(b.minimum(), Vector3{3, 4, 2}));
    EXPECT_TRUE(isNear(b.maximum(), Vector3{7, 6, 8}));
    EXPECT_TRUE(isNear(b.corners[1], Vector3{3, 4, 8}));
    // The bounding radius is the given box's, which turning does not change.
    EXPECT_NEAR(b.boundingSphere().radius, std::sqrt(14.0f), 1e-6f);
}

TEST(AlignedBoxTest, ScaleGrowsTheExtents) {
    AlignedBox b;
    b.setHalfLengths({1, 1, 1});
    b.setTransform(placement({0, 0, 0}, {}, {2, 3, 4}));
    EXPECT_TRUE(isNear(b.halfLengths, Vector3{2, 3, 4}));
}

TEST(AlignedBoxTest, WorldToBoxIsTheTranslationOnly) {
    AlignedBox b = alignedBoxAt({1, 2, 3}, {1, 1, 1}, turn(0.3f, {1, 1, 0}));
    tq::Matrix4x4 expected;
    expected.setRow(3, {-1, -2, -3, 1});
    EXPECT_TRUE(isNear(b.worldToBox, expected));
    EXPECT_EQ(b.axes(), tq::kIdentity3x3);
}

TEST(AlignedBoxTest, CopyAndCloneKeepTheGivenHalfLengths) {
    AlignedBox b = alignedBoxAt({}, {1, 2, 3}, turn(kQuarterTurn, {0, 0, 1}));
    AlignedBox copy(b);
    const std::unique_ptr<tq::Collider> clone = b.clone();
    ASSERT_EQ(clone->kind(), tq::kAlignedBoxKind);
    for (AlignedBox* box : {&copy, static_cast<AlignedBox*>(clone.get())}) {
        EXPECT_EQ(box->givenHalfLengths, (Vector3{1, 2, 3}));
        box->setTransform(placement({10, 0, 0}));
        EXPECT_TRUE(isNear(box->minimum(), Vector3{9, -2, -3}));
        EXPECT_TRUE(isNear(box->boundingSphere().worldTransform().position, Vector3{10, 0, 0}));
    }
}

} // namespace
