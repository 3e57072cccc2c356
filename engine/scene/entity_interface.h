#pragma once

#include "engine/animation/skeletal_interface.h"
#include "engine/core/hierarchy_transform.h"
#include "engine/physics/collisionable_interface.h"
#include "engine/render/renderable.h"

#include <cstdint>

namespace tq {

class Collider;
class MeshCollider;
class MeshSurface;
class PhysicsBody;
class TransformState;

// Everything culling, drawing, collision, animation and the game rules ask of an entity
// without knowing its class: where it is, what it draws (its draw part), what it collides
// with and how it animates (its skeletal part).
class EntityInterface : public CollisionableInterface, public RenderableInterface, public SkeletalInterface {
public:
    // The entity's placement. The other three name the transform that mirrors take their plane
    // from, that opaque drawing sorts by and that translucent drawing and skinning start from;
    // every entity of the engine answers its placement to all four.
    virtual HierarchyTransform& transform() = 0;
    virtual Transform& planeTransform() = 0;
    virtual Transform& drawTransform() = 0;
    virtual Transform& worldTransform() = 0;
    // What the entity draws with, or null.
    virtual Renderable* renderable() { return nullptr; }
    virtual PhysicsBody* physicsBody() { return nullptr; }
    virtual TransformState* transformState() { return nullptr; }
    // The section tree drawn for that level of detail and effect, which surface culling walks;
    // null when there is none.
    virtual MeshSurface* effectSurface(uint64_t lod, RenderEffectKey key) = 0;
    // The collider culling tests against, or null.
    virtual Collider* cullingCollider() = 0;
    // The exact collision surface, or null.
    virtual MeshCollider* surface() = 0;
    // Whether the views may draw the entity.
    virtual bool isReady() const = 0;

    // The world matrix of worldTransform, rebuilt when stale.
    const Matrix4x4& worldMatrix() override { return worldTransform().world().currentMatrix(); }
    HierarchyTransform& skeletalTransform() override { return transform(); }
};

} // namespace tq
