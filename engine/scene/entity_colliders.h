#pragma once

#include "engine/physics/collider.h"

#include <tinyxml2.h>

#include <memory>

namespace tq {

class PhysicsActor;
class PhysicsBody;
class Resource;
class ResourceManager;
class Transform;

// What culls an entity and what it collides with: a culling collider of its own and a physics
// body, each optional, both following the entity's transform.
class EntityColliders {
public:
    // The "culling" child as a collider and the "physics" child as a physics body (an inline
    // instance or reference owned by the entity); anything else leaves the part null.
    void read(const tinyxml2::XMLElement* element, ResourceManager& manager, Resource& owner, Transform& transform);

    PhysicsActor* physicsActor() const;
    // The physics body's collider, or null.
    Collider* collider() const;
    // The culling collider, else the physics body's collider, else null.
    Collider* cullingCollider() const;
    // The culling collider, then the physics body's colliders.
    void update();

    PhysicsBody* physicsBody = nullptr;
    std::unique_ptr<Collider> culling;
};

} // namespace tq
