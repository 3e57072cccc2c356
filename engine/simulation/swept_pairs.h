#pragma once

#include "engine/physics/collisionable_interface.h"
#include "engine/simulation/group_collision.h"

#include <cstdint>
#include <vector>

namespace tq {

// The candidate pairs of the swept walk between two lists: every pair (a[i], b[j]) that the swept
// contact routines may find touching within the step, handed over in the order of the nested
// loops over a, then b. Each item's shape swept over the step is bounded along the three axes
// (an aligned box by its corners and its motion, grown by a rounding margin; any other shape is
// unbounded; an item without a collider is left out, as the routines make nothing of it), the
// bounds are sorted along x and swept, and the pairs apart on some axis are never handed over.
// Kept for its scratch: a finder allocates only while the lists it meets grow.
class SweptPairFinder {
public:
    void find(const std::vector<CollisionableInterface*>& a, const std::vector<CollisionableInterface*>& b, float dt,
              const PairCall& pairCall);

private:
    struct Extent {
        float low[3];
        float high[3];
        uint32_t index;
        uint32_t list;
    };

    void addExtents(const std::vector<CollisionableInterface*>& items, uint32_t list, float dt);
    void sweep();

    std::vector<Extent> extents_;
    std::vector<const Extent*> active_[2];
    std::vector<uint64_t> pairs_;
};

} // namespace tq
