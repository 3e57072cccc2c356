/*
 * Exercises lights through the type registry, through direct construction and through small XML
 * fragments passed to loadXml, which returns the state the light ends in. A table drives the tests
 * where several inputs share one check, and a fresh light per row keeps rows independent. Other
 * tests load the same light twice on purpose, because the second load starts from what the first
 * one left. Expected values therefore describe either a replaced setting, a kept one or one
 * combined with the earlier value.
 */
#include "engine/scene/light.h"

#include "engine/core/resource_type_registry.h"
#include "engine/scene/beam_light.h"
#include "engine/scene/capsule_light.h"
#include "engine/scene/directional_light.h"
#include "engine/scene/point_light.h"
#include "engine/scene/spot_light.h"

#include "tests/engine/scene/read_xml.h"
#include "tests/engine/scene/view_axes.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using tq::Light;
using tq::PointLight;
using tq::ResourceState;
using tq::Vector3;
using tq::Vector4;
using tq::test::isNear;
using tq::test::lookDirection;
using tq::test::loadXml;

TEST(LightTest, EveryKindIsRegisteredAndAnswersItsFamily) {
    struct Case {
        const char* name;
        uint32_t tag;
        uint32_t kind;
        bool hasDirection;
    };
    const Case cases[] = {
        {"DirectionalLight", tq::makeTag("DIRL"), 0, true}, {"PointLight", tq::makeTag("PNTL"), 4, false},
        {"SpotLight", tq::makeTag("SPTL"), 3, true},        {"BeamLight", tq::makeTag("BEAM"), 2, true},
        {"CapsuleLight", tq::makeTag("CAPL"), 5, false},
    };
    for (const Case& c : cases) {
        tq::ResourceTypeRegistry& registry = tq::ResourceTypeRegistry::instance();
        // The registry hands back a raw pointer, and the unique_ptr owns it for this pass of the
        // loop; light below only borrows it.
        std::unique_ptr<tq::Resource> made(registry.createById(registry.typeIdOf(c.name)));
        // An assertion rather than an expectation, since the next lines dereference the pointer.
        ASSERT_NE(made, nullptr) << c.name;
        EXPECT_EQ(made->typeId(), tq::hashTypeName(c.name));
        EXPECT_TRUE(made->isKindOf(tq::makeTag("LGHT")));
        Light* light = tq::resourceCast<Light>(made.get());
        ASSERT_NE(light, nullptr) << c.name;
        EXPECT_EQ(light->kindTag(), c.tag);
        EXPECT_EQ(light->kind(), c.kind);
        EXPECT_EQ(light->hasDirection(), c.hasDirection);
        // Addresses are compared, not values: the plane, draw and world transforms must be the
        // very object that transform() returns, so a move through one shows in all of them.
        EXPECT_EQ(&light->planeTransform(), &light->transform());
        EXPECT_EQ(&light->drawTransform(), &light->transform());
        EXPECT_EQ(&light->worldTransform(), &light->transform());
    }
}

TEST(LightTest, ConstructedDefaults) {
    PointLight light;
    // Bits 0x4000 and 0x1 are set before anything is loaded. The flag test below relies on 0x4000
    // being set here to show that a load replaces the flags.
    EXPECT_EQ(light.renderFlags, 0x4001u);
    EXPECT_EQ(light.eventFlags, 0u);
    EXPECT_EQ(light.id, 0u);
    EXPECT_EQ(light.mainColor, (Vector4{1, 1, 1, 1}));
    EXPECT_EQ(light.secondaryColor, (Vector4{1, 1, 1, 1}));
    EXPECT_EQ(light.flatRadius, 0.0f);
    EXPECT_EQ(light.faceOffsetFactor, 1.0f);
    EXPECT_EQ(light.faceOffsetUnits, 0.0f);
    EXPECT_FALSE(light.faceFlip);
    EXPECT_FALSE(light.shafts);
    EXPECT_EQ(light.state(), ResourceState::NotLoaded);
}

TEST(LightTest, FlagsReplaceTheConstructedOnes) {
    struct Case {
        const char* xml;
        uint32_t renderFlags;
        uint32_t eventFlags;
    };
    // A bare element yields 0xC7, without the constructed 0x4000, so loading assigns the flags
    // instead of adding to them. light="true" brings 0x4000 back, giving 0x40C7, and a cleared
    // shadowCast takes 0x80 away, giving 0x47. In the last row the nested enable="true" wins over
    // the attribute shadowCast="false".
    const Case cases[] = {
        {R"(<l rid="PointLight"/>)", 0xC7, 0},
        {R"(<l rid="PointLight" light="true" eventFrame="1"/>)", 0x40C7, 0x2},
        // "shadows" decides shadowCast on its own: absent "enable" clears it.
        {R"(<l rid="PointLight"><shadows/></l>)", 0x47, 0},
        {R"(<l rid="PointLight" shadowCast="false"><shadows enable="true"/></l>)", 0xC7, 0},
    };
    for (const Case& c : cases) {
        PointLight light;
        EXPECT_EQ(loadXml(light, c.xml), ResourceState::Loaded);
        // Bits 0x100 and 0x200 are masked out, so the expected values say nothing about them.
        EXPECT_EQ(light.renderFlags & ~0x300u, c.renderFlags) << c.xml;
        EXPECT_EQ(light.eventFlags, c.eventFlags) << c.xml;
    }
}

