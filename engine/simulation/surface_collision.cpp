/*
 * Sweeps a group's colliders against one surface's mesh and adds the hits to the caller's list.
 */
#include "engine/simulation/surface_collision.h"

#include "engine/physics/mesh_contacts.h"
#include "engine/scene/entity_interface.h"

namespace tq {

void collideGroupWithSurface(CollisionGroup& group, EntityInterface* surfaceItem, float dt, ContactList& out) {
    MeshCollider* mesh = surfaceItem ? surfaceItem->surface() : nullptr;
    if (!mesh)
        return;
    for (CollisionableInterface* item : group.items) {
        Collider* collider = item->collider();
        if (!collider)
            continue;
        Contact contact;
        // A contact is appended only when the sweep reports a hit; entries already in out stay.
        if (sweepSphereMesh(SurfaceSweep{*collider, *mesh, item, surfaceItem, dt}, contact))
            out.push_back(contact);
    }
}

} // namespace tq
