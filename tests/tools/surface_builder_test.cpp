/*
 * Checks that buildSurface() sorts a mesh's triangles into a tree of boxes without losing,
 * changing or doubling one, and that it refuses meshes it cannot use. The main test copies the
 * triangles, builds, then walks the tree with collectLeaves() and compares the leaves, the mesh's
 * sections and its indices with each other and with the copy. The other two tests cover triangles
 * that no split can part and bad input.
 */
#include "tools/surface_builder.h"

#include "engine/render/mesh_culling_record.h"
#include "engine/render/primitive_shapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace tq {
namespace {

// The leaves of the tree in order, each box brought up to date.
void collectLeaves(MeshSurfaceNode& node, std::vector<MeshSurfaceNode*>& leaves, size_t depth, size_t& deepest) {
    node.bounds.update();
    deepest = std::max(deepest, depth);
    EXPECT_LE(node.children.size(), MeshSurfaceNode::kMaxChildren);
    if (node.children.empty())
        leaves.push_back(&node);
    else
        EXPECT_TRUE(node.sections.empty());
    // Children are visited in order and depth first, so the leaves come out in the order in which
    // the mesh is expected to list their sections.
    for (const auto& child : node.children)
        collectLeaves(*child, leaves, depth + 1, deepest);
}

using Triangle = std::array<uint32_t, 3>;

// A multiset ignores the order of the triangles, which the build may change, but still counts
// duplicates and keeps the order of the three corners, so a flipped or doubled triangle shows. The
// count must be a multiple of 3.
std::multiset<Triangle> trianglesOf(const std::vector<uint32_t>& indices, uint32_t start, uint32_t count) {
    std::multiset<Triangle> triangles;
    for (uint32_t k = start; k < start + count; k += 3)
        triangles.insert({indices[k], indices[k + 1], indices[k + 2]});
    return triangles;
}

TEST(SurfaceBuilderTest, EveryTriangleLandsInOneLeafThatBoundsIt) {
    Plane3D plane;
    // A grid of 9 by 9 points has 8 by 8 cells of two triangles each: 128 triangles, or 384
    // indices.
    ASSERT_EQ(plane.appendGrid({-4, 0, -4}, 8, 8, 9, 9, 1), 128u);
    // The first half of the triangles draw with slot 3, the rest with slot 1.
    plane.addSection(0, 0, 192, 3);
    plane.addSection(1, 192, 192, 1);
    // Both copies are taken before the build, which may reorder the indices in place.
    const std::multiset<Triangle> before = trianglesOf(plane.faces()->values, 0, 384);
    const std::multiset<Triangle> firstHalf = trianglesOf(plane.faces()->values, 0, 192);
    MeshSurface surface;
    std::string error;
    ASSERT_TRUE(buildSurface(plane, surface, 8, error)) << error;

    const std::vector<uint32_t>& indices = plane.faceIndexChannel()->values;
    EXPECT_EQ(trianglesOf(indices, 0, 384), before);
    std::vector<MeshSurfaceNode*> leaves;
    size_t deepest = 0;
    collectLeaves(surface, leaves, 0, deepest);
    // The root has depth 0, so a depth of 2 shows that a child was itself split.
    EXPECT_GE(deepest, 2u);
    std::vector<MeshSection> leafSections;
    const std::vector<float>& positions = plane.positionChannel()->values;
    for (MeshSurfaceNode* leaf : leaves) {
        uint32_t triangles = 0;
        for (const MeshSection& section : leaf->sections) {
            leafSections.push_back(section);
            triangles += section.count / 3;
            for (uint32_t k = section.start; k < section.start + section.count; ++k) {
                // Positions are packed three floats to a vertex, so vertex 5 starts at float 15.
                const float* p = &positions[indices[k] * 3];
                for (int axis = 0; axis < 3; ++axis) {
                    EXPECT_GE(p[axis], (&leaf->bounds.minimum().x)[axis] - 1e-5f);
                    EXPECT_LE(p[axis], (&leaf->bounds.maximum().x)[axis] + 1e-5f);
                }
            }
        }
        // The limit given to buildSurface() holds for the leaf as a whole, across all its
        // sections.
        EXPECT_LE(triangles, 8u);
    }
    // The mesh's sections are the leaves', in tree order, covering the indices once.
    EXPECT_EQ(plane.sections, leafSections);
    uint32_t next = 0;
    for (size_t i = 0; i < leafSections.size(); ++i) {
        EXPECT_EQ(leafSections[i].label, i);
        EXPECT_EQ(leafSections[i].start, next);
        next += leafSections[i].count;
    }
    // The starts checked above rule out gaps and overlaps; the total rules out triangles left over
    // at the end.
    EXPECT_EQ(next, 384u);

    // Each triangle keeps its slot: merged by key, slot 3 draws the first half's triangles.
    MeshCullingRecord record;
    record.nodes.assign(leaves.begin(), leaves.end());
    mergeMeshDrawGroups(record);
    ASSERT_EQ(record.groupCount, 2u);
    std::multiset<Triangle> slot3;
    for (size_t i = 0; i < record.groups.size(); ++i) {
        if (record.groups[i].key != 3)
            continue;
        for (size_t d = 0; d < record.groups[i].byteOffsets.size(); ++d) {
            // Draws are given as byte offsets into 4-byte indices: offset 768 is index 192.
            const auto first = static_cast<uint32_t>(record.groups[i].byteOffsets[d] / 4);
            const std::multiset<Triangle> some = trianglesOf(indices, first, record.groups[i].indexCounts[d]);
            slot3.insert(some.begin(), some.end());
        }
    }
    EXPECT_EQ(slot3, firstHalf);
}

TEST(SurfaceBuilderTest, TrianglesThatCannotBeSeparatedMakeOneLeaf) {
    MeshData mesh;
    mesh.addChannel(MeshAttribute::Position, 0, 3)->values = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // A hundred copies of one triangle.
    MeshUintChannel& faces = mesh.uintChannels.emplace_back(MeshUintChannel{MeshAttribute::FaceIndex, 3, {}});
    for (int i = 0; i < 100; ++i)
        faces.values.insert(faces.values.end(), {0, 1, 2});
    MeshSurface surface;
    std::string error;
    ASSERT_TRUE(buildSurface(mesh, surface, 4, error)) << error;
    // Copies of one triangle share one place, so no split can part them. The leaf may then exceed
    // the limit of 4, and holds all 100 triangles, or 300 indices.
    EXPECT_TRUE(surface.children.empty());
    EXPECT_EQ(surface.sections, (std::vector<MeshSection>{{0, 0, 300, 0}}));
}

TEST(SurfaceBuilderTest, RefusesMeshesWithoutTriangles) {
    // No face indices.
    {
        Quad quad;
        MeshSurface surface;
        std::string error;
        EXPECT_FALSE(buildSurface(quad, surface, 8, error));
        EXPECT_NE(error.find("no triangles"), std::string::npos) << error;
    }
    // An index past the vertices; the mesh is left as it was.
    {
        Plane3D plane;
        ASSERT_TRUE(plane.build(nullptr));
        // Position 4 belongs to the second triangle, so the check has to look past the first one.
        plane.faces()->values[4] = 99;
        const std::vector<uint32_t> before = plane.faces()->values;
        MeshSurface surface;
        std::string error;
        EXPECT_FALSE(buildSurface(plane, surface, 8, error));
        EXPECT_EQ(error, "face index 99 names no vertex");
        EXPECT_EQ(plane.faces()->values, before);
        EXPECT_TRUE(plane.sections.empty());
    }
}

} // namespace
} // namespace tq
