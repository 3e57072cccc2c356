/*
 * Derives a triangle's plane from its corners and refreshes the boxes down a subtree.
 */
#include "engine/physics/mesh_collider_node.h"

#include "engine/core/geometry.h"

namespace tq {

void MeshTriangle::computePlane() {
    normal = triangleNormal(vertices[0], vertices[1], vertices[2]);
    distance = -dot(normal, vertices[0]);
}

void MeshColliderNode::updateBoxes() {
    // Children are placed relative to this box, so it goes first.
    bounds.update();
    for (const auto& child : children)
        child->updateBoxes();
}

} // namespace tq
