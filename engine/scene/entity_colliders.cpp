/*
 * Loads an entity's two optional colliders from XML, ties both to the entity's transform, and
 * answers queries from whichever exist, testing each for null so that an entity with neither needs
 * no special care.
 */
#include "engine/scene/entity_colliders.h"

#include "engine/core/resource_manager.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/read_collider.h"

namespace tq {

void EntityColliders::read(const tinyxml2::XMLElement* element, ResourceManager& manager, Resource& owner,
                           Transform& transform) {
    culling = readCollider(element->FirstChildElement("culling"), &manager, &owner);
    if (culling)
        culling->attachTo(&transform);
    physicsBody = resourceCast<PhysicsBody>(
        manager.createInlineInstance(element->FirstChildElement("physics"), owner.getPath(), &owner, false));
    if (physicsBody)
        physicsBody->setTransform(&transform);
}

PhysicsActor* EntityColliders::physicsActor() const { return physicsBody ? physicsBody->physicsActor() : nullptr; }

Collider* EntityColliders::collider() const { return physicsBody ? physicsBody->collider() : nullptr; }

// When this falls back to the physics body's collider, update refreshes that one through the body,
// not through culling.
Collider* EntityColliders::cullingCollider() const { return culling ? culling.get() : collider(); }

void EntityColliders::update() {
    if (culling)
        culling->update();
    if (physicsBody)
        physicsBody->updateColliders();
}

} // namespace tq
