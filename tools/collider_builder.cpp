/*
 * Copies a surface's box tree node by node into the collider, adding to each node the triangles
 * that its sections index in the mesh. The new boxes are placed relative to their own parents, and
 * update runs once, after the whole tree is in place.
 */
#include "tools/collider_builder.h"

namespace tq {
namespace {

Vector3 vertexAt(const MeshChannel& positions, uint32_t index) {
    const float* p = &positions.values[size_t{index} * positions.components];
    return {p[0], p[1], p[2]};
}

// The node's box, placed as the surface node's (relative to its parent's box), and its triangles.
void copyNode(MeshData& mesh, MeshSurfaceNode& from, MeshColliderNode& to, Transform* parentBox) {
    to.bounds.setHalfLengths(from.bounds.givenHalfLengths);
    to.bounds.attachAt(parentBox, from.bounds.transform().position);
    const MeshChannel& positions = *mesh.positionChannel();
    const std::vector<uint32_t>& faces = mesh.faceIndexChannel()->values;
    for (const MeshSection& section : from.sections) {
        // Indices left over after the last whole triple make no triangle: start 6, count 7 reads
        // triples at 6 and 9 and ignores index 12.
        for (uint32_t k = section.start; k + 3 <= section.start + section.count; k += 3) {
            MeshTriangle& triangle = to.triangles.emplace_back();
            for (int v = 0; v < 3; ++v)
                triangle.vertices[v] = vertexAt(positions, faces[k + v]);
            triangle.computePlane();
        }
    }
    for (auto& child : from.children) {
        to.children.push_back(std::make_unique<MeshColliderNode>());
        copyNode(mesh, *child, *to.children.back(), &to.bounds.transform());
    }
}

} // namespace

void buildCollider(MeshData& mesh, MeshSurfaceNode& surface, MeshCollider& collider) {
    collider.clear();
    copyNode(mesh, surface, collider, nullptr);
    collider.update();
}

} // namespace tq
