/*
 * Makes shapes from a bare name and from XML elements, checking the class or the generated
 * positions of what comes back and that the inputs tried without a usable shape give null.
 */
#include "engine/render/read_primitive.h"

#include "engine/render/primitive_shapes.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(ReadPrimitiveTest, CreatesShapesByNameInAnyCase) {
    // The cast of a null pointer is null, so a name that creates nothing fails here just like one
    // that creates the wrong class.
    EXPECT_NE(dynamic_cast<Sphere3D*>(createPrimitive("Sphere").get()), nullptr);
    EXPECT_NE(dynamic_cast<Quad*>(createPrimitive("QUAD").get()), nullptr);
    EXPECT_NE(dynamic_cast<Cube3D*>(createPrimitive("cube").get()), nullptr);
    EXPECT_NE(dynamic_cast<Plane3D*>(createPrimitive("plane").get()), nullptr);
    EXPECT_NE(dynamic_cast<Pyramid3D*>(createPrimitive("pyRamid").get()), nullptr);
    EXPECT_EQ(createPrimitive("box"), nullptr);
    EXPECT_EQ(createPrimitive(""), nullptr);
}

TEST(ReadPrimitiveTest, BuildsTheShapeTheElementDescribes) {
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(R"(<primitive type="plane" sizex="4" samplesy="3"/>)"), tinyxml2::XML_SUCCESS);
    const std::unique_ptr<Primitive3D> plane = readPrimitive(document.RootElement());
    ASSERT_NE(plane, nullptr);
    const std::vector<float>& p = plane->positionChannel()->values;
    // Three floats a vertex for 2 columns, the count when samplesx is absent, by 3 rows. The x
    // values run from -4/2 to 4/2, and size() - 3 is the x of the last vertex.
    EXPECT_EQ(p.size(), 3u * 6);
    EXPECT_FLOAT_EQ(p.front(), -2);
    EXPECT_FLOAT_EQ(p[p.size() - 3], 2);
}

TEST(ReadPrimitiveTest, GivesNothingForBadElements) {
    // No element.
    EXPECT_EQ(readPrimitive(nullptr), nullptr);
    const char* cases[] = {
        // No type.
        R"(<primitive sizex="2"/>)",
        // A type that names no shape.
        R"(<primitive type="box"/>)",
        // A shape that generates nothing.
        R"(<primitive type="cube" samplesx="1"/>)",
    };
    for (const char* text : cases) {
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(text), tinyxml2::XML_SUCCESS);
        EXPECT_EQ(readPrimitive(document.RootElement()), nullptr) << text;
    }
}

} // namespace
} // namespace tq
