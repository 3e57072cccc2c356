/*
 * Culls one shape against one source into the slot of a result. A rule reserves its slot in the
 * constructor, prepare then refreshes shape and source on the game thread, and run empties the
 * slot and culls into it. The sign of the mode selects the sets throughout: above 0 inside, below
 * 0 outside, 0 both. Constructing a rule can resize the result's storage, so rules have to be made
 * before the pass that runs them.
 */
#include "engine/scene/culling_rule.h"

#include "engine/scene/surface_culling.h"

#include <type_traits>
#include <utility>

namespace tq {
namespace {

// The unnamed pointer is never read; its type alone picks this overload or the one for lights,
// which is why reserveSlots can pass a null T{}.
void reserveSlot(CullingResultInterface& result, uint64_t index, bool inside, EntityInterface*) {
    result.reservePartitions(index, 1, inside);
}

void reserveSlot(CullingResultInterface& result, uint64_t index, bool inside, Light*) {
    result.reserveLights(index, 1, inside);
}

// Reserves the slot in the sets the mode writes.
template <class T>
void reserveSlots(CullingResultInterface& result, uint64_t index, CullingMode mode) {
    if (mode >= 0)
        reserveSlot(result, index, true, T{});
    if (mode <= 0)
        reserveSlot(result, index, false, T{});
}

void beginRecord(MeshCullingRecord* record, EntityInterface* entity) {
    if (!record)
        return;
    record->nodes.clear();
    record->entity = entity;
}

// Runs even if the cull was skipped, since beginRecord leaves groupCount alone and the groups have
// to match the emptied nodes.
void endRecord(MeshCullingRecord* record) {
    if (record)
        mergeMeshDrawGroups(*record);
}

} // namespace

template <class T>
GroupCullingRule<T>::GroupCullingRule(const CullingRuleDesc& desc, SpacePartition<T>* partition,
                                      CullingFilter<T> filter)
    : shape_(desc.shape), partition_(partition), mode_(desc.mode), result_(desc.result), index_(desc.index),
      mask_(desc.mask), filter_(std::move(filter)), key_(desc.key) {
    reserveSlots<T>(*result_, index_, mode_);
}

template <class T>
std::vector<T>& GroupCullingRule<T>::slot(bool inside) const {
    if constexpr (std::is_same_v<T, Light*>)
        return result_->lightList(index_, inside);
    else
        return result_->partitionList(index_, inside);
}

template <class T>
void GroupCullingRule<T>::run(uint64_t, uint32_t) {
    // Looked up by index on each run, not kept from the constructor, because rules made later may
    // resize the vector and move the list.
    std::vector<T>* inside = mode_ >= 0 ? &slot(true) : nullptr;
    std::vector<T>* outside = mode_ <= 0 ? &slot(false) : nullptr;
    if (inside)
        inside->clear();
    if (outside)
        outside->clear();
    cullPartition(*shape_, *partition_, mode_, inside, outside, mask_, filter_);
}

template <class T>
void GroupCullingRule<T>::prepare(CullingRefreshed& refreshed) {
    if (refreshed.first(shape_))
        refreshForCulling(*shape_);
    if (refreshed.first(partition_))
        refreshForCulling(*partition_);
}

template class GroupCullingRule<EntityInterface*>;
template class GroupCullingRule<Light*>;

// The walk is chosen once, here: children or sections the surface gains later do not switch it.
// The shape must not be null, as its kind is read.
MeshCullingRule::MeshCullingRule(const CullingRuleDesc& desc, EntityInterface* entity, MeshSurface* surface)
    : shape_(desc.shape), entity_(entity), surface_(surface), mode_(desc.mode),
      useLocalFrustum_(desc.shape->kind() == kFrustumKind && surface && !surface->children.empty() &&
                       !surface->sections.empty()),
      result_(desc.result), index_(desc.index), mask_(desc.mask), key_(desc.key) {
    if (mode_ >= 0)
        result_->reserveMeshes(index_, 1, true);
    if (mode_ <= 0)
        result_->reserveMeshes(index_, 1, false);
}

void MeshCullingRule::run(uint64_t, uint32_t) {
    MeshCullingRecord* inside = mode_ >= 0 ? &result_->meshRecord(index_, true) : nullptr;
    MeshCullingRecord* outside = mode_ <= 0 ? &result_->meshRecord(index_, false) : nullptr;
    beginRecord(inside, entity_);
    beginRecord(outside, entity_);
    if (surface_ && (mask_ & entity_->renderFlags))
        cull(inside, outside);
    endRecord(inside);
    endRecord(outside);
}

void MeshCullingRule::cull(MeshCullingRecord* inside, MeshCullingRecord* outside) {
    // A mode above 0 means inside is set, and the flag means the shape is a frustum, so neither is
    // checked again. Mode 0 has to fill both sets and takes the general walk.
    if (mode_ > 0 && useLocalFrustum_)
        cullSurfaceClassified(static_cast<Frustum&>(*shape_), *surface_, inside->nodes);
    else
        cullSurface(*shape_, *surface_, mode_, inside ? &inside->nodes : nullptr, outside ? &outside->nodes : nullptr);
}

void MeshCullingRule::prepare(CullingRefreshed& refreshed) {
    if (refreshed.first(shape_))
        refreshForCulling(*shape_);
    if (surface_ && refreshed.first(surface_))
        refreshForCulling(*surface_);
}

} // namespace tq
