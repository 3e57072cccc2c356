#pragma once

// Collisionable items for the simulation tests: a placement that an actor moves and a collider
// of the test's choice (or none) that follows it.

#include "engine/core/hierarchy_transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/collisionable_interface.h"
#include "engine/physics/physics_actor.h"
#include "engine/physics/sphere.h"

#include <memory>

namespace tq::test {

class BodyItem : public CollisionableInterface {
public:
    explicit BodyItem(const Vector3& position, std::unique_ptr<Collider> shape = std::make_unique<Sphere>(0.5f))
        : shape(std::move(shape)) {
        placement.moveTo(position);
        actor.setTransform(&placement);
        if (this->shape)
            this->shape->attachTo(&placement);
    }

    // The collider and the actor point at the placement.
    BodyItem(const BodyItem&) = delete;
    BodyItem& operator=(const BodyItem&) = delete;

    PhysicsActor* physicsActor() override { return hasActor ? &actor : nullptr; }
    Collider* collider() override { return shape.get(); }
    void updateColliders() override {
        if (shape)
            shape->update();
    }

    HierarchyTransform placement;
    PhysicsActor actor;
    std::unique_ptr<Collider> shape;
    bool hasActor = true;
};

} // namespace tq::test
