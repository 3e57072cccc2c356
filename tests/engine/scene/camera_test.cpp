/*
 * Tests the perspective camera: its projection values, the frustum and bounding sphere derived
 * from them, and the mirrored view. Visibility is probed by testing a tiny sphere against the
 * frustum. Several tests ask once before moving the camera or its parent and again afterwards, so
 * a frustum that kept its earlier placement would be noticed.
 */
#include "engine/scene/camera.h"

#include "engine/physics/overlap_tests.h"

#include "tests/engine/scene/view_axes.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using tq::Camera;
using tq::Vector3;
using tq::Vector4;
using tq::test::isNear;
using tq::test::lookDirection;
using tq::test::upDirection;

// A small sphere at the world point, for asking whether the frustum sees it.
bool sees(Camera& camera, const Vector3& point) {
    // The probe has a small radius, so a point up to 0.01 outside a plane can still count as seen.
    // Test points should stay well clear of the edges.
    tq::Sphere probe(0.01f);
    probe.moveTo(point);
    return tq::overlapFrustumSphere(camera.frustum(), probe) != 0;
}

TEST(CameraTest, Defaults) {
    Camera camera;
    EXPECT_EQ(camera.nearDistance(), 0.1f);
    EXPECT_EQ(camera.farDistance(), 10000.0f);
    EXPECT_EQ(camera.fieldOfView(), 85.0f);
    EXPECT_EQ(camera.aspect(), 1.7777778f);
    EXPECT_EQ(camera.asPerspective(), &camera);
    EXPECT_EQ(camera.asOrthographic(), nullptr);
    EXPECT_EQ(camera.projectionMatrix(), tq::Matrix4x4::perspective(85, 1.7777778, 0.1, 10000));
    EXPECT_TRUE(isNear(lookDirection(camera), Vector3{0, 0, -1}));
    // The bounding sphere's radius equals the far distance; the setter test below shows it
    // following setFar.
    EXPECT_EQ(camera.boundingSphere().radius, 10000.0f);
    EXPECT_EQ(&camera.cullingVolume(), &camera.frustum());
    EXPECT_TRUE(sees(camera, {0, 0, -5}));
    EXPECT_FALSE(sees(camera, {0, 0, 5}));
}

TEST(CameraTest, PlacedAtPositionLookingAtTarget) {
    Camera camera(60, 1, 1, 100, {0, 0, 10}, {10, 0, 10});
    EXPECT_TRUE(isNear(camera.position, Vector3{0, 0, 10}));
    EXPECT_TRUE(isNear(lookDirection(camera), Vector3{1, 0, 0}));
    EXPECT_EQ(camera.farDistance(), 100.0f);
    EXPECT_TRUE(sees(camera, {50, 0, 10}));
    // From (0, 0, 10) the origin lies along -z, at a right angle to the view along +x, far outside
    // the 30 degree half angle.
    EXPECT_FALSE(sees(camera, {0, 0, 0}));
}

TEST(CameraTest, SettersReplaceOneValueAndReshapeTheVolumes) {
    Camera camera;
    camera.setFar(50);
    EXPECT_EQ(camera.boundingSphere().radius, 50.0f);
    EXPECT_FALSE(sees(camera, {0, 0, -60}));
    EXPECT_TRUE(sees(camera, {0, 0, -40}));
    camera.setFieldOfView(30);
    camera.setAspect(2);
    camera.setNear(2);
    EXPECT_EQ(camera.fieldOfView(), 30.0f);
    EXPECT_EQ(camera.aspect(), 2.0f);
    EXPECT_EQ(camera.nearDistance(), 2.0f);
    EXPECT_EQ(camera.farDistance(), 50.0f);
    EXPECT_EQ(camera.projectionMatrix(), tq::Matrix4x4::perspective(30, 2, 2, 50));
    // The point is 1 in front of the camera and was visible with the default near distance of 0.1;
    // moving the near plane to 2 cuts it off.
    EXPECT_FALSE(sees(camera, {0, 0, -1}));
}

TEST(CameraTest, ProjectionMatrixAloneLeavesTheFrustum) {
    Camera camera;
    camera.setProjectionMatrix(tq::kIdentity4x4);
    EXPECT_EQ(camera.projectionMatrix(), tq::kIdentity4x4);
    EXPECT_EQ(camera.fieldOfView(), 85.0f);
    // Replacing the matrix does not reshape the volumes: the frustum still reaches the default far
    // distance of 10000, so a point at 5000 is seen.
    EXPECT_TRUE(sees(camera, {0, 0, -5000}));
}

