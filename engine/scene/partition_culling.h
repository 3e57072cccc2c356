#pragma once

#include "engine/physics/collider.h"
#include "engine/render/render_flags.h"
#include "engine/scene/entity_interface.h"
#include "engine/scene/light.h"
#include "engine/scene/space_partition.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tq {

// Where a culling rule puts what it walks: a positive mode collects what the shape reaches into
// the inside list, a negative one what it misses into the outside list, 0 both.
using CullingMode = int32_t;
inline constexpr CullingMode kCullInside = 1;
inline constexpr CullingMode kCullOutside = -1;
inline constexpr CullingMode kCullBoth = 0;

// Whether an element may be collected. Called from the job pool's threads.
template <class T>
using CullingFilter = std::function<bool(T)>;

// Walks a partition and appends the elements that the shape (a sphere, box, aligned box,
// frustum or ray; any other kind collects nothing) reaches or misses, as the mode asks, in walk
// order. An element takes part when its render flags share a bit with the mask and the filter
// accepts it; one without a collider is always reached, so it never lands in an outside list.
// Subtrees the shape misses go to the outside list whole, without further tests. Nothing
// happens when the partition's mask shares no bit with the mask.
//
// Reads only: the shape, the partition and its elements must have been made current by
// refreshForCulling on the thread that changes them, so that walks may run on several threads
// at once. The list the mode does not use may be null.
void cullPartition(Collider& shape, SpacePartition<EntityInterface*>& partition, CullingMode mode,
                   std::vector<EntityInterface*>* inside, std::vector<EntityInterface*>* outside, RenderFlags mask,
                   const CullingFilter<EntityInterface*>& filter);
void cullPartition(Collider& shape, SpacePartition<Light*>& partition, CullingMode mode, std::vector<Light*>* inside,
                   std::vector<Light*>* outside, RenderFlags mask, const CullingFilter<Light*>& filter);

// Brings up to date what the walks would otherwise refresh lazily while they read it: the
// world transforms and matrices of the collider (and of a compound's members) and of its
// bounding sphere; for a partition those of every element's collider and every quadtree box.
void refreshForCulling(Collider& collider);
void refreshForCulling(SpacePartition<EntityInterface*>& partition);
void refreshForCulling(SpacePartition<Light*>& partition);
void refreshForCulling(SpacePartition<CollisionableInterface*>& partition);

} // namespace tq
