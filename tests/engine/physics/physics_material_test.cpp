/*
 * Checks how a physics material turns function names into codes, mixes two values by such a code,
 * and reads its friction and restitution from XML. The XML tests parse a literal and hand its root
 * element to loadFromXml with a null second argument. The last test goes through the type registry
 * instead, which makes a material from its type id.
 */
#include "engine/physics/physics_material.h"

#include "engine/core/resource_type_registry.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using tq::PhysicsMaterial;

// Case is ignored, and short forms share a code with the long ones. Names aren't matched by
// prefix: "maximum" gives 0, the average, not the code of "max".
TEST(PhysicsMaterialTest, FunctionNamesInAnyCase) {
    const struct {
        const char* text;
        uint32_t code;
    } cases[] = {
        {"average", 0}, {"avg", 0}, {"MAX", 1}, {"Min", 2}, {"multiply", 3}, {"mult", 3},
        {"this", 4},    {"THAT", 5}, {"maximum", 0}, {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhysicsMaterial::functionCode(c.text), c.code) << c.text;
}

// With 2 and 4, code 0 gives (2 + 4) / 2 = 3, code 3 gives 2 * 4 = 8, and codes 4 and 5 pick the
// first and the second value. Codes past 5 fall back to the average.
TEST(PhysicsMaterialTest, Combine) {
    const struct {
        uint32_t code;
        float expected;
    } cases[] = {{0, 3}, {1, 4}, {2, 2}, {3, 8}, {4, 2}, {5, 4}, {7, 3}, {0xFFFFFFFFu, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(PhysicsMaterial::combine(c.code, 2, 4), c.expected) << c.code;
}

TEST(PhysicsMaterialTest, ReadsFrictionAndRestitution) {
    tinyxml2::XMLDocument doc;
    doc.Parse("<m rid=\"PMAT\">"
              "<friction><function>MAX</function><static>0.8</static><dynamic>0.6</dynamic><priority>2</priority></friction>"
              "<restitution><function>that</function><factor>0.25</factor><priority>-1</priority></restitution>"
              "</m>");
    PhysicsMaterial material;
    EXPECT_EQ(material.loadFromXml(doc.RootElement(), nullptr), tq::ResourceState::Loaded);
    EXPECT_EQ(material.frictionFunction, PhysicsMaterial::kMax);
    EXPECT_EQ(material.staticFriction, 0.8f);
    EXPECT_EQ(material.dynamicFriction, 0.6f);
    EXPECT_EQ(material.frictionPriority, 2);
    EXPECT_EQ(material.restitutionFunction, PhysicsMaterial::kThat);
    EXPECT_EQ(material.restitution, 0.25f);
    EXPECT_EQ(material.restitutionPriority, -1);
}

// "soft" is no number and "sticky" no known function, yet the load still reports Loaded and both
// fields keep their defaults, as do those without an element.
TEST(PhysicsMaterialTest, MissingOrUnreadableValuesKeepTheirDefaults) {
    tinyxml2::XMLDocument doc;
    doc.Parse("<m rid=\"PhysicsMaterial\"><friction><static>soft</static><function>sticky</function></friction></m>");
    PhysicsMaterial material;
    EXPECT_EQ(material.loadFromXml(doc.RootElement(), nullptr), tq::ResourceState::Loaded);
    EXPECT_EQ(material.staticFriction, 0.5f);
    EXPECT_EQ(material.dynamicFriction, 0.5f);
    EXPECT_EQ(material.restitution, 0.5f);
    EXPECT_EQ(material.frictionFunction, PhysicsMaterial::kAverage);
    EXPECT_EQ(material.frictionPriority, 0);
}

TEST(PhysicsMaterialTest, RegisteredUnderItsNameAndAlias) {
    const tq::TypeId id = tq::hashTypeName("PhysicsMaterial");
    EXPECT_EQ(PhysicsMaterial::kTypeId, id);
    EXPECT_EQ(tq::ResourceTypeRegistry::instance().typeIdOf("PMAT"), id);
    const std::unique_ptr<tq::Resource> made(tq::ResourceTypeRegistry::instance().createById(id));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->typeId(), id);
    EXPECT_EQ(made->clone(), nullptr);
}

} // namespace