TEST(LightTest, AttributesAndColours) {
    PointLight light;
    // The main colour has two numbers separated by a comma, so z and w stay at 1. In the secondary
    // colour, reading stops at the first word that is not a number: 0.1 is stored, and the 0.3
    // after it is neither moved into y nor read into z.
    loadXml(light, R"(<l rid="PointLight" shafts="true" flatRadius="2.5">
        <color><main>0.5, 0.25</main><secondary>0.1 oops 0.3</secondary></color>
        <shadows faceFlip="true" faceOffsetFactor="1.5" faceOffsetUnits="3"/>
    </l>)");
    EXPECT_TRUE(light.shafts);
    EXPECT_EQ(light.flatRadius, 2.5f);
    EXPECT_EQ(light.mainColor, (Vector4{0.5f, 0.25f, 1, 1}));
    EXPECT_EQ(light.secondaryColor, (Vector4{0.1f, 1, 1, 1}));
    EXPECT_TRUE(light.faceFlip);
    EXPECT_EQ(light.faceOffsetFactor, 1.5f);
    EXPECT_EQ(light.faceOffsetUnits, 3.0f);
    // Values that do not read, and colours without text, keep what they were.
    loadXml(light, R"(<l rid="PointLight" flatRadius="wide"><color><main/></color></l>)");
    EXPECT_EQ(light.flatRadius, 2.5f);
    EXPECT_EQ(light.mainColor, (Vector4{0.5f, 0.25f, 1, 1}));
}

TEST(LightTest, TransformComposesWithTheCurrentOne) {
    const char* xml = R"(<l rid="PointLight"><transform type="euler">1 2 3</transform></l>)";
    PointLight light;
    loadXml(light, xml);
    EXPECT_TRUE(isNear(light.transform().position, Vector3{1, 2, 3}));
    // The second load adds its translation to the one already there, (1, 2, 3) + (1, 2, 3) = (2,
    // 4, 6). Reloading a light in place therefore shifts it again.
    loadXml(light, xml);
    EXPECT_TRUE(isNear(light.transform().position, Vector3{2, 4, 6}));
}

TEST(LightTest, DeferredLoadLeavesTheLightAsItIs) {
    PointLight light;
    light.transform().moveTo({5, 0, 0});
    // The state has to be set before the load, because it is what makes loadXml finish as Loaded
    // without applying the element. Each value in the XML differs from the light's present one, so
    // anything applied by mistake would fail a check below.
    light.setState(ResourceState::LoadDeferred);
    EXPECT_EQ(loadXml(light, R"(<l rid="PointLight" visible="false" shafts="true">
        <transform type="euler">1 2 3</transform><parameters radius="9"/></l>)"),
              ResourceState::Loaded);
    EXPECT_TRUE(isNear(light.transform().position, Vector3{5, 0, 0}));
    EXPECT_EQ(light.renderFlags, 0x4001u);
    EXPECT_FALSE(light.shafts);
    EXPECT_EQ(light.volume.radius, 1.0f);
}

TEST(LightTest, DirectionTurnsTheLightToShineAlongIt) {
    struct Case {
        const char* direction;
        Vector3 shines;
    };
    // Directions need not have unit length: (3, 0, 0) shines along (1, 0, 0). The single number 1
    // becomes (1, 0, -1), which normalises to about (0.707, 0, -0.707).
    const Case cases[] = {
        {"<direction>0, -1, 0</direction>", {0, -1, 0}},
        {"<direction>3 0 0</direction>", {1, 0, 0}},
        // Missing components default to (0, 0, -1).
        {"<direction>1</direction>", tq::normalize(Vector3{1, 0, -1})},
        // No text, or no length: the light keeps its orientation.
        {"<direction/>", {0, 0, -1}},
        {"<direction>0 0 0</direction>", {0, 0, -1}},
    };
    for (const Case& c : cases) {
        // A new light per row starts out shining along (0, 0, -1), which is what the two rows that
        // keep the orientation expect.
        tq::SpotLight light;
        const std::string xml = std::string(R"(<l rid="SpotLight">)") + c.direction + "</l>";
        loadXml(light, xml.c_str());
        EXPECT_TRUE(isNear(lookDirection(light.transform()), c.shines)) << c.direction;
    }
}

} // namespace
