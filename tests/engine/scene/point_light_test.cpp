/*
 * Checks how a point light turns its XML into a sphere volume, shadow flags and shadow cameras.
 * Each test builds a fresh light on the stack, feeds it a short document through loadXml and reads
 * the results back, so no state passes between tests. The cases follow one choice: a cube of six
 * cameras, listed projectors, or paraboloid cameras. Two of them also move the light afterwards,
 * to see that what hangs from its transform goes along.
 */
#include "engine/scene/point_light.h"

#include "tests/engine/scene/read_xml.h"
#include "tests/engine/scene/view_axes.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

namespace {

using tq::Camera;
using tq::PointLight;
using tq::Vector3;
using tq::test::isNear;
using tq::test::lookDirection;
using tq::test::upDirection;
using tq::test::loadXml;

TEST(PointLightTest, SphereVolumeFromParameters) {
    PointLight light;
    EXPECT_EQ(light.volume.radius, 1.0f);
    EXPECT_TRUE(light.shadowCameras.empty());
    loadXml(light, R"(<l rid="PointLight"><transform type="euler">0 4 0</transform>
        <parameters radius="12" distFalloff="0.5"/></l>)");
    EXPECT_EQ(light.volume.radius, 12.0f);
    EXPECT_EQ(light.distFalloff, 0.5f);
    // Compared by address: the culling volume and the shadow shape are the light's own sphere, not
    // copies, so one radius serves them all.
    EXPECT_EQ(&light.volumeCollider(), &light.volume);
    EXPECT_EQ(light.shadowCameraCount(), 1u);
    EXPECT_EQ(light.shadowShape(0), &light.volume);
    EXPECT_TRUE(isNear(light.volume.worldTransform().position, Vector3{0, 4, 0}));
    // The move replaces the position read from the XML instead of adding to it: (0, 4, 0) becomes
    // (7, 0, 0), not (7, 4, 0).
    light.transform().moveTo({7, 0, 0});
    EXPECT_TRUE(isNear(light.volume.worldTransform().position, Vector3{7, 0, 0}));
}

TEST(PointLightTest, CubeCamerasByDefault) {
    // Without "shadows", and with "shadows" but no projectors, whatever "cube" says.
    const char* texts[] = {
        R"(<l rid="PointLight"><parameters radius="30"/></l>)",
        R"(<l rid="PointLight"><parameters radius="30"/><shadows cube="true"/></l>)",
    };
    // Both arrays are indexed by face, so the order is part of what is checked: +x, -x, +y, -y,
    // +z, -z.
    const Vector3 directions[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // The two faces looking along y take -z as up, since an up vector parallel to the view
    // direction would leave the camera's roll undefined.
    const Vector3 ups[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, -1}, {0, 1, 0}, {0, 1, 0}};
    for (const char* text : texts) {
        PointLight light;
        loadXml(light, text);
        ASSERT_EQ(light.perspectiveCameraCount(), 6u) << text;
        for (size_t i = 0; i < 6; ++i) {
            Camera& camera = *light.perspectiveCamera(i);
            EXPECT_EQ(camera.parent(), &light.transform());
            EXPECT_TRUE(isNear(lookDirection(camera), directions[i])) << text << " face " << i;
            EXPECT_TRUE(isNear(upDirection(camera), ups[i])) << text << " face " << i;
            // A right angle of view with a square aspect lets six faces meet edge to edge and
            // cover every direction.
            EXPECT_EQ(camera.fieldOfView(), 90.0f);
            EXPECT_EQ(camera.aspect(), 1.0f);
            EXPECT_EQ(camera.nearDistance(), 0.01f);
            EXPECT_EQ(camera.farDistance(), 30.0f);
        }
        // One past the last face gives null, so a caller can probe an index without checking the
        // count first.
        EXPECT_EQ(light.perspectiveCamera(6), nullptr);
        EXPECT_EQ(light.orthoCameraCount(), 0u);
        EXPECT_EQ(light.orthoCamera(0), nullptr);
    }
}

TEST(PointLightTest, CubeAndParaboloidFlags) {
    struct Case {
        const char* shadows;
        uint32_t bits;
    };
    const Case cases[] = {
        {"<shadows/>", 0},
        {R"(<shadows cube="true"/>)", 0x100},
        {R"(<shadows paraboloid="true"/>)", 0x200},
        {R"(<shadows paraboloid="true" cube="true"/>)", 0x200},
    };
    for (const Case& c : cases) {
        PointLight light;
        // Both bits are set beforehand, so a row passes only if reading clears the bits it does
        // not want as well as setting the one it does. With both attributes true, paraboloid wins
        // and 0x100 ends cleared.
        light.renderFlags |= 0x300;
        const std::string xml = std::string(R"(<l rid="PointLight">)") + c.shadows + "</l>";
        loadXml(light, xml.c_str());
        EXPECT_EQ(light.renderFlags & 0x300, c.bits) << c.shadows;
    }
}

TEST(PointLightTest, ProjectorsFollowTheLight) {
    PointLight light;
    loadXml(light, R"(<l rid="PointLight"><parameters radius="25"/><shadows>
        <projector fov="60" ar="1.5" direction="0, -2, 0"/>
        <projector/>
    </shadows></l>)");
    // An assertion that ends the test here, because the indexing below would run past the end if
    // there were fewer cameras.
    ASSERT_EQ(light.perspectiveCameraCount(), 2u);
    Camera& first = light.shadowCameras[0];
    EXPECT_EQ(first.fieldOfView(), 60.0f);
    EXPECT_EQ(first.aspect(), 1.5f);
    // Projectors start much nearer than the cube faces, which use 0.01; the far distance is the
    // light's radius in both.
    EXPECT_EQ(first.nearDistance(), 0.0001f);
    EXPECT_EQ(first.farDistance(), 25.0f);
    // The direction was given with length 2 and comes back as a unit vector.
    EXPECT_TRUE(isNear(lookDirection(first), Vector3{0, -1, 0}));
    // A projector without attributes falls back to 90 degrees, a square aspect and a view along
    // -z.
    Camera& second = light.shadowCameras[1];
    EXPECT_EQ(second.fieldOfView(), 90.0f);
    EXPECT_EQ(second.aspect(), 1.0f);
    EXPECT_TRUE(isNear(lookDirection(second), Vector3{0, 0, -1}));
    light.transform().moveTo({0, 9, 0});
    EXPECT_TRUE(isNear(first.world().position, Vector3{0, 9, 0}));
    // Corner 4 lies on the far plane. Looking straight down from y = 9 with a far distance of 25,
    // that plane sits at 9 - 25 = -16, which shows that the frustum was refreshed by the move too.
    EXPECT_NEAR(first.frustum().worldCorners[4].y, -16.0f, 1e-3f);
}

TEST(PointLightTest, ParaboloidCameras) {
    {
        // Dual: two cameras looking in opposite directions, following the light.
        PointLight light;
        loadXml(light, R"(<l rid="PointLight"><parameters radius="8"/><shadows paraboloid="true">
            <paraboloid direction="1 0 0" dual="true"/></shadows></l>)");
        ASSERT_EQ(light.perspectiveCameraCount(), 2u);
        EXPECT_TRUE(isNear(lookDirection(light.shadowCameras[0]), Vector3{1, 0, 0}));
        EXPECT_TRUE(isNear(lookDirection(light.shadowCameras[1]), Vector3{-1, 0, 0}));
        for (Camera& camera : light.shadowCameras) {
            // Paraboloid cameras keep an identity projection, yet their far distance still follows
            // the radius.
            EXPECT_EQ(camera.projectionMatrix(), tq::kIdentity4x4);
            EXPECT_EQ(camera.parent(), &light.transform());
            EXPECT_EQ(camera.farDistance(), 8.0f);
        }
    }
    {
        // One paraboloid without "dual".
        PointLight light;
        loadXml(light, R"(<l rid="PointLight"><shadows paraboloid="true"><paraboloid/></shadows></l>)");
        ASSERT_EQ(light.perspectiveCameraCount(), 1u);
        EXPECT_TRUE(isNear(lookDirection(light.shadowCameras[0]), Vector3{0, 0, -1}));
    }
    {
        // No paraboloid element: two free cameras along +z and -z.
        PointLight light;
        loadXml(light, R"(<l rid="PointLight"><shadows paraboloid="true"/></l>)");
        ASSERT_EQ(light.perspectiveCameraCount(), 2u);
        EXPECT_TRUE(isNear(lookDirection(light.shadowCameras[0]), Vector3{0, 0, 1}));
        EXPECT_TRUE(isNear(lookDirection(light.shadowCameras[1]), Vector3{0, 0, -1}));
        for (Camera& camera : light.shadowCameras) {
            // Unlike the cameras made from a paraboloid element, these have no parent, so moving
            // the light's transform does not carry them along.
            EXPECT_EQ(camera.parent(), nullptr);
            EXPECT_EQ(camera.projectionMatrix(), tq::kIdentity4x4);
            EXPECT_TRUE(isNear(upDirection(camera), Vector3{0, 1, 0}));
        }
    }
}

TEST(PointLightTest, UpdateRebuildsTheCameras) {
    PointLight light;
    loadXml(light, R"(<l rid="PointLight"><shadows><projector/></shadows></l>)");
    ASSERT_EQ(light.perspectiveCameraCount(), 1u);
    // The update does not keep the camera read from the projector: the count goes from 1 to 6, the
    // same number as the default cube.
    EXPECT_TRUE(light.updateShadowCameras(nullptr));
    EXPECT_EQ(light.perspectiveCameraCount(), 6u);
    EXPECT_FALSE(light.hasDirection());
}

} // namespace
