#pragma once

#include "engine/render/mesh_culling_record.h"

#include <cstdint>
#include <vector>

namespace tq {

class EntityInterface;
class Light;

using EntityList = std::vector<EntityInterface*>;
using LightList = std::vector<Light*>;

// The kinds of slots of a result, as a set of bits.
using CullingLists = uint32_t;
namespace CullingList {
inline constexpr CullingLists kPartitions = 1;
inline constexpr CullingLists kMeshes = 2;
inline constexpr CullingLists kLights = 4;
inline constexpr CullingLists kAll = kPartitions | kMeshes | kLights;
} // namespace CullingList

// What the culling rules found for one view: per visibility group the entities, per light group
// the lights and per surface entity the surface nodes with their draw groups, each kind twice,
// as an inside set (what the shape reaches) and an outside set (what it misses). The set
// argument selects the inside set when true.
//
// Slots are reserved on the game thread while no pass runs; during a pass each rule writes only
// the slot it reserved, so rules of one result run at once without a lock. Access does not
// check the index: callers stay below the counts. Lists and records keep their storage when
// emptied, so a steady frame appends into existing storage.
class CullingResultInterface {
public:
    virtual ~CullingResultInterface() = default;

    virtual MeshCullingRecord& meshRecord(uint64_t index, bool inside) = 0;
    virtual EntityList& partitionList(uint64_t index, bool inside) = 0;
    virtual LightList& lightList(uint64_t index, bool inside) = 0;
    // Grows the set's storage of the kind to index + count elements when shorter and raises the
    // count of slots in use to that when lower.
    virtual void reserveMeshes(uint64_t index, uint64_t count, bool inside) = 0;
    virtual void reservePartitions(uint64_t index, uint64_t count, bool inside) = 0;
    virtual void reserveLights(uint64_t index, uint64_t count, bool inside) = 0;
    // Slots in use; slots at or above the count are not part of the result.
    virtual uint64_t meshCount(bool inside) const = 0;
    virtual uint64_t partitionCount(bool inside) const = 0;
    virtual uint64_t lightCount(bool inside) const = 0;
    // For each chosen kind, in both sets: empties lists and records, keeping their storage, and
    // sets the counts to 0.
    virtual void reset(CullingLists lists) = 0;
    // For each chosen kind, in both sets: frees the storage and sets the counts to 0.
    virtual void clear(CullingLists lists) = 0;
};

// The culling result of the engine: one vector per kind and set.
class MapCullingResult : public CullingResultInterface {
public:
    MapCullingResult() = default;
    MapCullingResult(MapCullingResult&&) = default;
    MapCullingResult& operator=(MapCullingResult&&) = default;

    MeshCullingRecord& meshRecord(uint64_t index, bool inside) override { return set(inside).meshes[index]; }
    EntityList& partitionList(uint64_t index, bool inside) override { return set(inside).partitions[index]; }
    LightList& lightList(uint64_t index, bool inside) override { return set(inside).lights[index]; }
    void reserveMeshes(uint64_t index, uint64_t count, bool inside) override;
    void reservePartitions(uint64_t index, uint64_t count, bool inside) override;
    void reserveLights(uint64_t index, uint64_t count, bool inside) override;
    uint64_t meshCount(bool inside) const override { return set(inside).meshCount; }
    uint64_t partitionCount(bool inside) const override { return set(inside).partitionCount; }
    uint64_t lightCount(bool inside) const override { return set(inside).lightCount; }
    void reset(CullingLists lists) override;
    void clear(CullingLists lists) override;

private:
    struct Set {
        std::vector<MeshCullingRecord> meshes;
        std::vector<EntityList> partitions;
        std::vector<LightList> lights;
        uint64_t meshCount = 0;
        uint64_t partitionCount = 0;
        uint64_t lightCount = 0;
    };

    Set& set(bool inside) { return inside ? inside_ : outside_; }
    const Set& set(bool inside) const { return inside ? inside_ : outside_; }
    static void resetSet(Set& s, CullingLists lists);
    static void clearSet(Set& s, CullingLists lists);

    Set inside_;
    Set outside_;
};

} // namespace tq
