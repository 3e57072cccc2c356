/*
 * Checks a beam light whose orthographic camera shapes both its shadow view and its culling box.
 * The tests build a light in code or load one from XML, then compare its radius and length with
 * the camera's planes and the box. One pair of numbers drives them: radius sets the half width and
 * half height, length sets the far plane.
 */
#include "engine/scene/beam_light.h"

#include "tests/engine/scene/read_xml.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

namespace {

using tq::BeamLight;
using tq::Vector3;
using tq::test::isNear;
using tq::test::loadXml;

TEST(BeamLightTest, Defaults) {
    BeamLight light;
    EXPECT_EQ(light.radius, 1.0f);
    EXPECT_EQ(light.length, 2.0f);
    EXPECT_EQ(light.radialFalloff, 0.5f);
    EXPECT_EQ(light.distFalloff, 1.0f);
    EXPECT_EQ(light.camera.projectionMatrix(), tq::Matrix4x4::orthographic(-1, 1, -1, 1, 0, 2));
    EXPECT_EQ(light.camera.parent(), &light.transform());
    EXPECT_EQ(&light.volumeCollider(), &light.camera.cullingBox());
    EXPECT_EQ(light.orthoCamera(0), &light.camera);
    EXPECT_EQ(light.perspectiveCamera(0), nullptr);
    EXPECT_EQ(light.orthoCameraCount(), 1u);
    EXPECT_EQ(light.shadowCameraCount(), 1u);
    // A light never given parameters keeps its length.
    loadXml(light, R"(<l rid="BeamLight"/>)");
    EXPECT_EQ(light.length, 2.0f);
}

TEST(BeamLightTest, ParametersDefaultToRadiusOneLengthFour) {
    struct Case {
        const char* parameters;
        float radius;
        float length;
    };
    const Case cases[] = {
        {"<parameters/>", 1, 4},
        {R"(<parameters radius="2" length="10"/>)", 2, 10},
        {R"(<parameters radius="3"/>)", 3, 4},
    };
    for (const Case& c : cases) {
        BeamLight light;
        const std::string xml = std::string(R"(<l rid="BeamLight">)") + c.parameters + "</l>";
        loadXml(light, xml.c_str());
        EXPECT_EQ(light.radius, c.radius) << c.parameters;
        EXPECT_EQ(light.length, c.length) << c.parameters;
        EXPECT_EQ(light.camera.left(), -c.radius);
        EXPECT_EQ(light.camera.top(), c.radius);
        EXPECT_EQ(light.camera.nearDistance(), 0.0f);
        EXPECT_EQ(light.camera.farDistance(), c.length);
    }
}

TEST(BeamLightTest, BoxRunsAlongTheBeam) {
    BeamLight light;
    // The camera's near plane is at the light, so the box centre lies half the length along the
    // direction: 10 / 2 = 5 on x. Its half lengths are the radius twice, then half the length: 2,
    // 2, 5.
    loadXml(light, R"(<l rid="BeamLight"><direction>1 0 0</direction>
        <parameters radius="2" length="10" radialFalloff="0.4" distFalloff="0.9"/></l>)");
    EXPECT_EQ(light.radialFalloff, 0.4f);
    EXPECT_EQ(light.distFalloff, 0.9f);
    tq::Box& box = static_cast<tq::Box&>(light.volumeCollider());
    EXPECT_TRUE(isNear(box.worldTransform().position, Vector3{5, 0, 0}, 1e-5f));
    EXPECT_TRUE(isNear(box.halfLengths, Vector3{2, 2, 5}));
}

} // namespace
