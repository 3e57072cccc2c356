/*
 * Turns culling jobs into rules and runs the rules of one lifetime as a pass. A job makes one rule
 * for each source of its chosen kinds in the manager's active areas, and each rule gets a numbered
 * slot of the job's result. A pass has a fixed order: jobs refresh and may replace rules, pointers
 * to the rules are gathered, every rule is prepared on the calling thread, and then the pool or
 * the calling thread runs them. The lists are shared without locks, so nothing may be added or
 * removed during a pass.
 */
#include "engine/scene/culling_batch.h"

#include "engine/core/assert.h"
#include "engine/scene/world_area.h"
#include "engine/scene/world_manager.h"

#include <cstring>
#include <utility>

namespace tq {
namespace {

// Hashes the address, not the object behind it, so equal pointers give equal hashes and the value
// means nothing beyond the running process. Where pointers are shorter than eight bytes, the rest
// of the buffer stays zero and is hashed too.
uint64_t fnv1a(const void* pointer) {
    uint64_t bytes = 0;
    std::memcpy(&bytes, &pointer, sizeof(pointer));
    uint64_t hash = 0xCBF29CE484222325ull;
    for (int i = 0; i < 8; ++i) {
        hash ^= (bytes >> (8 * i)) & 0xFF;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// Moves the last rule into the place of each removed one.
template <class Rule>
void removeByKey(std::vector<Rule>& rules, uint64_t key) {
    // The index stays put after a removal, because the rule moved in has not been checked yet.
    // Removing key 7 from keys 7, 3, 7 gives 7, 3 and then 3, all at index 0.
    for (size_t i = 0; i < rules.size();) {
        if (rules[i].key() != key) {
            ++i;
            continue;
        }
        if (i + 1 != rules.size())
            rules[i] = std::move(rules.back());
        rules.pop_back();
    }
}

template <class Rule>
void appendRules(std::vector<Rule>& rules, std::vector<CullingRuleInterface*>& out) {
    for (Rule& rule : rules)
        out.push_back(&rule);
}

} // namespace

CullingJob::CullingJob(CullingJobDesc desc)
    : shape(desc.shape), worldManager(desc.worldManager), lodIndex(desc.lodIndex), effectKey(desc.effectKey),
      result(desc.result), key(makeKey(desc.shape, desc.worldManager)), mask(desc.mask), kinds(desc.kinds),
      entityFilter(std::move(desc.entityFilter)), lightFilter(std::move(desc.lightFilter)) {}

uint64_t CullingJob::makeKey(const Collider* shape, const WorldManager* worldManager) {
    const uint64_t hs = fnv1a(shape);
    const uint64_t hw = fnv1a(worldManager);
    // The two hashes are mixed differently, so the order of shape and manager matters; the
    // unsigned sum simply wraps on overflow.
    return hw + 0x9E3779B9ull + (hs << 6) + (hs >> 2);
}

void CullingJob::refresh(CullingBatch& batch, CullingLifetime lifetime) {
    const uint64_t change = worldManager->changeCounter;
    if (change == lastChange)
        return;
    lastChange = change;
    batch.removeRulesByKey(key);
    result->reset(CullingList::kAll);
    areas.clear();
    worldManager->activeAreas(areas);
    // Each kind is numbered on its own and counted over all areas first, since the slots are dealt
    // by counting down. With 2 surfaces in the first area and 1 in the second, the count starts at
    // 3: the first area takes slots 2 and 1, the second slot 0.
    uint64_t surfaces = 0;
    uint64_t groups = 0;
    uint64_t lightGroups = 0;
    for (const WorldArea* area : areas) {
        surfaces += area->visibleSurfaces.size();
        groups += area->visibilityGroups.size();
        lightGroups += area->lightGroups.size();
    }
    const auto slot = [this](uint64_t index) {
        return CullingRuleDesc{.shape = shape, .mode = mode, .result = result, .index = index, .key = key, .mask = mask};
    };
    for (WorldArea* area : areas) {
        // The surface is looked up here, at rebuild time, and the rule keeps that pointer until
        // the job rebuilds again.
        if (kinds & CullingJobKind::kSurfaces)
            for (EntityInterface* entity : area->visibleSurfaces)
                batch.addMeshRule(slot(--surfaces), entity, entity->effectSurface(lodIndex, effectKey), lifetime);
        // The filter is passed by copy, so the job still has its own for the next group and the
        // next rebuild.
        if (kinds & CullingJobKind::kVisibilityGroups)
            for (SpacePartition<EntityInterface*>* group : area->visibilityGroups)
                batch.addPartitionRule(slot(--groups), group, entityFilter, lifetime);
        if (kinds & CullingJobKind::kLightGroups)
            for (SpacePartition<Light*>* group : area->lightGroups)
                batch.addLightRule(slot(--lightGroups), group, lightFilter, lifetime);
    }
}

void CullingBatch::Lifetime::clear() {
    jobs.clear();
    partitionRules.clear();
    lightRules.clear();
    meshRules.clear();
}

void CullingBatch::attach(TaskWorker& worker) {
    worker_ = &worker;
    // The callback holds this batch's address, so the batch must outlive any pass the pool runs
    // for it.
    taskJob_ = worker.addJob([this](uint64_t item, uint32_t number) { runItem(item, number); });
}

void CullingBatch::addJob(CullingJobDesc desc, CullingLifetime lifetime) {
    lifetimeOf(lifetime).jobs.emplace_back(std::move(desc));
}

// A rule added directly can share a job's key; that job then removes it at its next rebuild,
// whichever lifetime it is in.
void CullingBatch::addPartitionRule(const CullingRuleDesc& desc, SpacePartition<EntityInterface*>* partition,
                                    CullingFilter<EntityInterface*> filter, CullingLifetime lifetime) {
    lifetimeOf(lifetime).partitionRules.emplace_back(desc, partition, std::move(filter));
}

void CullingBatch::addLightRule(const CullingRuleDesc& desc, SpacePartition<Light*>* partition,
                                CullingFilter<Light*> filter, CullingLifetime lifetime) {
    lifetimeOf(lifetime).lightRules.emplace_back(desc, partition, std::move(filter));
}

void CullingBatch::addMeshRule(const CullingRuleDesc& desc, EntityInterface* entity, MeshSurface* surface,
                               CullingLifetime lifetime) {
    lifetimeOf(lifetime).meshRules.emplace_back(desc, entity, surface);
}

void CullingBatch::addJob(Collider* shape, WorldManager* worldManager, uint64_t lodIndex, RenderEffectKey effectKey,
                          CullingResultInterface* result, RenderFlags mask, CullingJobKinds kinds,
                          CullingFilter<EntityInterface*> entityFilter, CullingFilter<Light*> lightFilter,
                          CullingLifetime lifetime) {
    addJob({.shape = shape, .worldManager = worldManager, .lodIndex = lodIndex, .effectKey = effectKey,
            .result = result, .mask = mask, .kinds = kinds, .entityFilter = std::move(entityFilter),
            .lightFilter = std::move(lightFilter)},
           lifetime);
}

void CullingBatch::addPartitionRule(Collider* shape, SpacePartition<EntityInterface*>* partition, CullingMode mode,
                                    CullingResultInterface* result, uint64_t index, uint64_t key, RenderFlags mask,
                                    CullingFilter<EntityInterface*> filter, CullingLifetime lifetime) {
    addPartitionRule({.shape = shape, .mode = mode, .result = result, .index = index, .key = key, .mask = mask}, partition, std::move(filter), lifetime);
}

void CullingBatch::addLightRule(Collider* shape, SpacePartition<Light*>* partition, CullingMode mode,
                                CullingResultInterface* result, uint64_t index, uint64_t key, RenderFlags mask,
                                CullingFilter<Light*> filter, CullingLifetime lifetime) {
    addLightRule({.shape = shape, .mode = mode, .result = result, .index = index, .key = key, .mask = mask}, partition, std::move(filter), lifetime);
}

void CullingBatch::addMeshRule(Collider* shape, EntityInterface* entity, MeshSurface* surface, CullingMode mode,
                               CullingResultInterface* result, uint64_t index, uint64_t key, RenderFlags mask,
                               CullingLifetime lifetime) {
    addMeshRule({.shape = shape, .mode = mode, .result = result, .index = index, .key = key, .mask = mask}, entity, surface, lifetime);
}

// Jobs stay in place. One whose rules are removed here makes new ones only after its manager's
// change counter moves again.
size_t CullingBatch::removeRulesByKey(uint64_t key) {
    for (Lifetime* rules : {&persistent_, &transient_}) {
        removeByKey(rules->partitionRules, key);
        removeByKey(rules->meshRules, key);
        removeByKey(rules->lightRules, key);
    }
    return ruleCount();
}

size_t CullingBatch::ruleCount() const {
    size_t n = 0;
    for (const Lifetime* rules : {&persistent_, &transient_})
        n += rules->partitionRules.size() + rules->lightRules.size() + rules->meshRules.size();
    return n;
}

void CullingBatch::clear() {
    persistent_.clear();
    transient_.clear();
    runList_.clear();
}

void CullingBatch::runPersistent() { run(CullingLifetime::Persistent); }

void CullingBatch::runTransient() {
    run(CullingLifetime::Transient);
    // The rules may go only now, after run() has finished with its pointers to them. The jobs go
    // too, so a transient job refreshes just once, in the pass it was added for.
    transient_.clear();
}

void CullingBatch::run(CullingLifetime lifetime) {
    Lifetime& rules = lifetimeOf(lifetime);
    for (CullingJob& job : rules.jobs)
        job.refresh(*this, lifetime);
    // Pointers are taken only after every job has refreshed: adding or removing rules can move the
    // elements of these vectors and leave earlier pointers dangling.
    appendRules(rules.partitionRules, runList_);
    appendRules(rules.lightRules, runList_);
    appendRules(rules.meshRules, runList_);
    // One record passes through all prepare calls of this pass; it starts empty so that nothing
    // noted in an earlier pass carries over.
    refreshed_.clear();
    for (CullingRuleInterface* rule : runList_)
        rule->prepare(refreshed_);
    if (worker_) {
        worker_->run(taskJob_, runList_.size());
    } else {
        for (uint64_t item = 0; item < runList_.size(); ++item)
            runItem(item, 0);
    }
    // This relies on the pool's run returning only when every item is done. The list must be empty
    // again because the next pass appends to it, and its pointers do not outlast changes to the
    // rule lists.
    runList_.clear();
}

// Pool threads may be in here at the same time; they only read the run list, which stays fixed
// during the pass. The item is a place in that list, not the rule's result slot.
void CullingBatch::runItem(uint64_t item, uint32_t worker) {
    TQ_ASSERT(item < runList_.size());
    runList_[item]->run(item, worker);
}

} // namespace tq
