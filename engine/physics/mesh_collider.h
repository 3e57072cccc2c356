#pragma once

#include "engine/core/resource.h"
#include "engine/physics/collider.h"
#include "engine/physics/mesh_collider_node.h"

namespace tq {

// An exact collision surface: a tree of aligned boxes whose nodes hold triangles, read from a
// binary file tagged "SCVP". The tree lies in the collider's own space: the root box has no
// parent, so the boxes keep their file positions when the collider moves, and whoever tests a
// shape against the tree maps it into this space through the collider's world transform.
//
// Body of the file (little-endian, after the tag and a zero byte), one node record, recursive:
//   half lengths (3 float32), position relative to the parent's box (3 float32; absolute for
//   the root), triangle count n (uint64), n triangles of three vertices (9 float32 each), child
//   count m (uint64), m child node records.
// A file whose counts reach past its bytes, or whose tree nests deeper than kMaxDepth, is
// refused whole: nothing of it is kept.
class MeshCollider : public Collider, public MeshColliderNode, public Resource {
    TQ_RESOURCE_CLASS_TAG(MeshCollider, "SCVP")

public:
    static constexpr size_t kMaxDepth = 256;

    MeshCollider() : Collider(kMeshKind) {}

    uint32_t kind() const override { return kMeshKind; }
    // Neither as a collider nor as a resource can it be copied: both bases' clone answer null.
    // The world transform, then every node's box, depth first.
    void update() override;
    // The root box's, in the collider's own space.
    Sphere& boundingSphere() override { return bounds.boundingSphere(); }

    // Empties the root's triangles and deletes every child node; the root box stays.
    void clear() override;
    ResourceState readStream(std::istream& in, ResourceManager* manager) override;
    // The body only; 1 when the stream is still good afterwards, else 2.
    SaveStatus writeStream(std::ostream& out, ResourceManager* manager) override;
};

} // namespace tq
