#pragma once

#include "engine/core/linked_transform.h"
#include "engine/core/transform.h"

namespace tq {

// The rigid-body state a physics body integrates, and the target transform it moves: the
// transform it is linked to, or its own when it is linked to none.
class PhysicsActor : public LinkedTransform {
public:
    PhysicsActor() { LinkedTransform::setTransform(&own_); }
    PhysicsActor(const PhysicsActor&) = delete;
    PhysicsActor& operator=(const PhysicsActor&) = delete;

    // Null makes the actor move its own transform.
    void setTransform(Transform* target) override { LinkedTransform::setTransform(target ? target : &own_); }

private:
    Transform own_;
};

} // namespace tq
