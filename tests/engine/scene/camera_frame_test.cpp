/*
 * Tests the placement part shared by cameras: a transform that looks along its own negative z axis
 * and can be turned towards a world point. A bare frame has no projection shape, so its culling
 * volume accepts everything. The lookAt cases cover the inputs that give no usable direction or up
 * vector, and a frame below a turned parent.
 */
#include "engine/scene/camera_frame.h"

#include "engine/physics/aligned_box.h"
#include "engine/physics/collider.h"
#include "engine/physics/sphere.h"

#include "tests/engine/scene/view_axes.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using tq::CameraFrame;
using tq::Vector3;
using tq::test::isNear;
using tq::test::worldAxis;

TEST(CameraFrameTest, BareFrameSeesEverything) {
    CameraFrame frame;
    // Near and far start inverted, at the largest and the lowest float, so they do not describe a
    // usable range.
    EXPECT_EQ(frame.nearDistance(), 3.4028235e38f);
    EXPECT_EQ(frame.farDistance(), -3.4028235e38f);
    EXPECT_EQ(frame.projectionMatrix(), tq::kIdentity4x4);
    EXPECT_EQ(frame.asPerspective(), nullptr);
    EXPECT_EQ(frame.asOrthographic(), nullptr);
    EXPECT_EQ(frame.boundingSphere().radius, std::numeric_limits<float>::max());
    EXPECT_EQ(frame.cullingVolume().kind(), tq::kInfiniteKind);
    tq::AlignedBox faraway;
    faraway.moveTo({1e6f, -1e6f, 3});
    EXPECT_NE(tq::Collider::overlapsAlignedBox(frame.cullingVolume(), faraway), 0);
}

TEST(CameraFrameTest, LookAtTurnsTowardsTheTarget) {
    CameraFrame frame;
    frame.moveTo({1, 2, 3});
    frame.lookAt({1, 2, -7}, {0, 1, 0});
    EXPECT_TRUE(isNear(worldAxis(frame, 2), Vector3{0, 0, 1}));
    EXPECT_TRUE(isNear(worldAxis(frame, 1), Vector3{0, 1, 0}));
    frame.lookAt({11, 2, 3}, {0, 1, 0});
    // The z axis points away from the target: looking towards +x makes it (-1, 0, 0).
    EXPECT_TRUE(isNear(worldAxis(frame, 2), Vector3{-1, 0, 0}));
    EXPECT_TRUE(isNear(frame.position, Vector3{1, 2, 3}));
}

TEST(CameraFrameTest, LookAtItsOwnPositionChangesNothing) {
    CameraFrame frame;
    frame.position = {4, 5, 6};
    frame.rotation = tq::test::turn(0.5f, {1, 1, 0});
    // Fields written directly do not announce a change, so the version is raised by hand.
    ++frame.version;
    const uint64_t before = frame.version;
    const tq::Quaternion rotation = frame.rotation;
    frame.lookAt({4, 5, 6}, {0, 1, 0});
    // Target and position coincide, so there is no direction to normalize. The call must return
    // before it writes a rotation or raises the version.
    EXPECT_EQ(frame.version, before);
    EXPECT_EQ(frame.rotation, rotation);
}

TEST(CameraFrameTest, UpAlongTheViewIsReplaced) {
    struct Case {
        Vector3 target;
        Vector3 up;
        Vector3 expectedUpAxis;
    };
    const Case cases[] = {
        // Looking straight down with +y up: (0, 0, 1) stands in.
        {{0, -10, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 10, 0}, {0, 1, 0}, {0, 0, 1}},
        // Looking along z with +z up: neither the given up nor (0, 0, 1) will do.
        {{0, 0, -10}, {0, 0, 1}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        CameraFrame frame;
        frame.lookAt(c.target, c.up);
        const Vector3 y = worldAxis(frame, 1);
        // Scaling to unit length must change nothing, which also catches a zero or NaN axis left
        // by a degenerate cross product.
        EXPECT_TRUE(isNear(y * (1 / tq::length(y)), y));
        // The absolute value accepts either sign, so the test fixes the line of the up axis but
        // not which way it points.
        EXPECT_NEAR(std::fabs(tq::dot(y, c.expectedUpAxis)), 1.0f, 1e-5f);
        EXPECT_TRUE(isNear(worldAxis(frame, 2) * -10.0f, c.target, 1e-4f));
    }
}

TEST(CameraFrameTest, ParentedLookAtKeepsTheWorldPlacement) {
    tq::HierarchyTransform rig;
    rig.position = {10, 0, 0};
    rig.rotation = tq::test::turn(1.0f, {0, 1, 0});
    ++rig.version;
    CameraFrame frame;
    frame.moveTo({0, 0, 5});
    frame.setParent(&rig);
    // The eye is read after parenting, since lookAt takes its target in world space but has to
    // store a rotation relative to the rig.
    const Vector3 eye = frame.world().position;
    frame.lookAt({0, 0, 0}, {0, 1, 0});
    EXPECT_TRUE(isNear(frame.world().position, eye, 1e-4f));
    EXPECT_TRUE(isNear(worldAxis(frame, 2) * -1.0f, tq::normalize(Vector3{0, 0, 0} - eye), 1e-5f));
    EXPECT_TRUE(isNear(worldAxis(frame, 1), Vector3{0, 1, 0}, 1e-5f));
}

} // namespace
