#pragma once

#include "engine/physics/contact.h"
#include "engine/simulation/collision_group.h"

namespace tq {

class SweptExtents;

// What a walk hands each candidate pair to: a function and its context, called with the two
// items in the order the walk names them (that order becomes the contact's).
struct PairCall {
    void (*call)(void* context, CollisionableInterface* a, CollisionableInterface* b);
    void* context;

    void operator()(CollisionableInterface* a, CollisionableInterface* b) const { call(context, a, b); }
};

// The candidate pairs within one group, or between two, found by walking the groups'
// partitions and pruning with their bounds: every pair of items whose colliders may touch is
// handed over exactly once. A partition that is small (or linear) is walked as its flat list; a
// tree is walked as of its last build. A group given as both groups is walked as one. The walks
// only read the groups and their items, so several may run at once while nothing changes them.
void walkGroup(CollisionGroup& group, const PairCall& pairCall);
void walkGroups(CollisionGroup& a, CollisionGroup& b, const PairCall& pairCall);

// The walks with the contact family's pair call (generateItemContacts), appending to the list.
// dt reaches only the swept family. The contact walks skip the candidates of BSP and quadtree
// nodes whose shapes' world bounds are apart, which the pair call would make nothing of: the
// list is the same, in the same order. Each thread keeps a table of those bounds for its walks,
// which allocates while the groups a thread walks grow.
void collideGroup(CollisionGroup& group, float dt, ContactList& out);
void collideGroups(CollisionGroup& a, CollisionGroup& b, float dt, ContactList& out);
// The same walks with the swept family's pair call (generateItemSweptContacts) over the step
// dt; the pruning uses the items' present bounds, not their bounds swept over the step. Two linear
// groups are not walked pair by pair but swept along x (SweptPairFinder): the same contacts, in
// the same order.
void sweepGroup(CollisionGroup& group, float dt, ContactList& out);
void sweepGroups(CollisionGroup& a, CollisionGroup& b, float dt, ContactList& out);
// The sweep of two distinct linear groups with their extents built for the step (SweptExtents):
// the same contacts, in the same order.
void sweepGroups(CollisionGroup& a, CollisionGroup& b, const SweptExtents& aExtents, const SweptExtents& bExtents,
                 float dt, ContactList& out);

} // namespace tq
