/*
 * Holds the storage side of culling: one vector of slots per kind, for an inside and an outside
 * set. Slots are reserved by index first and filled later through the references the accessors
 * return. A reservation can move a vector's elements, so a reference taken before it must not be
 * used after it.
 */
#include "engine/scene/culling_result.h"

namespace tq {
namespace {

// After index 3 with count 2, size and used are at least 5, and slots 0 to 2 count as used too; a
// later index 1 with count 1 changes nothing.
template <class T>
void reserveSlots(std::vector<T>& storage, uint64_t& used, uint64_t index, uint64_t count) {
    const uint64_t end = index + count;
    if (storage.size() < end)
        storage.resize(end);
    if (used < end)
        used = end;
}

} // namespace

void MapCullingResult::reserveMeshes(uint64_t index, uint64_t count, bool inside) {
    Set& s = set(inside);
    reserveSlots(s.meshes, s.meshCount, index, count);
}

void MapCullingResult::reservePartitions(uint64_t index, uint64_t count, bool inside) {
    Set& s = set(inside);
    reserveSlots(s.partitions, s.partitionCount, index, count);
}

void MapCullingResult::reserveLights(uint64_t index, uint64_t count, bool inside) {
    Set& s = set(inside);
    reserveSlots(s.lights, s.lightCount, index, count);
}

void MapCullingResult::reset(CullingLists lists) {
    resetSet(inside_, lists);
    resetSet(outside_, lists);
}

void MapCullingResult::clear(CullingLists lists) {
    clearSet(inside_, lists);
    clearSet(outside_, lists);
}

void MapCullingResult::resetSet(Set& s, CullingLists lists) {
    if (lists & CullingList::kPartitions) {
        // Walks the whole storage, not just the slots in use, so a slot reserved again later
        // starts empty.
        for (EntityList& list : s.partitions)
            list.clear();
        s.partitionCount = 0;
    }
    if (lists & CullingList::kMeshes) {
        for (MeshCullingRecord& record : s.meshes) {
            record.nodes.clear();
            record.entity = nullptr;
            record.groupCount = 0;
        }
        s.meshCount = 0;
    }
    if (lists & CullingList::kLights) {
        for (LightList& list : s.lights)
            list.clear();
        s.lightCount = 0;
    }
}

void MapCullingResult::clearSet(Set& s, CullingLists lists) {
    if (lists & CullingList::kPartitions) {
        // Unlike a reset this drops the slots themselves, so an index is invalid until it is
        // reserved again.
        s.partitions = {};
        s.partitionCount = 0;
    }
    if (lists & CullingList::kMeshes) {
        s.meshes = {};
        s.meshCount = 0;
    }
    if (lists & CullingList::kLights) {
        s.lights = {};
        s.lightCount = 0;
    }
}

} // namespace tq
