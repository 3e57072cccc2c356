#pragma once

#include "engine/physics/contact.h"
#include "engine/simulation/collision_group.h"

namespace tq {

class EntityInterface;

// Each item of the group, in list order, as its collider's bounding sphere swept over the step
// against the surface item's mesh collider: at most one contact per item, the earliest hit,
// naming (item, surface item). Items without a collider are skipped; a surface item without a
// surface makes nothing. Reads only: the group's colliders and the mesh must be current.
void collideGroupWithSurface(CollisionGroup& group, EntityInterface* surfaceItem, float dt, ContactList& out);

} // namespace tq
