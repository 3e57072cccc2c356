/*
 * Runs one rule by choosing the walk that fits its fields, emptying the contact list of its id and
 * having the walk fill it. A rule with none of the forms set touches no list.
 */
#include "engine/simulation/collision_rule.h"

#include "engine/simulation/group_collision.h"
#include "engine/simulation/surface_collision.h"

namespace tq {
namespace {

bool isParticle(const CollisionGroup& group) { return (group.flags & PartitionFlag::kParticle) != 0; }

} // namespace

void GroupCollisionRule::run(float dt) {
    // The order matters: a surface rule has no group B either, so it must be tested before the
    // lone group.
    if (groupA && groupB) {
        ContactList& list = result->contacts(id);
        list.clear();
        // Extents built for the step come first; with either one missing, the particle flags
        // decide.
        if (sweptA && sweptB)
            sweepGroups(*groupA, *groupB, *sweptA, *sweptB, dt, list);
        else if (isParticle(*groupA) || isParticle(*groupB))
            sweepGroups(*groupA, *groupB, dt, list);
        else
            collideGroups(*groupA, *groupB, dt, list);
    } else if (groupA && surfaceItem) {
        ContactList& list = result->surfaceContacts(id);
        list.clear();
        collideGroupWithSurface(*groupA, surfaceItem, dt, list);
    } else if (groupA) {
        ContactList& list = result->contacts(id);
        list.clear();
        if (isParticle(*groupA))
            sweepGroup(*groupA, dt, list);
        else
            collideGroup(*groupA, dt, list);
    } else if (custom) {
        ContactList& list = result->contacts(id);
        list.clear();
        custom->collide(list, dt);
    }
}

} // namespace tq
