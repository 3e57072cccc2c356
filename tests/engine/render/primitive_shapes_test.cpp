/*
 * Generates planes, cubes, spheres, pyramids and the quad, then reads their channels back to check
 * counts, corners, normals, winding and texture coordinates. Shapes are made directly from numbers
 * or through build, which takes an XML element, or null for the defaults. The helpers turn the
 * flat channel arrays into vectors, triangles and per-side bounds, and the expected figures are
 * worked out from the sample counts. The winding check ties the index channel to the normal
 * channel, so a change to the order of vertices or faces has to keep both in step.
 */
#include "engine/render/primitive_shapes.h"

#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>
#include <set>
#include <tuple>
#include <vector>

namespace tq {
namespace {

using test::isNear;

// The channel needs at least three components per vertex, and nothing checks the index. With three
// components, vertex 4 starts at value 12.
Vector3 vertexOf(const MeshChannel& channel, size_t vertex) {
    const float* v = &channel.values[vertex * channel.components];
    return {v[0], v[1], v[2]};
}

// Dividing by 3 assumes three-component positions. Quad has two, so its test compares the raw
// values instead.
size_t vertexCount(const Primitive3D& shape) { return shape.positions()->values.size() / 3; }
size_t triangleCount(const Primitive3D& shape) { return shape.faces()->values.size() / 3; }

// The face normal of triangle t by its winding.
Vector3 windingNormal(const Primitive3D& shape, size_t t) {
    const std::vector<uint32_t>& f = shape.faces()->values;
    const Vector3 a = vertexOf(*shape.positions(), f[3 * t]);
    // The cross product is left unnormalised: its length is twice the triangle's area, so a
    // triangle with no area gives about zero, which the sphere test counts.
    return cross(vertexOf(*shape.positions(), f[3 * t + 1]) - a, vertexOf(*shape.positions(), f[3 * t + 2]) - a);
}

// Every triangle is wound counter-clockwise seen from the side its stored normals face.
void expectWindingFollowsNormals(const Primitive3D& shape) {
    // Only the first corner's stored normal is compared, which is enough on flat sides where the
    // corners share one. The strict comparison also fails a triangle without area, so this does
    // not suit the sphere.
    for (size_t t = 0; t < triangleCount(shape); ++t) {
        const Vector3 stored = vertexOf(*shape.normals(), shape.faces()->values[3 * t]);
        EXPECT_GT(dot(windingNormal(shape, t), stored), 0) << "triangle " << t;
    }
}

std::vector<MeshAttribute> floatAttributes(const MeshData& mesh) {
    std::vector<MeshAttribute> attributes;
    // The channels' order is kept, so a comparison with the result fixes the order as well as the
    // set.
    for (const MeshChannel& channel : mesh.floatChannels)
        attributes.push_back(channel.attribute);
    return attributes;
}

// The bounds of the vertices whose stored normal is the given one.
std::pair<Vector3, Vector3> sideBounds(const Primitive3D& shape, const Vector3& normal) {
    // The bounds start inside out so that the first matching vertex sets both ends. If no vertex
    // matches they are returned that way, and the callers' comparisons fail.
    Vector3 low{1e9f, 1e9f, 1e9f};
    Vector3 high{-1e9f, -1e9f, -1e9f};
    for (size_t v = 0; v < vertexCount(shape); ++v) {
        if (!isNear(vertexOf(*shape.normals(), v), normal))
            continue;
        const Vector3 p = vertexOf(*shape.positions(), v);
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    return {low, high};
}

// The element belongs to the document, so the caller's document must outlive its use. EXPECT is
// used because ASSERT cannot appear in a function that returns a value.
tinyxml2::XMLElement* element(tinyxml2::XMLDocument& document, const char* text) {
    EXPECT_EQ(document.Parse(text), tinyxml2::XML_SUCCESS);
    return document.RootElement();
}

TEST(PrimitiveShapesTest, GridOrientations) {
    struct Case {
        uint32_t orientation;
        Vector3 normal;
        Vector3 far;  // vertex (1, 1) of a 2 x 2 grid with sizes U = 1, V = 2 at the origin
    };
    // Orientations three apart swap the axes that U and V run along, which turns the normal round:
    // 0 puts V on x and U on y, giving (2, 1, 0), while 3 gives (1, 2, 0). Orientation 9 must act
    // as 1, so larger values are not reduced by six, which would give 3.
    const Case cases[] = {
        {0, {0, 0, 1}, {2, 1, 0}},  {1, {0, 1, 0}, {1, 0, 2}},  {2, {1, 0, 0}, {0, 2, 1}},
        {3, {0, 0, -1}, {1, 2, 0}}, {4, {0, -1, 0}, {2, 0, 1}}, {5, {-1, 0, 0}, {0, 1, 2}},
        {9, {0, 1, 0}, {1, 0, 2}},
    };
    for (const Case& c : cases) {
        Primitive3D grid;
        // Two samples on each axis enclose one cell, hence two triangles.
        ASSERT_EQ(grid.appendGrid({0, 0, 0}, 1, 2, 2, 2, c.orientation), 2u);
        EXPECT_TRUE(isNear(vertexOf(*grid.normals(), 0), c.normal)) << c.orientation;
        EXPECT_TRUE(isNear(vertexOf(*grid.positions(), 3), c.far)) << c.orientation;
        expectWindingFollowsNormals(grid);
        // U changes fastest, so vertex (1, 1) is number 1 * 2 + 1 = 3, the one compared above.
        EXPECT_EQ(grid.uvs()->values, (std::vector<float>{0, 0, 1, 0, 0, 1, 1, 1}));
    }
    // Too few samples on an axis generate nothing.
    Primitive3D grid;
    // A single sample on one axis encloses no cell, however many the other axis has.
    EXPECT_EQ(grid.appendGrid({0, 0, 0}, 1, 1, 1, 5, 0), 0u);
    EXPECT_TRUE(grid.positions()->values.empty());
}

TEST(PrimitiveShapesTest, DefaultPlane) {
    Plane3D plane;
    ASSERT_TRUE(plane.build(nullptr));
    ASSERT_EQ(vertexCount(plane), 4u);
    EXPECT_EQ(triangleCount(plane), 2u);
    // A set leaves the order of the corners free, yet still needs four different ones to match.
    std::set<std::pair<float, float>> corners;
    for (size_t v = 0; v < 4; ++v) {
        const Vector3 p = vertexOf(*plane.positions(), v);
        EXPECT_FLOAT_EQ(p.y, 0);
        corners.insert({p.x, p.z});
        EXPECT_TRUE(isNear(vertexOf(*plane.normals(), v), Vector3{0, 1, 0}));
    }
    EXPECT_EQ(corners, (std::set<std::pair<float, float>>{{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}}));
    EXPECT_EQ(floatAttributes(plane), (std::vector<MeshAttribute>{MeshAttribute::Position, MeshAttribute::Normal,
                                                                  MeshAttribute::UVCoord, MeshAttribute::Tangent,
                                                                  MeshAttribute::Bitangent}));
    EXPECT_EQ(plane.uintChannels.size(), 1u);
    EXPECT_EQ(plane.normals(), plane.normalChannel());
}

TEST(PrimitiveShapesTest, DefaultCube) {
    Cube3D cube;
    ASSERT_TRUE(cube.build(nullptr));
    // Six sides of four vertices: a corner is stored once for each of the three sides meeting
    // there, since each side has its own normal.
    EXPECT_EQ(vertexCount(cube), 24u);
    EXPECT_EQ(triangleCount(cube), 12u);
    const std::vector<uint32_t>& faces = cube.faces()->values;
    // With 24 different indices and a largest of 23, the faces use exactly 0 to 23. A side that
    // forgot to add the vertices before it would repeat earlier indices and fail here.
    EXPECT_EQ(std::set<uint32_t>(faces.begin(), faces.end()).size(), 24u);
    EXPECT_EQ(*std::max_element(faces.begin(), faces.end()), 23u);
    expectWindingFollowsNormals(cube);
    for (size_t v = 0; v < 24; ++v)
        EXPECT_GT(dot(vertexOf(*cube.normals(), v), vertexOf(*cube.positions(), v)), 0) << v;
}

TEST(PrimitiveShapesTest, CubeSidesSpanTheBoxInvertedOrNot) {
    for (const bool invert : {false, true}) {
        Cube3D cube;
        ASSERT_GT(cube.generate({2, 1, 3}, 2, 2, 2, invert), 0u);
        expectWindingFollowsNormals(cube);
        // Inverting turns the normals but moves no side: the top at y = 0.5 is then found by its
        // downward normal, and both passes expect the same bounds, half of 2, 1 and 3.
        const auto [low, high] = sideBounds(cube, invert ? Vector3{0, -1, 0} : Vector3{0, 1, 0});
        EXPECT_TRUE(isNear(low, Vector3{-1, 0.5f, -1.5f})) << invert;
        EXPECT_TRUE(isNear(high, Vector3{1, 0.5f, 1.5f})) << invert;
        // Inverted, every normal faces into the box.
        for (size_t v = 0; v < vertexCount(cube); ++v)
            EXPECT_EQ(dot(vertexOf(*cube.normals(), v), vertexOf(*cube.positions(), v)) < 0, invert) << v;
    }
}

TEST(PrimitiveShapesTest, CubeJoinsUnevenlySampledSides) {
    tinyxml2::XMLDocument document;
    Cube3D cube;
    ASSERT_TRUE(cube.build(element(document, R"(<primitive type="cube" samplesx="3"/>)")));
    // Sides of 3 x 2 samples on z and y, 2 x 2 on x.
    EXPECT_EQ(vertexCount(cube), 2u * (6 + 6 + 4));
    // A side of 3 x 2 samples has two cells and so four triangles, a 2 x 2 side has two, giving 20
    // in all.
    EXPECT_EQ(triangleCount(cube), 2u * (4 + 4 + 2));
    const std::vector<uint32_t>& faces = cube.faces()->values;
    EXPECT_LT(*std::max_element(faces.begin(), faces.end()), vertexCount(cube));
    expectWindingFollowsNormals(cube);
    const Vector3 normals[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vector3& normal : normals) {
        // Each side covers its whole face of the box: centred on the face, spanning its two axes.
        const auto [low, high] = sideBounds(cube, normal);
        // On the unit cube a side's centre is half its normal, so low + high, twice the centre,
        // equals the normal itself.
        EXPECT_TRUE(isNear(low + high, normal));
        EXPECT_TRUE(isNear(high - low, Vector3{1 - std::abs(normal.x), 1 - std::abs(normal.y), 1 - std::abs(normal.z)}));
    }
}

TEST(PrimitiveShapesTest, SmallestSphere) {
    Sphere3D sphere;
    // Two stacks and three slices make 3 rows of 4 vertices. The caps take 3 + 4 triangles, and
    // one of the seven has no area.
    ASSERT_EQ(sphere.generate(1, 2, 3), 7u);
    EXPECT_EQ(vertexCount(sphere), 12u);
    size_t degenerate = 0;
    for (size_t t = 0; t < 7; ++t)
        degenerate += length(windingNormal(sphere, t)) < 1e-5f;
    EXPECT_EQ(degenerate, 1u);
    // Row 0 is the top pole, row 2 the bottom one.
    EXPECT_TRUE(isNear(vertexOf(*sphere.positions(), 0), Vector3{0, 1, 0}));
    // Rows hold four vertices, so 0 to 3 lie at the top, 4 to 7 on the equator and 8 to 11 at the
    // bottom.
    EXPECT_TRUE(isNear(vertexOf(*sphere.positions(), 11), Vector3{0, -1, 0}));
    // Two texture sets, each with its tangents.
    ASSERT_NE(sphere.secondUvs(), nullptr);
    EXPECT_EQ(sphere.secondUvs(), sphere.findChannel(MeshAttribute::UVCoord, 1));
    EXPECT_EQ(sphere.countChannels(MeshAttribute::Tangent, nullptr), 2u);
    EXPECT_EQ(sphere.countChannels(MeshAttribute::Bitangent, nullptr), 2u);
    // The second set is the direction's x and z: the equator's first vertex points along +x.
    EXPECT_NEAR(sphere.secondUvs()->values[2 * 4], 1, 1e-6);
    EXPECT_NEAR(sphere.secondUvs()->values[2 * 4 + 1], 0, 1e-6);
}

TEST(PrimitiveShapesTest, DefaultSphereLiesOnItsRadius) {
    Sphere3D sphere;
    ASSERT_TRUE(sphere.build(nullptr));
    ASSERT_EQ(vertexCount(sphere), 5u * 9u);
    // Four stacks of eight slices: the caps take 8 and 9 triangles, and the two stacks between
    // them 8 cells of two triangles each, 49 in all.
    EXPECT_EQ(triangleCount(sphere), 8u + 2u * 8u * 2u + 9u);
    for (size_t v = 0; v < vertexCount(sphere); ++v) {
        EXPECT_NEAR(length(vertexOf(*sphere.positions(), v)), 0.5f, 1e-6) << v;
        // At radius 0.5, doubling a position gives the unit normal.
        EXPECT_TRUE(isNear(vertexOf(*sphere.normals(), v), vertexOf(*sphere.positions(), v) * 2)) << v;
    }
}

TEST(PrimitiveShapesTest, Pyramid) {
    tinyxml2::XMLDocument document;
    Pyramid3D pyramid;
    ASSERT_TRUE(pyramid.build(element(document, R"(<primitive type="pyramid" height="2" basex="x"/>)")));
    EXPECT_EQ(vertexCount(pyramid), 5u);
    // Four sloping sides and two triangles for the base. The apex is vertex 0 at the origin, and
    // the base lies at z = -height.
    EXPECT_EQ(triangleCount(pyramid), 6u);
    EXPECT_TRUE(isNear(vertexOf(*pyramid.positions(), 0), Vector3{0, 0, 0}));
    // The unreadable base size keeps its default.
    EXPECT_TRUE(isNear(vertexOf(*pyramid.positions(), 4), Vector3{-0.25f, -0.25f, -2}));
    EXPECT_EQ(pyramid.countChannels(MeshAttribute::Tangent, nullptr), 1u);
}

TEST(PrimitiveShapesTest, QuadIsAScreenStrip) {
    Quad quad;
    ASSERT_EQ(quad.floatChannels.size(), 1u);
    // Without indices the vertices are drawn in stored order, so their zigzag from corner to
    // corner is what makes the strip cover the screen.
    EXPECT_TRUE(quad.uintChannels.empty());
    EXPECT_EQ(quad.positions()->components, 2u);
    EXPECT_EQ(quad.positions()->values, (std::vector<float>{-1, -1, 1, -1, -1, 1, 1, 1}));
    EXPECT_EQ(quad.normals(), nullptr);
    // The constructor has already filled the quad, so build succeeds and must add no channel.
    EXPECT_TRUE(quad.build(nullptr));
    EXPECT_EQ(quad.floatChannels.size(), 1u);
}

TEST(PrimitiveShapesTest, RefusesTooFewOrTooManySamples) {
    struct Case {
        const char* shape;
        const char* text;
    };
    // Six cube sides of 1000 x 1000 samples already exceed the limit. Read unsigned, -2 is
    // 4294967294; adding one to both sphere counts and multiplying gives 1 in 32 bits, so the
    // limit must be checked without such wrapping.
    const Case cases[] = {
        {"plane", R"(<primitive samplesx="1"/>)"},
        {"cube", R"(<primitive samplesz="0"/>)"},
        {"sphere", R"(<primitive stacks="1"/>)"},
        {"sphere", R"(<primitive slices="2"/>)"},
        // Beyond what a shape may allocate, including counts that wrap when read unsigned.
        {"plane", R"(<primitive samplesx="100000" samplesy="100000"/>)"},
        {"cube", R"(<primitive samplesx="1000" samplesy="1000" samplesz="1000"/>)"},
        {"cube", R"(<primitive samplesx="-2"/>)"},
        {"sphere", R"(<primitive stacks="-2" slices="-2"/>)"},
    };
    for (const Case& c : cases) {
        tinyxml2::XMLDocument document;
        std::unique_ptr<Primitive3D> shape;
        // Comparing the C strings directly would compare pointers, hence the string_view.
        if (std::string_view(c.shape) == "plane")
            shape = std::make_unique<Plane3D>();
        else if (std::string_view(c.shape) == "cube")
            shape = std::make_unique<Cube3D>();
        else
            shape = std::make_unique<Sphere3D>();
        EXPECT_FALSE(shape->build(element(document, c.text))) << c.text;
        // A refusal must come before any vertex is stored. Each case has a new shape, so nothing
        // is left over from another.
        EXPECT_TRUE(shape->positions()->values.empty()) << c.text;
    }
}

} // namespace
} // namespace tq
