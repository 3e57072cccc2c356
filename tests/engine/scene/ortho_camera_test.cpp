/*
 * Checks how the orthographic camera keeps its extents, projection matrix and culling box in step.
 * Extents, zoom and aspect feed the projection and the size of the box, while the camera's own
 * placement and its parent's decide where the box stands. The tests change one of these and read
 * the others back, so a stale box or matrix shows up.
 */
#include "engine/scene/ortho_camera.h"

#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

namespace {

using tq::OrthoCamera;
using tq::Vector3;
using tq::test::isNear;

// Half the projected width and height: what the projection maps to the edges of the screen.
tq::Vector2 projectedHalfExtents(const OrthoCamera& camera) {
    // The first two diagonal terms of an orthographic matrix are 2 / width and 2 / height, so
    // their reciprocals are the half extents: a width of 8 gives 0.25, and back to 4.
    return {1 / camera.projectionMatrix()(0, 0), 1 / camera.projectionMatrix()(1, 1)};
}

TEST(OrthoCameraTest, Defaults) {
    OrthoCamera camera;
    EXPECT_EQ(camera.left(), -1.0f);
    EXPECT_EQ(camera.right(), 1.0f);
    EXPECT_EQ(camera.bottom(), -1.0f);
    EXPECT_EQ(camera.top(), 1.0f);
    EXPECT_EQ(camera.nearDistance(), -1.0f);
    EXPECT_EQ(camera.farDistance(), 1.0f);
    EXPECT_EQ(camera.zoom(), 1.0f);
    EXPECT_EQ(camera.asOrthographic(), &camera);
    EXPECT_EQ(camera.asPerspective(), nullptr);
    EXPECT_EQ(camera.projectionMatrix(), tq::Matrix4x4::orthographic(-1, 1, -1, 1, -1, 1));
    // The culling volume and the bounding sphere are the box's own objects, not copies that would
    // need separate updates.
    EXPECT_EQ(&camera.cullingVolume(), &camera.cullingBox());
    EXPECT_TRUE(isNear(camera.cullingBox().halfLengths, Vector3{1, 1, 1}));
    EXPECT_EQ(&camera.boundingSphere(), &camera.cullingBox().boundingSphere());
}

TEST(OrthoCameraTest, BoxCoversTheViewVolume) {
    OrthoCamera camera;
    camera.setOrtho(-4, 2, -3, 1, 1, 11);
    tq::Box& box = camera.cullingBox();
    // Half lengths are (2 + 4) / 2 = 3, (1 + 3) / 2 = 2 and (11 - 1) / 2 = 5. The camera looks
    // down -Z, so near 1 and far 11 put the centre at z = -6, and corner 0 is the minimum while
    // corner 7 is the maximum.
    EXPECT_TRUE(isNear(box.halfLengths, Vector3{3, 2, 5}));
    EXPECT_TRUE(isNear(box.worldTransform().position, Vector3{-1, -1, -6}));
    EXPECT_TRUE(isNear(box.corners[0], Vector3{-4, -3, -11}));
    EXPECT_TRUE(isNear(box.corners[7], Vector3{2, 1, -1}));
}

TEST(OrthoCameraTest, BoxFollowsTheCamera) {
    OrthoCamera camera;
    camera.setOrtho(-1, 1, -1, 1, 0, 10);
    camera.moveTo({0, 0, 20});
    camera.lookAt({20, 0, 20}, {0, 1, 0});
    // The box centre lies 5 units ahead, halfway between near 0 and far 10, and ahead is now +X.
    EXPECT_TRUE(isNear(camera.cullingBox().worldTransform().position, Vector3{5, 0, 20}, 1e-5f));
}

TEST(OrthoCameraTest, BoxFollowsTheParent) {
    tq::HierarchyTransform rig;
    OrthoCamera camera;
    camera.setOrtho(-1, 1, -1, 1, 0, 10);
    camera.setParent(&rig);
    EXPECT_TRUE(isNear(camera.cullingBox().worldTransform().position, Vector3{0, 0, -5}));
    rig.moveTo({0, 3, 0});
    // Only the parent moved, after the box had already been read once, so the box must notice the
    // change: corner 7 goes from (1, 1, 0) to (1, 4, 0).
    EXPECT_TRUE(isNear(camera.cullingBox().corners[7], Vector3{1, 4, 0}));
}

TEST(OrthoCameraTest, CopyFollowsItsOwnPlacement) {
    OrthoCamera original;
    OrthoCamera copy(original);
    // The copy's box must follow the copy; a link still pointing at the original would leave it at
    // the origin.
    copy.moveTo({7, 0, 0});
    EXPECT_TRUE(isNear(copy.cullingBox().worldTransform().position, Vector3{7, 0, 0}));
    EXPECT_TRUE(isNear(original.cullingBox().worldTransform().position, Vector3{0, 0, 0}));
}

TEST(OrthoCameraTest, ZoomScalesTheProjectionOnly) {
    OrthoCamera camera;
    camera.setOrtho(-4, 4, -3, 3, 0, 10);
    camera.setZoom(2);
    // Zoom multiplies the extents, so 2 shows more of the scene: 4 by 3 becomes 8 by 6. Depth
    // stays at 5, and the getters below still return the extents without zoom.
    EXPECT_TRUE(isNear(projectedHalfExtents(camera), tq::Vector2{8, 6}));
    EXPECT_TRUE(isNear(camera.cullingBox().halfLengths, Vector3{8, 6, 5}));
    EXPECT_EQ(camera.left(), -4.0f);
    EXPECT_EQ(camera.right(), 4.0f);
    EXPECT_EQ(camera.bottom(), -3.0f);
    EXPECT_EQ(camera.top(), 3.0f);
    // Zero is raised to the smallest zoom, because zero extents would make the projection divide
    // by zero. NaN must not get through either.
    camera.setZoom(0);
    EXPECT_EQ(camera.zoom(), 1e-5f);
    camera.setZoom(std::nanf(""));
    EXPECT_EQ(camera.zoom(), 1e-5f);
}

TEST(OrthoCameraTest, OneExtentSetterKeepsTheOthers) {
    OrthoCamera camera;
    camera.setOrtho(-4, 4, -3, 3, 0, 10);
    camera.setLeft(-5);
    EXPECT_EQ(camera.left(), -5.0f);
    EXPECT_EQ(camera.bottom(), -3.0f);
    EXPECT_EQ(camera.top(), 3.0f);
    EXPECT_EQ(camera.projectionMatrix(), tq::Matrix4x4::orthographic(-5, 4, -3, 3, 0, 10));
    camera.setFar(20);
    EXPECT_EQ(camera.farDistance(), 20.0f);
    EXPECT_EQ(camera.nearDistance(), 0.0f);
}

TEST(OrthoCameraTest, AspectRefitsTheHeight) {
    OrthoCamera camera;
    camera.setOrtho(-4, 4, -1, 1, 0, 10);
    camera.setZoom(3);
    // The width of 8 is kept and the height becomes 8 / 2 = 4, hence 2 and -2. The zoom of 3 is
    // left out of the stored extents but shows in the projection, 12 by 6.
    camera.setAspect(2);
    EXPECT_EQ(camera.top(), 2.0f);
    EXPECT_EQ(camera.bottom(), -2.0f);
    EXPECT_TRUE(isNear(projectedHalfExtents(camera), tq::Vector2{12, 6}));
    // The aspect is given as 4 here, so a width of 16 again yields a height of 4.
    camera.setOrthoByAspect(-8, 8, 4, 0, 1);
    EXPECT_EQ(camera.top(), 2.0f);
    EXPECT_EQ(camera.bottom(), -2.0f);
}

TEST(OrthoCameraTest, UnprojectTakesWindowPointsBackToViewSpace) {
    OrthoCamera camera;
    camera.setOrtho(-4, 4, -2, 2, 1, 9);
    tq::Matrix4x4 unproject;
    camera.unprojectMatrix(unproject, 80, 40);
    tq::Vector4 p;
    // In an 80 by 40 window, (80, 0) is the bottom right corner, and depth 0 is the near plane,
    // which is at z = -1 in view space.
    unproject.transform({80, 0, 0, 1}, p);
    EXPECT_TRUE(isNear(Vector3{p.x / p.w, p.y / p.w, p.z / p.w}, Vector3{4, -2, -1}, 1e-5f));
}

} // namespace
