/*
 * Checks the six cameras that together see in all directions from one point, and the box around
 * them. Moving the whole must carry each face's frustum and the box along.
 */
#include "engine/scene/omni_camera.h"

#include "tests/engine/scene/view_axes.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

namespace {

using tq::Vector3;
using tq::test::isNear;

TEST(OmniCameraTest, SixFacesInCubeMapOrder) {
    tq::OmniCamera omni;
    const Vector3 directions[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // The side faces use -Y as up. The two faces looking along Y cannot, since up would be
    // parallel to the view, so they use +Z and -Z.
    const Vector3 ups[6] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};
    for (int i = 0; i < 6; ++i) {
        tq::Camera& face = omni.cameras[i];
        EXPECT_TRUE(isNear(tq::test::lookDirection(face), directions[i])) << "face " << i;
        EXPECT_TRUE(isNear(tq::test::upDirection(face), ups[i])) << "face " << i;
        EXPECT_EQ(face.fieldOfView(), 90.0f);
        EXPECT_EQ(face.aspect(), 1.0f);
        EXPECT_EQ(face.nearDistance(), 0.1f);
        EXPECT_EQ(face.farDistance(), 10000.0f);
    }
    // At 90 degrees the far plane reaches 10000 * tan(45) = 10000 sideways, so a cube of that half
    // length encloses all six frusta.
    EXPECT_TRUE(isNear(omni.bounds.halfLengths, Vector3{10000, 10000, 10000}));
}

TEST(OmniCameraTest, SetPositionMovesEveryFaceAndTheBox) {
    tq::OmniCamera omni;
    tq::OmniCamera atOrigin;
    omni.setPosition({3, 4, 5});
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(isNear(omni.cameras[i].world().position, Vector3{3, 4, 5}));
        // The tolerance is wide because floats near 10000 are about 0.001 apart.
        EXPECT_TRUE(isNear(omni.cameras[i].frustum().worldCorners[7] - Vector3{3, 4, 5},
                           atOrigin.cameras[i].frustum().worldCorners[7], 1e-2f));
    }
    EXPECT_TRUE(isNear(omni.bounds.worldTransform().position, Vector3{3, 4, 5}));
}

} // namespace
