#pragma once

#include "engine/physics/collider.h"
#include "engine/render/mesh_surface.h"
#include "engine/render/render_flags.h"
#include "engine/scene/culling_result.h"
#include "engine/scene/entity_interface.h"
#include "engine/scene/light.h"
#include "engine/scene/partition_culling.h"
#include "engine/scene/space_partition.h"

#include <cstdint>
#include <algorithm>
#include <vector>

namespace tq {

// What the game thread has brought up to date in one pass, so that a source culled by several
// rules is refreshed once. The list keeps its storage from pass to pass.
class CullingRefreshed {
public:
    // True the first time the source is named since the last clear.
    bool first(const void* source) {
        if (std::find(sources_.begin(), sources_.end(), source) != sources_.end())
            return false;
        sources_.push_back(source);
        return true;
    }
    void clear() { sources_.clear(); }

private:
    std::vector<const void*> sources_;
};

// Where a rule culls into: the shape it tests, the mode, the one slot of the result it reserves,
// the key of the job that made it and the render-flag mask.
struct CullingRuleDesc {
    Collider* shape = nullptr;
    CullingMode mode = kCullInside;
    CullingResultInterface* result = nullptr;
    uint64_t index = 0;
    uint64_t key = 0;
    RenderFlags mask = 0;
};

// One culling shape against one source, writing what passes into the one slot of a result that
// it reserved when it was made (in the inside set for a mode of 0 or more, in the outside set
// for 0 or less). Rules of a pass run at once on the job pool; each writes only its own slot.
class CullingRuleInterface {
public:
    virtual ~CullingRuleInterface() = default;
    // Empties the rule's slot and culls into it; the pool's item and worker are not used.
    virtual void run(uint64_t item, uint32_t worker) = 0;
    virtual Collider* shape() const = 0;
    // Whether source is the rule's partition (or, for a mesh rule, its entity).
    virtual bool isFor(const void* source) const = 0;
    // On the game thread before a pass: brings up to date the caches the run would otherwise
    // refresh while other rules read them. Sources already in refreshed are skipped.
    virtual void prepare(CullingRefreshed& refreshed) = 0;
};

// A rule over a group of entities (T = EntityInterface*) or of lights (T = Light*).
template <class T>
class GroupCullingRule : public CullingRuleInterface {
public:
    GroupCullingRule(const CullingRuleDesc& desc, SpacePartition<T>* partition, CullingFilter<T> filter);

    void run(uint64_t item, uint32_t worker) override;
    Collider* shape() const override { return shape_; }
    bool isFor(const void* source) const override { return source == partition_; }
    void prepare(CullingRefreshed& refreshed) override;
    // The key of the job that made the rule.
    uint64_t key() const { return key_; }

private:
    std::vector<T>& slot(bool inside) const;

    Collider* shape_;
    SpacePartition<T>* partition_;
    CullingMode mode_;
    CullingResultInterface* result_;
    uint64_t index_;
    RenderFlags mask_;
    CullingFilter<T> filter_;
    uint64_t key_;
};

extern template class GroupCullingRule<EntityInterface*>;
extern template class GroupCullingRule<Light*>;

// Over one visibility group: entity lists.
class PartitionCullingRule : public GroupCullingRule<EntityInterface*> {
public:
    using GroupCullingRule::GroupCullingRule;
};

// Over one light group: light lists.
class LightCullingRule : public GroupCullingRule<Light*> {
public:
    using GroupCullingRule::GroupCullingRule;
};

// Over the surface of one entity: the record of its reached nodes and their draw groups. A
// frustum over a surface whose root has children and sections takes the classifying walk in
// the inside mode. A null surface, or an entity whose render flags share no bit with the mask,
// leaves the record without nodes and groups.
class MeshCullingRule : public CullingRuleInterface {
public:
    MeshCullingRule(const CullingRuleDesc& desc, EntityInterface* entity, MeshSurface* surface);

    void run(uint64_t item, uint32_t worker) override;
    Collider* shape() const override { return shape_; }
    bool isFor(const void* source) const override { return source == entity_; }
    void prepare(CullingRefreshed& refreshed) override;
    uint64_t key() const { return key_; }

private:
    void cull(MeshCullingRecord* inside, MeshCullingRecord* outside);

    Collider* shape_;
    EntityInterface* entity_;
    MeshSurface* surface_;
    CullingMode mode_;
    bool useLocalFrustum_;
    CullingResultInterface* result_;
    uint64_t index_;
    RenderFlags mask_;
    uint64_t key_;
};

} // namespace tq
