#pragma once

#include "engine/physics/aligned_box.h"

#include <memory>
#include <vector>

namespace tq {

// A triangle of a mesh collider with its plane: unit normal and n . p + distance = 0.
struct MeshTriangle {
    Vector3 vertices[3]{};
    Vector3 normal{};
    float distance = 0;

    // Derives the plane from the vertices.
    void computePlane();
};

// A node of a mesh collider's tree: an aligned box placed relative to its parent node's box,
// the triangles it holds (usually only leaves hold any) and its children, which it owns.
class MeshColliderNode {
public:
    std::vector<MeshTriangle> triangles;
    AlignedBox bounds;
    std::vector<std::unique_ptr<MeshColliderNode>> children;

    MeshColliderNode() = default;
    MeshColliderNode(const MeshColliderNode&) = delete;
    MeshColliderNode& operator=(const MeshColliderNode&) = delete;

    // This node's box, then each child's subtree in order.
    void updateBoxes();
};

} // namespace tq
