/*
 * Loads capsule lights from XML and checks the box that stands in for their shape, then the
 * answers a light gives about its volume and shadow cameras. The volume and shadow queries both
 * hand out the light's own box, not a copy.
 */
#include "engine/scene/capsule_light.h"

#include "tests/engine/scene/read_xml.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

namespace {

using tq::CapsuleLight;
using tq::Vector3;
using tq::test::isNear;
using tq::test::loadXml;

TEST(CapsuleLightTest, BoxFromRadiusAndLength) {
    struct Case {
        const char* xml;
        Vector3 halfLengths;
    };
    // Half lengths are radius, radius and length / 2 + radius: radius 2 with length 3 gives 3 / 2
    // + 2 = 3.5. A missing parameters element and one without attributes give the same box.
    const Case cases[] = {
        {R"(<l rid="CapsuleLight"/>)", {1, 1, 1.5f}},
        {R"(<l rid="CapsuleLight"><parameters/></l>)", {1, 1, 1.5f}},
        {R"(<l rid="CapsuleLight"><parameters radius="2" length="3" distFalloff="0.5"/></l>)", {2, 2, 3.5f}},
    };
    for (const Case& c : cases) {
        CapsuleLight light;
        loadXml(light, c.xml);
        EXPECT_TRUE(isNear(light.volume.halfLengths, c.halfLengths)) << c.xml;
        EXPECT_EQ(light.volume.boundingSphere().radius, tq::length(c.halfLengths));
    }
}

TEST(CapsuleLightTest, AnswersWithItsBoxAndNoCamera) {
    CapsuleLight light;
    loadXml(light, R"(<l rid="CapsuleLight"><parameters distFalloff="0.5"/></l>)");
    EXPECT_EQ(light.distFalloff, 0.5f);
    EXPECT_EQ(&light.volumeCollider(), &light.volume);
    EXPECT_EQ(light.shadowShape(0), &light.volume);
    // One shadow camera is counted although both camera kinds count 0, so a caller looping over
    // the shadow count must expect null from either lookup.
    EXPECT_EQ(light.shadowCameraCount(), 1u);
    EXPECT_EQ(light.perspectiveCameraCount(), 0u);
    EXPECT_EQ(light.orthoCameraCount(), 0u);
    EXPECT_EQ(light.perspectiveCamera(0), nullptr);
    EXPECT_EQ(light.orthoCamera(0), nullptr);
    EXPECT_FALSE(light.updateShadowCameras(nullptr));
    light.transform().moveTo({0, 3, 0});
    light.volume.update();
    EXPECT_TRUE(isNear(light.volume.worldTransform().position, Vector3{0, 3, 0}));
}

} // namespace
