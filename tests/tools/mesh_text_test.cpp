/*
 * Tests the reader that turns a line-based text into MeshData: vertices, triangles, material slots
 * and joints. Each test passes its text through read, then looks at the channels and sections that
 * were built, or at the error. A material or joint line sets a state that holds for the lines
 * after it, so the order of lines in the sample texts matters.
 */
#include "tools/mesh_text.h"

#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tq {
namespace {

bool read(const std::string& text, MeshData& mesh, std::string& error) {
    std::istringstream in(text);
    return readMeshText(in, mesh, error);
}

TEST(MeshTextTest, ReadsVerticesTrianglesAndMaterials) {
    MeshData mesh;
    std::string error;
    ASSERT_TRUE(read("# a square of two materials, then a third triangle of the first\n"
                     "v 0 0 0  0 0\n"
                     "v 1 0 0  1 0\n"
                     "v 0 1 0  0 1\n"
                     "v 1 1 0  1 1\n"
                     "material 5\n"
                     "f 0 1 2\n"
                     "material 2\n"
                     "f 2 1 3   # the far corner\n"
                     "material 5\n"
                     "f 0 1 3\n",
                     mesh, error))
        << error;
    EXPECT_EQ(mesh.positionChannel()->values.size(), 12u);
    EXPECT_EQ(mesh.findChannel(MeshAttribute::UVCoord, 0)->values, (std::vector<float>{0, 0, 1, 0, 0, 1, 1, 1}));
    // Triangles of one slot lie together, slots in the order first used.
    EXPECT_EQ(mesh.faceIndexChannel()->values, (std::vector<uint32_t>{0, 1, 2, 0, 1, 3, 2, 1, 3}));
    // Each section holds its number, first index, index count and slot: slot 5 has six indices
    // from 0, slot 2 three from 6.
    EXPECT_EQ(mesh.sections, (std::vector<MeshSection>{{0, 0, 6, 5}, {1, 6, 3, 2}}));
    ASSERT_NE(mesh.normalChannel(), nullptr);
    // The text gives no normals, so they come from the triangles: edges along x and then y give
    // +z.
    EXPECT_TRUE(test::isNear(Vector3{mesh.normalChannel()->values[0], mesh.normalChannel()->values[1],
                                     mesh.normalChannel()->values[2]},
                             Vector3{0, 0, 1}));
    EXPECT_EQ(mesh.countChannels(MeshAttribute::Tangent, nullptr), 1u);

    // Without texture coordinates there are no tangents.
    MeshData plain;
    ASSERT_TRUE(read("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", plain, error)) << error;
    // The two are positions and normals. Without a material line the triangles go to slot 0.
    EXPECT_EQ(plain.floatChannels.size(), 2u);
    EXPECT_EQ(plain.sections, (std::vector<MeshSection>{{0, 0, 3, 0}}));
}

TEST(MeshTextTest, NamedJointsSkinTheVerticesThatFollow) {
    MeshData mesh;
    std::string error;
    // The first vertex comes before any joint line and gets joint 0, the next two get 2, and the
    // last gets 0 again.
    ASSERT_TRUE(read("v 0 0 0\njoint 2\nv 1 0 0\nv 0 1 0\njoint 0\nv 1 1 0\nf 0 1 2\nf 2 1 3\n", mesh, error))
        << error;
    ASSERT_EQ(mesh.countChannels(MeshAttribute::JointIndex, nullptr), 1u);
    EXPECT_EQ(mesh.uintChannels.front().attribute, MeshAttribute::JointIndex);
    EXPECT_EQ(mesh.uintChannels.front().components, 1u);
    EXPECT_EQ(mesh.uintChannels.front().values, (std::vector<uint32_t>{0, 2, 2, 0}));

    // A mesh that names no joint is not skinned.
    MeshData plain;
    ASSERT_TRUE(read("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", plain, error)) << error;
    EXPECT_EQ(plain.countChannels(MeshAttribute::JointIndex, nullptr), 0u);
}

TEST(MeshTextTest, NamesTheLineOfEachMistake) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Vertices count from 0 and must come before the triangles that use them, so with one vertex
    // given, 1 is already unknown. The missing triangle has no line number, as it is known only at
    // the end of the text.
    const Case cases[] = {
        {"v 0 0\n", "line 1: a vertex is three numbers, or five with its texture coordinates"},
        {"v 0 0 nan\n", "line 1: a vertex is three numbers"},
        {"v 0 0 0 1 1\nv 1 0 0\n", "line 2: either every vertex has texture coordinates or none has"},
        {"v 0 0 0\nf 0 0 1\n", "line 2: no vertex 1 has been given"},
        {"v 0 0 0\nf 0 0 -1\n", "line 2: no vertex -1 has been given"},
        {"v 0 0 0\nf 0 0\n", "line 2: a triangle is three vertex numbers"},
        {"\n\nmaterial x\n", "line 3: a material slot is a whole number from 0"},
        {"v 0 0 0\njoint -1\n", "line 2: a joint is a whole number from 0"},
        {"joint 1 2\n", "line 1: a joint is a whole number from 0"},
        {"vertex 0 0 0\n", "line 1: expected v"},
        {"v 0 0 0\n# nothing else\n", "the mesh has no triangle"},
    };
    for (const Case& c : cases) {
        MeshData mesh;
        std::string error;
        EXPECT_FALSE(read(c.text, mesh, error)) << c.text;
        // Searching backwards from position 0 can match only at the start, so the expected text
        // may be just the beginning of the message.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave " << error;
    }
}

} // namespace
} // namespace tq
