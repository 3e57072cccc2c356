#pragma once

#include <cstdint>

namespace tq {

// The owner of a world's areas: what the areas ask of it. Culling and collision compare its
// change counter with the one they saw last to know when to rebind their per-area work.
class WorldManager {
public:
    // Moves on every change of the set of active areas, of the zones or of the groups of an
    // area it owns.
    uint64_t changeCounter = 0;
};

} // namespace tq
