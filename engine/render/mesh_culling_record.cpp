/*
 * Sorts the sections of a record's nodes into draw groups, finding each group by a linear search
 * over the keys met so far. Groups and their vectors are recycled from one merge to the next.
 */
#include "engine/render/mesh_culling_record.h"

#include <algorithm>

namespace tq {
namespace {

MeshDrawGroup& groupFor(MeshCullingRecord& record, int32_t key) {
    for (uint64_t i = 0; i < record.groupCount; ++i)
        if (record.groups[i].key == key)
            return record.groups[i];
    ++record.groupCount;
    // Grows before it is full, so a record always holds a spare group.
    if (record.groupCount >= record.groups.size())
        record.groups.resize(std::max(record.groups.size() * 2, MeshCullingRecord::kInitialGroups));
    // Looked up after the resize, which may move the groups; for the same reason the returned
    // reference holds only until the next call.
    MeshDrawGroup& group = record.groups[record.groupCount - 1];
    group.key = key;
    group.byteOffsets.clear();
    group.indexCounts.clear();
    return group;
}

} // namespace

void mergeMeshDrawGroups(MeshCullingRecord& record) {
    record.groupCount = 0;
    for (const MeshSurfaceNode* node : record.nodes) {
        for (const MeshSection& section : node->sections) {
            MeshDrawGroup& group = groupFor(record, section.key());
            group.byteOffsets.push_back(uint64_t{section.start} * 4);
            group.indexCounts.push_back(static_cast<int32_t>(section.count));
        }
    }
}

} // namespace tq
