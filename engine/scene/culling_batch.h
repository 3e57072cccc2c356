#pragma once

#include "engine/core/task_worker.h"
#include "engine/physics/collider.h"
#include "engine/render/renderable_interface.h"
#include "engine/scene/culling_rule.h"

#include <cstdint>
#include <vector>

namespace tq {

class CullingBatch;
class WorldArea;
class WorldManager;

// The sources a culling job makes rules for.
using CullingJobKinds = uint32_t;
namespace CullingJobKind {
inline constexpr CullingJobKinds kVisibilityGroups = 1;
inline constexpr CullingJobKinds kSurfaces = 2;
inline constexpr CullingJobKinds kLightGroups = 4;
} // namespace CullingJobKind

// Whether culling work lives from frame to frame or for one pass.
enum class CullingLifetime : uint8_t { Persistent, Transient };

// What a culling job binds, filled with designated initialisers.
struct CullingJobDesc {
    Collider* shape = nullptr;
    WorldManager* worldManager = nullptr;
    uint64_t lodIndex = 0;
    RenderEffectKey effectKey = 0;
    CullingResultInterface* result = nullptr;
    RenderFlags mask = 0;
    CullingJobKinds kinds = 0;
    // Whether an element may be collected; both must be set.
    CullingFilter<EntityInterface*> entityFilter;
    CullingFilter<Light*> lightFilter;
};

// A shape bound to the active areas of a world manager: whenever the manager's change counter
// has moved, the job replaces its rules with one per source it finds (surface entities,
// visibility groups, light groups), writing into its result. Jobs with the same shape and world
// manager share their key, so a rebuild of one removes the rules of the other as well.
struct CullingJob {
    explicit CullingJob(CullingJobDesc desc);

    // FNV-1a of each pointer's eight bytes, combined.
    static uint64_t makeKey(const Collider* shape, const WorldManager* worldManager);

    // Rebuilds the job's rules in the batch when the world changed since the last rebuild: the
    // result is reset and the slots are dealt from the highest down, so the first source of the
    // first area takes the last slot. A counter still at 0 makes nothing.
    void refresh(CullingBatch& batch, CullingLifetime lifetime);

    Collider* shape;
    WorldManager* worldManager;
    // Always 1 (the inside set) for jobs of the batch.
    CullingMode mode = kCullInside;
    uint64_t lodIndex;
    RenderEffectKey effectKey;
    CullingResultInterface* result;
    uint64_t lastChange = 0;
    std::vector<WorldArea*> areas;
    uint64_t key;
    RenderFlags mask;
    CullingJobKinds kinds;
    CullingFilter<EntityInterface*> entityFilter;
    CullingFilter<Light*> lightFilter;
};

// The culling jobs and rules of the scene views, in two lifetimes: persistent ones kept from
// frame to frame (their rules rebuilt only when the world changes) and transient ones that live
// for one pass. A pass runs every rule of its lifetime at once on the job pool, one rule per
// item, and returns when all have run.
//
// Game thread only: jobs and rules are added, refreshed and removed while no pass runs. Before
// the rules run, the game thread refreshes the lazily computed data they read (collider and
// surface transforms, quadtree boxes), so the rules themselves only read shared objects.
class CullingBatch {
public:
    CullingBatch() = default;
    CullingBatch(const CullingBatch&) = delete;
    CullingBatch& operator=(const CullingBatch&) = delete;

    // Registers the batch's item body with the pool that runs its passes. Without a pool the
    // passes run on the calling thread.
    void attach(TaskWorker& worker);

    // A job of mode 1 (inside set only); it makes no rule before the next run.
    void addJob(CullingJobDesc desc, CullingLifetime lifetime);
    // Rules made in place at the end of their list of the lifetime.
    void addPartitionRule(const CullingRuleDesc& desc, SpacePartition<EntityInterface*>* partition,
                          CullingFilter<EntityInterface*> filter, CullingLifetime lifetime);
    void addLightRule(const CullingRuleDesc& desc, SpacePartition<Light*>* partition, CullingFilter<Light*> filter,
                      CullingLifetime lifetime);
    void addMeshRule(const CullingRuleDesc& desc, EntityInterface* entity, MeshSurface* surface,
                     CullingLifetime lifetime);

    // The named forms of the four above.
    void addJob(Collider* shape, WorldManager* worldManager, uint64_t lodIndex, RenderEffectKey effectKey,
                CullingResultInterface* result, RenderFlags mask, CullingJobKinds kinds,
                CullingFilter<EntityInterface*> entityFilter, CullingFilter<Light*> lightFilter,
                CullingLifetime lifetime);
    void addPartitionRule(Collider* shape, SpacePartition<EntityInterface*>* partition, CullingMode mode,
                          CullingResultInterface* result, uint64_t index, uint64_t key, RenderFlags mask,
                          CullingFilter<EntityInterface*> filter, CullingLifetime lifetime);
    void addLightRule(Collider* shape, SpacePartition<Light*>* partition, CullingMode mode,
                      CullingResultInterface* result, uint64_t index, uint64_t key, RenderFlags mask,
                      CullingFilter<Light*> filter, CullingLifetime lifetime);
    void addMeshRule(Collider* shape, EntityInterface* entity, MeshSurface* surface, CullingMode mode,
                     CullingResultInterface* result, uint64_t index, uint64_t key, RenderFlags mask,
                     CullingLifetime lifetime);

    // Removes every rule that carries the key from the six lists (the last rule of a list takes
    // the place of a removed one); returns the number of rules left.
    size_t removeRulesByKey(uint64_t key);
    // Destroys every job and rule of both lifetimes.
    void clear();

    // Refreshes the persistent jobs, then runs every persistent rule.
    void runPersistent();
    // Refreshes and runs the transient jobs' rules and the transient rules, then destroys them.
    void runTransient();
    // The pool's item body: runs the rule at that place of the running pass's run list (a place
    // outside it is a caller's error, asserted).
    void runItem(uint64_t item, uint32_t worker);

    const std::vector<CullingJob>& persistentJobs() const { return persistent_.jobs; }
    const std::vector<CullingJob>& transientJobs() const { return transient_.jobs; }
    size_t ruleCount() const;

private:
    struct Lifetime {
        std::vector<CullingJob> jobs;
        std::vector<PartitionCullingRule> partitionRules;
        std::vector<LightCullingRule> lightRules;
        std::vector<MeshCullingRule> meshRules;

        void clear();
    };

    Lifetime& lifetimeOf(CullingLifetime lifetime) {
        return lifetime == CullingLifetime::Transient ? transient_ : persistent_;
    }
    void run(CullingLifetime lifetime);

    Lifetime persistent_;
    Lifetime transient_;
    std::vector<CullingRuleInterface*> runList_;
    CullingRefreshed refreshed_;
    TaskWorker* worker_ = nullptr;
    uint64_t taskJob_ = 0;
};

} // namespace tq
