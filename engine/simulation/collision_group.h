#pragma once

#include "engine/physics/collisionable_interface.h"
#include "engine/scene/space_partition.h"

namespace tq {

// A space partition over collisionable items, as the integrator steps it and collision rules
// walk it; its flags byte says how.
using CollisionGroup = SpacePartition<CollisionableInterface*>;

} // namespace tq
