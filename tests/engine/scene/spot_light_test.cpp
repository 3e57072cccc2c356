/*
 * Checks that a spot light keeps its cone values and its camera in step. The light's range is the
 * camera's far distance, its full cone angle is the field of view, and the camera's frustum serves
 * as both the light's volume and its shadow shape. The tests read the defaults, load parameters
 * from XML with and without an angle, and then move the light to see the frustum follow.
 */
#include "engine/scene/spot_light.h"

#include "engine/physics/frustum.h"

#include "tests/engine/scene/read_xml.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using tq::SpotLight;
using tq::Vector3;
using tq::test::isNear;
using tq::test::loadXml;

TEST(SpotLightTest, Defaults) {
    SpotLight light;
    EXPECT_EQ(light.range, 1.0f);
    // The half angle is 22.5 degrees, half of the camera's 45: 0.3926991 radians, with cosine
    // 0.9238795.
    EXPECT_EQ(light.cosHalfAngle, 0.9238795f);
    EXPECT_EQ(light.halfAngle, 0.3926991f);
    EXPECT_EQ(light.angFalloff, 1.0f);
    EXPECT_EQ(light.distFalloff, 1.0f);
    EXPECT_EQ(light.camera.fieldOfView(), 45.0f);
    EXPECT_EQ(light.camera.aspect(), 1.0f);
    EXPECT_EQ(light.camera.nearDistance(), 0.1f);
    EXPECT_EQ(light.camera.farDistance(), 1.0f);
    // The camera hangs from the light's transform, which is how the frustum comes to move with the
    // light.
    EXPECT_EQ(light.camera.parent(), &light.transform());
    EXPECT_EQ(&light.volumeCollider(), &light.camera.frustum());
    EXPECT_EQ(light.shadowShape(0), &light.camera.frustum());
    EXPECT_EQ(light.perspectiveCamera(0), &light.camera);
    EXPECT_EQ(light.orthoCamera(0), nullptr);
    EXPECT_EQ(light.perspectiveCameraCount(), 1u);
    EXPECT_EQ(light.orthoCameraCount(), 0u);
    EXPECT_TRUE(light.updateShadowCameras(nullptr));
}

TEST(SpotLightTest, ParametersWithAnAngle) {
    SpotLight light;
    // Both angles are full angles in degrees. 60 gives a half angle of 30 degrees, or 0.5235988
    // radians; 50 gives 25 degrees, or 0.4363323 radians, and angFalloff stores the cosine of
    // that.
    loadXml(light, R"(<l rid="SpotLight"><parameters radius="20" angle="60" angFalloff="50"
        distFalloff="0.8" zNear="0.5"/></l>)");
    EXPECT_EQ(light.range, 20.0f);
    EXPECT_NEAR(light.halfAngle, 0.5235988f, 1e-6f);
    EXPECT_NEAR(light.cosHalfAngle, 0.8660254f, 1e-6f);
    EXPECT_NEAR(light.angFalloff, std::cos(0.4363323f), 1e-6f);
    EXPECT_EQ(light.distFalloff, 0.8f);
    EXPECT_EQ(light.camera.fieldOfView(), 60.0f);
    EXPECT_EQ(light.camera.nearDistance(), 0.5f);
    EXPECT_EQ(light.camera.farDistance(), 20.0f);
}

TEST(SpotLightTest, ParametersWithoutAnAngleKeepTheCone) {
    SpotLight light;
    loadXml(light, R"(<l rid="SpotLight"><parameters radius="5"/></l>)");
    EXPECT_EQ(light.halfAngle, 0.3926991f);
    EXPECT_EQ(light.cosHalfAngle, 0.9238795f);
    EXPECT_EQ(light.angFalloff, 1.0f);
    // The tolerance leaves room for rounding between degrees and radians, while the stored half
    // angle must stay exactly as it was.
    EXPECT_NEAR(light.camera.fieldOfView(), 45.0f, 1e-4f);
    EXPECT_EQ(light.camera.nearDistance(), 0.1f);
    EXPECT_EQ(light.camera.farDistance(), 5.0f);
}

TEST(SpotLightTest, ConeFollowsTheLight) {
    SpotLight light;
    loadXml(light, R"(<l rid="SpotLight"><transform type="euler">0 10 0</transform>
        <direction>0 -1 0</direction><parameters radius="8"/></l>)");
    tq::Frustum& cone = static_cast<tq::Frustum&>(light.volumeCollider());
    // The far corners lie 8 below the light.
    for (int i = 4; i < 8; ++i)
        EXPECT_NEAR(cone.worldCorners[i].y, 2.0f, 1e-4f);
    // The volume is asked for again after the move and before its corners are read. The far plane
    // goes from 10 - 8 = 2 to 20 - 8 = 12.
    light.transform().moveTo({5, 20, 0});
    tq::Frustum& moved = static_cast<tq::Frustum&>(light.volumeCollider());
    EXPECT_NEAR(moved.worldCorners[4].y, 12.0f, 1e-4f);
}

} // namespace