TEST(CameraTest, UnprojectTakesWindowPointsBackToViewSpace) {
    // At 90 degrees the half height equals the distance, and the aspect of 2 doubles it for the
    // half width. The edge is thus at (2, 1) on the near plane and at (200, 100) on the far plane
    // at 100.
    Camera camera(90, 2, 1, 100, {0, 0, 0}, {0, 0, -1});
    tq::Matrix4x4 unproject;
    camera.unprojectMatrix(unproject, 200, 100);
    struct Case {
        Vector4 window;
        Vector3 view;
    };
    // The window depth is what OpenGL writes: this projection's depth 0..1 lands on 0.5..1, so
    // the near plane is at 0.5. The window's corner is the frustum's edge.
    const Case cases[] = {
        {{100, 50, 0.5f, 1}, {0, 0, -1}},
        {{100, 50, 1, 1}, {0, 0, -100}},
        {{200, 100, 0.5f, 1}, {2, 1, -1}},
        {{0, 0, 1, 1}, {-200, -100, -100}},
    };
    for (const Case& c : cases) {
        Vector4 p;
        unproject.transform(c.window, p);
        // The unprojected point is homogeneous, so it must be divided by w before comparing. The
        // loose tolerance allows for float error on coordinates in the hundreds.
        EXPECT_TRUE(isNear(Vector3{p.x / p.w, p.y / p.w, p.z / p.w}, c.view, 1e-2f));
    }
}

TEST(CameraTest, FrustumFollowsMovesWithoutParent) {
    Camera camera;
    ASSERT_TRUE(sees(camera, {0, 0, -5}));
    camera.moveTo({100, 0, 0});
    EXPECT_FALSE(sees(camera, {0, 0, -5}));
    EXPECT_TRUE(sees(camera, {100, 0, -5}));
    EXPECT_TRUE(isNear(camera.boundingSphere().worldTransform().position, Vector3{100, 0, 0}));
}

TEST(CameraTest, FrustumFollowsTheParent) {
    tq::HierarchyTransform rig;
    Camera camera;
    camera.setParent(&rig);
    ASSERT_TRUE(sees(camera, {0, 0, -5}));
    rig.moveTo({0, 50, 0});
    EXPECT_TRUE(sees(camera, {0, 50, -5}));
    EXPECT_FALSE(sees(camera, {0, 0, -5}));
    // Half a turn about y: the camera now looks along +z.
    rig.rotation = tq::test::turn(3.1415927f, {0, 1, 0});
    // Assigning the rotation does not mark the rig as changed; without the new version the camera
    // below it could keep using the old placement.
    ++rig.version;
    EXPECT_TRUE(sees(camera, {0, 50, 5}));
}

TEST(CameraTest, CopyFollowsItsOwnPlacement) {
    Camera original;
    Camera copy(original);
    // The point at z = 95 is 5 in front of the copy but behind the original. A copy whose volumes
    // still followed the original's transform would fail both of the first two checks.
    copy.moveTo({0, 0, 100});
    EXPECT_TRUE(sees(copy, {0, 0, 95}));
    EXPECT_FALSE(sees(original, {0, 0, 95}));
    EXPECT_TRUE(sees(original, {0, 0, -5}));
}

TEST(CameraTest, MirrorCameraSeesTheReflectedView) {
    Camera viewer(60, 1.5f, 0.5f, 300, {0, 5, 10}, {0, 0, 0});
    Camera mirror;
    // The plane is y = 0, so y changes sign in both the position and the view direction, while x
    // and z stay.
    mirror.setMirrorOf(viewer, {0, 1, 0, 0});
    EXPECT_TRUE(isNear(mirror.world().position, Vector3{0, -5, 10}, 1e-4f));
    EXPECT_TRUE(isNear(lookDirection(mirror), tq::normalize(Vector3{0, 5, -10}), 1e-5f));
    // The reflected image stays upright: the camera's up still leans towards +y.
    EXPECT_GT(upDirection(mirror).y, 0.8f);
    // A plain reflection would turn the axes left-handed. The cross product of x and y giving z
    // shows that the mirrored camera still has a proper rotation.
    EXPECT_TRUE(isNear(tq::cross(tq::test::worldAxis(mirror, 0), upDirection(mirror)), tq::test::worldAxis(mirror, 2), 1e-5f));
    EXPECT_EQ(mirror.fieldOfView(), 60.0f);
    EXPECT_EQ(mirror.aspect(), 1.5f);
    EXPECT_EQ(mirror.nearDistance(), 0.5f);
    EXPECT_EQ(mirror.farDistance(), 300.0f);
    EXPECT_TRUE(sees(mirror, {0, 0, 0}));
}

TEST(CameraTest, MirrorInAnOffsetPlane) {
    Camera viewer(60, 1, 0.1f, 100, {3, 0, 0}, {3, 0, -10});
    Camera mirror;
    // The plane x = 1, facing -x: the camera lands at x = -1.
    mirror.setMirrorOf(viewer, {-1, 0, 0, 1});
    EXPECT_TRUE(isNear(mirror.world().position, Vector3{-1, 0, 0}, 1e-5f));
    EXPECT_TRUE(isNear(lookDirection(mirror), Vector3{0, 0, -1}, 1e-5f));
}

} // namespace
