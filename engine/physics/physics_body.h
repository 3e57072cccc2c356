#pragma once

#include "engine/core/block_pool.h"
#include "engine/core/linked_transform.h"
#include "engine/core/resource.h"
#include "engine/physics/collider.h"
#include "engine/physics/collisionable_interface.h"
#include "engine/physics/physics_actor.h"

#include <memory>

namespace tq {

// The physical side of an entity ("PhysicsBody", alias "PBDY"): an actor and one collider
// (owned), both following the transform the body is linked to:
//   <physics rid="PhysicsBody">
//     <type>particle</type> <linearDamping>0.9</linearDamping> <mass>2</mass>
//     <gravity>0, -9.8, 0</gravity> <sleepThreshold>0.5</sleepThreshold> <insomnia>1</insomnia>
//     <collider rid="sphere"><radius>0.5</radius></collider>
//   </physics>
// Every element is optional; "invertedMass" is read after "mass" and wins.
class PhysicsBody : public Resource, public LinkedTransform, public CollisionableInterface, public PooledObject {
    TQ_RESOURCE_CLASS(PhysicsBody)

public:
    PhysicsBody() = default;

    // A detached copy (no manager, owned by the caller) with a copy of the actor and a clone of
    // the collider, which follows nothing until setTransform. The target is shared.
    Resource* clone() const override;

    PhysicsActor* physicsActor() override { return &actor_; }
    Collider* collider() override { return collider_.get(); }
    void updateColliders() override;

    // The actor moves the target, and the collider follows it.
    void setTransform(Transform* target) override;

    // Deletes the collider.
    void clear() override;
    // Refused (3) without a manager. The collider, attached to the linked transform, shares the
    // actor's inverse mass: the actor's when the body names a mass, else the collider's. The
    // actor's inverse inertia is the inverse of the collider's inertia tensor.
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

private:
    PhysicsBody(const PhysicsBody& other);

    void readActor(const tinyxml2::XMLElement* element);
    // Returns whether the element names a mass.
    bool readMass(const tinyxml2::XMLElement* element);
    void readSleep(const tinyxml2::XMLElement* element);
    void adoptCollider(const tinyxml2::XMLElement* element, ResourceManager* manager, bool massGiven);

    // The collider's pointer sits beside the actor's velocities: the passes over the bodies that
    // ask for both then read one line of the body, not two far apart.
    std::unique_ptr<Collider> collider_;
    PhysicsActor actor_;
};

} // namespace tq
