#pragma once

#include "engine/physics/aligned_box.h"
#include "engine/physics/collider.h"
#include "engine/physics/sphere.h"
#include "engine/scene/entity_interface.h"
#include "engine/scene/light.h"
#include "engine/scene/trigger_interface.h"

namespace tq {

// What a space partition asks of its elements: the collider that bounds each element type.
// Null when the element has none; such an element reaches everywhere, as culling treats it.
inline Collider* boundingCollider(EntityInterface* entity) { return entity->cullingCollider(); }
inline Collider* boundingCollider(CollisionableInterface* collisionable) { return collisionable->collider(); }
inline Collider* boundingCollider(Light* light) { return &light->volumeCollider(); }
inline Collider* boundingCollider(TriggerInterface* trigger) { return &trigger->volumeCollider(); }

// The sphere the trees place an element by (centre: its world position).
template <class T>
Sphere& boundingSphereOf(T element) {
    Collider* collider = boundingCollider(element);
    return collider ? collider->boundingSphere() : infiniteBoundingSphere();
}

// The exact test every query makes on an element.
template <class T>
bool touches(T element, AlignedBox& box) {
    Collider* collider = boundingCollider(element);
    return !collider || Collider::overlapsAlignedBox(*collider, box) != 0;
}

} // namespace tq

// The classes a partition template is made for, one line per element type.
#define TQ_PARTITION_ELEMENTS(apply)   \
    apply(::tq::EntityInterface*)        \
    apply(::tq::CollisionableInterface*) \
    apply(::tq::Light*)                  \
    apply(::tq::TriggerInterface*)
