#pragma once

#include "engine/render/mesh_surface_node.h"

#include <cstdint>
#include <vector>

namespace tq {

class EntityInterface;

// The sections of one key gathered for a single multi-draw call with 32-bit indices: parallel
// arrays of byte offsets into the index buffer (first index x 4) and index counts.
struct MeshDrawGroup {
    int32_t key = 0;
    std::vector<uint64_t> byteOffsets;
    std::vector<int32_t> indexCounts;
};

// What culling leaves for one surface entity: the surface nodes a view reaches and their
// sections merged into draw groups. Only the first groupCount groups are valid; the others are
// spare storage kept from frame to frame, as are the vectors of every group.
struct MeshCullingRecord {
    static constexpr size_t kInitialGroups = 5;

    std::vector<MeshDrawGroup> groups = std::vector<MeshDrawGroup>(kInitialGroups);
    uint64_t groupCount = 0;
    std::vector<const MeshSurfaceNode*> nodes;
    // The surface entity whose nodes these are; not owned, null after a reset.
    EntityInterface* entity = nullptr;
};

// Rebuilds the record's groups from its nodes: one group per section key, in the order the keys
// are first met, each holding its sections' draws in node order, then section order. Reuses the
// groups' storage; the group vector doubles when the used groups reach its size.
void mergeMeshDrawGroups(MeshCullingRecord& record);

} // namespace tq
