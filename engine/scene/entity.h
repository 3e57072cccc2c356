#pragma once

#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/scene/entity_colliders.h"
#include "engine/scene/entity_placement.h"
#include "engine/scene/entity_resource_interface.h"

#include <memory>

namespace tq {

class AnimationStateMachine;
class SkinningPalette;

// The general entity ("Entity", alias "ENTT"): a placement with what it draws (any resource of
// the "Renderable" family), what culls it, what it collides with and how it animates, each part
// optional:
//   <entity rid="Entity" translucent="true" eventFrame="true">
//     <transform type="euler">0 1 0</transform>
//     <renderable rid="file://crate.rend"/>
//     <skeleton rid="file://crate.skel"/>
//     <culling rid="sphere"><radius>2</radius></culling>
//     <physics rid="PhysicsBody">...</physics>
//     <surface rid="file://crate.scvp"/>
//     <transformstate rid="file://transforms.txstate"/>
//     <skin rid="file://crate.skin"/>
//     <asmp rid="file://crate.asmp"/>
//   </entity>
// The flag attributes are read on the element itself. A part that does not resolve, or
// resolves to another class, stays null. The entity loads as ready (state 1) only with a
// renderable; without one it reads as state 4 and is never drawn, and without a manager it is
// refused (3).
//
// The transform composes with the entity's placement; reading the element again (as the
// manager does whenever it is asked for an entity that is not ready) composes from the same
// placement unless the entity was moved in between. A deferred load (state 7) leaves the
// flags and the transform as they are, so an entity streamed out and in keeps its place.
class Entity : public EntityResourceInterface {
    TQ_RESOURCE_CLASS(Entity)

public:
    Entity() = default;

    PhysicsActor* physicsActor() override;
    Collider* collider() override;
    // The culling collider, the physics body's colliders, then the surface.
    void updateColliders() override;

    HierarchyTransform& transform() override { return transform_; }
    Transform& planeTransform() override { return transform_; }
    Transform& drawTransform() override { return transform_; }
    Transform& worldTransform() override { return transform_; }
    Renderable* renderable() override { return renderable_; }
    PhysicsBody* physicsBody() override { return colliders_.physicsBody; }
    TransformState* transformState() override { return transformState_; }
    // The renderable's surface for the level and effect; null without a renderable.
    MeshSurface* effectSurface(uint64_t lod, RenderEffectKey key) override;
    // Its own culling collider, else the physics body's collider, else null.
    Collider* cullingCollider() override;
    MeshCollider* surface() override { return surface_; }

    void setStateMachine(AnimationStateMachine* machine) override { stateMachine_ = machine; }
    AnimationStateMachine* stateMachine() override { return stateMachine_; }

    // Each binds the entity's states, then has the renderable draw the same; nothing without a
    // renderable. The triangle entries draw the groups as triangles; draw is drawAll with the
    // vertex array's own mode.
    void drawGroups(RenderEffectKey key, uint32_t mode, const MeshCullingRecord& record) override;
    void drawTriangleGroups(RenderEffectKey key, const MeshCullingRecord& record) override;
    void drawGroup(RenderEffectKey key, uint32_t mode, const MeshDrawGroup& group) override;
    void drawTriangleGroup(RenderEffectKey key, const MeshDrawGroup& group) override;
    void drawRange(RenderEffectKey key, uint32_t mode, uint32_t first, uint32_t count) override;
    void drawSection(RenderEffectKey key, uint32_t mode, uint32_t section) override;
    void drawAll(RenderEffectKey key, uint32_t mode) override;
    void draw(RenderEffectKey key) override;

    // What the entity's draw needs bound first: its world matrix as the transform state's model
    // matrix, and the pose's skinning matrices in its palette.
    void bindStates();

    // Forgets the renderable, the physics body, the surface and the state machine, which the
    // resource base releases as the entity's dependents; the transform, the flags, the culling
    // collider, the skeleton, the transform state and the palette stay.
    void clear() override;
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

private:
    // The renderable after binding the states, or null.
    Renderable* drawPart();
    void readParts(const tinyxml2::XMLElement* element, ResourceManager& manager);

    HierarchyTransform transform_;
    Renderable* renderable_ = nullptr;
    EntityColliders colliders_;
    MeshCollider* surface_ = nullptr;
    TransformState* transformState_ = nullptr;
    SkinningPalette* skinningPalette_ = nullptr;
    AnimationStateMachine* stateMachine_ = nullptr;
    EntityPlacement placement_;
};

} // namespace tq
