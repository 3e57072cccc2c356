/*
 * Sorts a mesh's triangles into a tree of bounding boxes and rewrites the face indices in leaf
 * order. sourceTriangles first copies what is needed from the mesh and checks every triangle's
 * vertex indices, so a bad mesh is rejected before anything is changed. SurfaceBuilder then
 * recurses from the root, its leaves appending to one shared index list and one section list.
 * buildSurface moves both lists into the mesh once the tree is complete.
 */
#include "tools/surface_builder.h"

#include <algorithm>
#include <array>
#include <limits>

namespace tq {
namespace {

// The root has depth 0, so a node at depth 15 becomes a leaf however many triangles it holds.
constexpr size_t kBuildDepth = 16;

struct SourceTriangle {
    std::array<uint32_t, 3> vertices;
    uint32_t material;
    Vector3 low;
    Vector3 high;
    Vector3 centroid;
};

Vector3 lower(const Vector3& a, const Vector3& b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
Vector3 higher(const Vector3& a, const Vector3& b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }

// A section counts only if it holds all three indices. With start 6 and count 6, it holds the
// triangles at 6 and 9 but not the one at 12. The 64-bit sum keeps start plus count from wrapping.
uint32_t materialOf(const std::vector<MeshSection>& sections, uint64_t firstIndex) {
    for (const MeshSection& section : sections)
        if (section.start <= firstIndex && firstIndex + 3 <= uint64_t{section.start} + section.count)
            return section.material;
    return 0;
}

class SurfaceBuilder {
public:
    // The triangles are kept by reference and must outlive the builder. A leaf size of 0 is
    // treated as 1.
    SurfaceBuilder(const std::vector<SourceTriangle>& triangles, uint32_t leafTriangles)
        : triangles_(triangles), leafTriangles_(std::max(leafTriangles, 1u)) {}

    // Places the node's box around the triangles, then splits them or makes the node a leaf.
    void buildNode(MeshSurfaceNode& node, const std::vector<uint32_t>& members, MeshSurfaceNode* parent,
                   const Vector3& parentCentre, size_t depth) {
        // The box starts inside out, so the first triangle sets both corners. members is never
        // empty: the root has at least one triangle and empty octants are skipped.
        constexpr float big = std::numeric_limits<float>::max();
        Vector3 low{big, big, big};
        Vector3 high{-big, -big, -big};
        for (const uint32_t t : members) {
            low = lower(low, triangles_[t].low);
            high = higher(high, triangles_[t].high);
        }
        const Vector3 centre = (low + high) * 0.5f;
        node.bounds.setHalfLengths((high - low) * 0.5f);
        // Centres are computed in mesh coordinates and made relative only here: under a parent at
        // x = 4, a child centred at x = 6 is attached at 2.
        node.bounds.attachAt(parent ? &parent->bounds.transform() : nullptr, parent ? centre - parentCentre : centre);

        std::array<std::vector<uint32_t>, 8> octants;
        for (const uint32_t t : members) {
            const Vector3& c = triangles_[t].centroid;
            // The x side adds 4, y adds 2 and z adds 1; a centroid exactly on the centre goes to
            // the low side. Around a centre of 0, the centroid (1, -2, 3) falls in octant 5.
            octants[(c.x > centre.x ? 4 : 0) | (c.y > centre.y ? 2 : 0) | (c.z > centre.z ? 1 : 0)].push_back(t);
        }
        // If one octant takes every triangle, the child would have the same box and centre, and
        // would split no better.
        const bool separates = std::none_of(octants.begin(), octants.end(),
                                            [&](const auto& octant) { return octant.size() == members.size(); });
        if (members.size() <= leafTriangles_ || depth + 1 >= kBuildDepth || !separates) {
            emitLeaf(node, members);
            return;
        }
        for (const std::vector<uint32_t>& octant : octants) {
            if (octant.empty())
                continue;
            node.children.push_back(std::make_unique<MeshSurfaceNode>());
            buildNode(*node.children.back(), octant, &node, centre, depth + 1);
        }
    }

    std::vector<uint32_t> indices;
    std::vector<MeshSection> sections;

private:
    void emitLeaf(MeshSurfaceNode& node, const std::vector<uint32_t>& members) {
        std::vector<uint32_t> materials;
        for (const uint32_t t : members)
            if (std::find(materials.begin(), materials.end(), triangles_[t].material) == materials.end())
                materials.push_back(triangles_[t].material);
        // Each material gets its own pass over the members, so triangles with materials 2, 0, 2
        // become a section of 6 indices for 2, then one of 3 for 0.
        for (const uint32_t material : materials) {
            const auto start = static_cast<uint32_t>(indices.size());
            for (const uint32_t t : members)
                if (triangles_[t].material == material)
                    indices.insert(indices.end(), triangles_[t].vertices.begin(), triangles_[t].vertices.end());
            // The label and start count across the whole tree, not within the leaf, so the node's
            // copy matches the mesh's list.
            const MeshSection section{static_cast<uint32_t>(sections.size()), start,
                                      static_cast<uint32_t>(indices.size()) - start, material};
            node.sections.push_back(section);
            sections.push_back(section);
        }
    }

    const std::vector<SourceTriangle>& triangles_;
    uint32_t leafTriangles_;
};

bool sourceTriangles(MeshData& mesh, std::vector<SourceTriangle>& triangles, std::string& error) {
    const MeshChannel* positions = mesh.positionChannel();
    const MeshUintChannel* faces = mesh.faceIndexChannel();
    if (!positions || positions->components < 3 || !faces || faces->components != 3 || faces->values.size() < 3) {
        error = "the mesh has no triangles over x, y, z positions to build a surface from";
        return false;
    }
    const uint64_t vertexCount = positions->values.size() / positions->components;
    for (size_t k = 0; k + 3 <= faces->values.size(); k += 3) {
        SourceTriangle& triangle = triangles.emplace_back();
        triangle.material = materialOf(mesh.sections, k);
        Vector3 corners[3];
        for (size_t i = 0; i < 3; ++i) {
            triangle.vertices[i] = faces->values[k + i];
            // This must come before the positions are read, as the index is used to address them.
            if (triangle.vertices[i] >= vertexCount) {
                error = "face index " + std::to_string(triangle.vertices[i]) + " names no vertex";
                return false;
            }
            const float* p = &positions->values[size_t{triangle.vertices[i]} * positions->components];
            corners[i] = {p[0], p[1], p[2]};
        }
        triangle.low = lower(lower(corners[0], corners[1]), corners[2]);
        triangle.high = higher(higher(corners[0], corners[1]), corners[2]);
        triangle.centroid = (corners[0] + corners[1] + corners[2]) * (1.0f / 3);
    }
    return true;
}

} // namespace

bool buildSurface(MeshData& mesh, MeshSurface& surface, uint32_t leafTriangles, std::string& error) {
    std::vector<SourceTriangle> triangles;
    if (!sourceTriangles(mesh, triangles, error))
        return false;
    std::vector<uint32_t> all(triangles.size());
    for (uint32_t t = 0; t < all.size(); ++t)
        all[t] = t;
    SurfaceBuilder builder(triangles, leafTriangles);
    // The old surface is cleared only after the mesh has passed its checks.
    surface.clear();
    builder.buildNode(surface, all, nullptr, {}, 0);
    mesh.faceIndexChannel()->values = std::move(builder.indices);
    mesh.sections = std::move(builder.sections);
    return true;
}

} // namespace tq
