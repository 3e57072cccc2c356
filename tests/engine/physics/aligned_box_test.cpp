/*
 * Checks a box that stays parallel to the world axes and grows to enclose the turned and scaled
 * box it was given. givenHalfLengths keeps the original size and halfLengths the grown one. The
 * grown extents must be worked out from the given ones after each change, also in copies, or
 * growth would pile up.
 */
#include "engine/physics/aligned_box.h"

#include "tests/engine/physics/shape_builders.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <functional>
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
    // A quarter turn about z trades x and y, so 1, 2, 3 grows to 2, 1, 3. Around the centre 5, 5,
    // 5 the minimum is then 3, 4, 2.
    EXPECT_TRUE(isNear(b.halfLengths, Vector3{2, 1, 3}));
    EXPECT_EQ(b.givenHalfLengths, (Vector3{1, 2, 3}));
    EXPECT_TRUE(isNear(b.minimum(), Vector3{3, 4, 2}));
    EXPECT_TRUE(isNear(b.maximum(), Vector3{7, 6, 8}));
    // Corner 1 differs from the minimum in z only.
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
    // The translation sits in the last row and is the centre negated. The turn must not appear, as
    // the grown box has the world's axes.
    expected.setRow(3, {-1, -2, -3, 1});
    EXPECT_TRUE(isNear(b.worldToBox, expected));
    EXPECT_EQ(b.axes(), tq::kIdentity3x3);
}

TEST(AlignedBoxTest, CopyAndCloneKeepTheGivenHalfLengths) {
    AlignedBox b = alignedBoxAt({}, {1, 2, 3}, turn(kQuarterTurn, {0, 0, 1}));
    AlignedBox copy(b);
    const std::unique_ptr<tq::Collider> clone = b.clone();
    // Guards the static_cast below, which is valid only if the clone really is an AlignedBox.
    ASSERT_EQ(clone->kind(), tq::kAlignedBoxKind);
    for (AlignedBox* box : {&copy, static_cast<AlignedBox*>(clone.get())}) {
        EXPECT_EQ(box->givenHalfLengths, (Vector3{1, 2, 3}));
        // The new placement has no turn, so the box must shrink back to 1, 2, 3 and start at 10 -
        // 1 = 9. A copy that had kept only the grown 2, 1, 3 would start at 8.
        box->setTransform(placement({10, 0, 0}));
        EXPECT_TRUE(isNear(box->minimum(), Vector3{9, -2, -3}));
        EXPECT_TRUE(isNear(box->boundingSphere().worldTransform().position, Vector3{10, 0, 0}));
    }
}

// A box updated once, then changed and updated again, holds what a box made afresh in its final
// state holds: kept extents never outlive a turn, a scale or new half lengths.
TEST(AlignedBoxTest, AChangedBoxHoldsTheExtentsOfAFreshOne) {
    const tq::Quaternion tilt = turn(0.3f, {1, 1, 0});
    const tq::Quaternion other = turn(0.7f, {0, 1, 0});
    struct Case {
        const char* change;
        std::function<void(AlignedBox&)> apply;
        tq::Transform placed;
        Vector3 given;
    };
    // Placement and half lengths in a row describe the final state, not the change. The last row
    // overwrites the grown extents with 9, 9, 9, and update() has to replace them with those of
    // the unchanged box.
    const Case cases[] = {
        {"moved", [](AlignedBox& b) { b.moveTo({-4, 2.5f, 7}); }, placement({-4, 2.5f, 7}, tilt), {1, 2, 3}},
        {"turned", [&](AlignedBox& b) { b.setTransform(placement({1, 2, 3}, other)); }, placement({1, 2, 3}, other),
         {1, 2, 3}},
        {"scaled", [&](AlignedBox& b) { b.setTransform(placement({1, 2, 3}, tilt, {2, 1, 3})); },
         placement({1, 2, 3}, tilt, {2, 1, 3}), {1, 2, 3}},
        {"resized", [](AlignedBox& b) { b.setHalfLengths({0.25f, 4, 1}); }, placement({1, 2, 3}, tilt),
         {0.25f, 4, 1}},
        {"extents written", [](AlignedBox& b) { b.halfLengths = {9, 9, 9}; }, placement({1, 2, 3}, tilt), {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        AlignedBox changed = alignedBoxAt({1, 2, 3}, {1, 2, 3}, tilt);
        c.apply(changed);
        changed.update();
        // Built straight in the final state, this box has no earlier extents that could hide a
        // missed recalculation.
        AlignedBox fresh;
        fresh.setHalfLengths(c.given);
        fresh.setTransform(c.placed);
        EXPECT_TRUE(isNear(changed.halfLengths, fresh.halfLengths));
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(isNear(changed.corners[i], fresh.corners[i])) << "corner " << i;
    }
}

} // namespace
