#pragma once

#include "engine/scene/world_area.h"

#include <cstdint>
#include <vector>

namespace tq {

// The owner of a world's areas: what the areas ask of it. Culling and collision compare its
// change counter with the one they saw last to know when to rebind their per-area work.
class WorldManager {
public:
    WorldManager() { area.owner = this; }
    WorldManager(const WorldManager&) = delete;
    WorldManager& operator=(const WorldManager&) = delete;

    // Appends the areas culling and collision work on: the manager's own area first.
    void activeAreas(std::vector<WorldArea*>& out) { out.push_back(&area); }

    // Moves on every change of the set of active areas, of the zones or of the groups of an
    // area it owns.
    uint64_t changeCounter = 0;
    // Content the game adds at run time.
    WorldArea area;
};

} // namespace tq
