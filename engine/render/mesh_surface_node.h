#pragma once

#include "engine/physics/aligned_box.h"
#include "engine/render/mesh_section.h"

#include <memory>
#include <vector>

namespace tq {

// A node of a mesh surface: an aligned box in the surface's own frame, placed relative to its
// parent node's box, the index ranges of the triangles that lie in it (culling reads their first
// index, count and key) and at most kMaxChildren children, which it owns.
class MeshSurfaceNode {
public:
    static constexpr size_t kMaxChildren = 8;

    std::vector<MeshSection> sections;
    AlignedBox bounds;
    std::vector<std::unique_ptr<MeshSurfaceNode>> children;

    MeshSurfaceNode() = default;
    MeshSurfaceNode(const MeshSurfaceNode&) = delete;
    MeshSurfaceNode& operator=(const MeshSurfaceNode&) = delete;
};

} // namespace tq
