#pragma once

#include "engine/core/linked_transform.h"
#include "engine/core/resource.h"
#include "engine/physics/collider.h"
#include "engine/physics/collisionable_interface.h"
#include "engine/physics/physics_actor.h"

#include <memory>

namespace tq {

// The physical side of an entity ("PhysicsBody", alias "PBDY"): an actor and one collider
// (owned), both following the transform the body is linked to:
//   <physics rid="PhysicsBody"><collider rid="sphere"><radius>0.5</radius></collider></physics>
class PhysicsBody : public Resource, public LinkedTransform, public CollisionableInterface {
    TQ_RESOURCE_CLASS(PhysicsBody)

public:
    PhysicsBody() = default;

    PhysicsActor* physicsActor() override { return &actor_; }
    Collider* collider() override { return collider_.get(); }
    void updateColliders() override;

    // The actor moves the target, and the collider follows it.
    void setTransform(Transform* target) override;

    // Deletes the collider.
    void clear() override;
    // The "collider" child, attached to the linked transform. Refused (3) without a manager.
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

private:
    PhysicsActor actor_;
    std::unique_ptr<Collider> collider_;
};

} // namespace tq
