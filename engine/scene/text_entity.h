#pragma once

#include "engine/render/text.h"
#include "engine/scene/entity_colliders.h"
#include "engine/scene/entity_placement.h"
#include "engine/scene/entity_resource_interface.h"

namespace tq {

// A text placed in the world as an entity ("TextEntity"): culled by its culling collider (else
// its physics body's), drawn by every draw entry whatever range or section it names.
//   <text rid="TextEntity" visible="true">
//     <transform type="euler">0 2 0</transform>
//     <culling rid="sphere"><radius>3</radius></culling>
//     <physics rid="PhysicsBody">...</physics>
//     <transformstate rid="file://transforms.txstate"/>
//     <font rid="file://font.xml"/> <material rid="file://text.mat"/>
//     <text>Hello</text>
//   </text>
// The flag attributes and the transform are read as for every entity (not again by a deferred
// load, state 7). Refused without a manager; otherwise loaded, also without a text.
class TextEntity : public EntityResourceInterface, public Text {
    TQ_RESOURCE_CLASS(TextEntity)

public:
    TextEntity() = default;

    PhysicsActor* physicsActor() override;
    Collider* collider() override;
    // The culling collider, then the physics body's colliders.
    void updateColliders() override;

    HierarchyTransform& transform() override { return Text::transform; }
    Transform& planeTransform() override { return Text::transform; }
    Transform& drawTransform() override { return Text::transform; }
    Transform& worldTransform() override { return Text::transform; }
    PhysicsBody* physicsBody() override { return colliders_.physicsBody; }
    TransformState* transformState() override { return Text::transformState; }
    MeshSurface* effectSurface(uint64_t, RenderEffectKey) override { return nullptr; }
    // Its own culling collider, else the physics body's collider, else null.
    Collider* cullingCollider() override;
    MeshCollider* surface() override { return nullptr; }

    void setStateMachine(AnimationStateMachine* machine) override { stateMachine_ = machine; }
    AnimationStateMachine* stateMachine() override { return stateMachine_; }

    // Every entry draws the whole text.
    void drawGroups(RenderEffectKey, uint32_t, const MeshCullingRecord&) override { Text::draw(); }
    void drawTriangleGroups(RenderEffectKey, const MeshCullingRecord&) override { Text::draw(); }
    void drawGroup(RenderEffectKey, uint32_t, const MeshDrawGroup&) override { Text::draw(); }
    void drawTriangleGroup(RenderEffectKey, const MeshDrawGroup&) override { Text::draw(); }
    void drawRange(RenderEffectKey, uint32_t, uint32_t, uint32_t) override { Text::draw(); }
    void drawSection(RenderEffectKey, uint32_t, uint32_t) override { Text::draw(); }
    void drawAll(RenderEffectKey, uint32_t) override { Text::draw(); }
    void draw(RenderEffectKey) override { Text::draw(); }

    // Forgets the font, the material, the physics body and the culling collider and empties the
    // string; the last layout is drawn until the next rebuild.
    void clear() override;
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

private:
    void readParts(const tinyxml2::XMLElement* element, ResourceManager& manager);

    EntityColliders colliders_;
    EntityPlacement placement_;
    AnimationStateMachine* stateMachine_ = nullptr;
};

} // namespace tq
