#pragma once

#include "engine/core/linked_transform.h"
#include "engine/core/resource.h"
#include "engine/render/mesh_surface_node.h"

namespace tq {

// The box tree over a mesh that culling walks to draw only what a view reaches: a resource with
// the tag "SRFM", read from and written to binary files only. The surface itself is the root
// node; its boxes lie in the surface's frame, which the linked transform (the transform of the
// entity that shows it) places in the world.
//
// Body (little-endian), one node record, recursively, depth first: half lengths (3 float32),
// box centre relative to the parent's box, absolute for the root (3 float32), section count
// (uint64), the sections (four 32-bit words each), child count (uint64, at most 8), the child
// records.
class MeshSurface : public MeshSurfaceNode, public LinkedTransform, public Resource {
    TQ_RESOURCE_CLASS_TAG(MeshSurface, "SRFM")

public:
    // How deep the tree may nest below the root; deeper files are refused, so that reading and
    // walking a hostile file cannot exhaust the stack. Real trees stay far shallower.
    static constexpr size_t kMaxDepth = 64;

    MeshSurface() = default;

    // Empties the root's sections and deletes all its children; the root box stays.
    void clear() override;
    // Loaded when the whole tree was read. Refused when the file ends early, a node declares more
    // than eight children or more sections than the file holds, or the tree nests beyond
    // kMaxDepth; the nodes read before stay in the tree.
    ResourceState readStream(std::istream& in, ResourceManager* manager) override;
    // 1 when the stream is still good after writing, else 2.
    SaveStatus writeStream(std::ostream& out, ResourceManager* manager) override;
};

} // namespace tq
