/*
 * Ties together the optional parts of an entity and forwards its draws to the renderable. readXml
 * composes the placement first, then reads the parts, some of which are hooked to the entity's own
 * transform. The draw calls go through drawPart, which binds this entity's model matrix and
 * skinning palette just before the renderable draws. Collision and culling queries are passed on
 * to the collider set.
 */
#include "engine/scene/entity.h"

#include "engine/animation/animation_state_machine.h"
#include "engine/animation/skeleton.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/physics/mesh_collider.h"
#include "engine/render/skinning_palette.h"
#include "engine/render/transform_state.h"

namespace tq {

TQ_REGISTER_RESOURCE(Entity, "ENTT");

namespace {

constexpr uint32_t kTriangles = 4;

} // namespace

PhysicsActor* Entity::physicsActor() { return colliders_.physicsActor(); }

Collider* Entity::collider() { return colliders_.collider(); }

void Entity::updateColliders() {
    colliders_.update();
    if (surface_)
        surface_->update();
}

MeshSurface* Entity::effectSurface(uint64_t lod, RenderEffectKey key) {
    return renderable_ ? renderable_->effectSurface(lod, key) : nullptr;
}

Collider* Entity::cullingCollider() { return colliders_.cullingCollider(); }

// Returns before binding when there is no renderable, so such an entity leaves the currently bound
// states alone. Binding is repeated for each draw, since another entity may have bound its own
// states in between.
Renderable* Entity::drawPart() {
    if (!renderable_)
        return nullptr;
    bindStates();
    return renderable_;
}

void Entity::drawGroups(RenderEffectKey key, uint32_t mode, const MeshCullingRecord& record) {
    if (Renderable* part = drawPart())
        part->drawGroups(key, mode, record);
}

void Entity::drawTriangleGroups(RenderEffectKey key, const MeshCullingRecord& record) {
    drawGroups(key, kTriangles, record);
}

void Entity::drawGroup(RenderEffectKey key, uint32_t mode, const MeshDrawGroup& group) {
    if (Renderable* part = drawPart())
        part->drawGroup(key, mode, group);
}

void Entity::drawTriangleGroup(RenderEffectKey key, const MeshDrawGroup& group) { drawGroup(key, kTriangles, group); }

void Entity::drawRange(RenderEffectKey key, uint32_t mode, uint32_t first, uint32_t count) {
    if (Renderable* part = drawPart())
        part->drawRange(key, mode, first, count);
}

void Entity::drawSection(RenderEffectKey key, uint32_t mode, uint32_t section) {
    if (Renderable* part = drawPart())
        part->drawSection(key, mode, section);
}

void Entity::drawAll(RenderEffectKey key, uint32_t mode) {
    if (Renderable* part = drawPart())
        part->drawAll(key, mode);
}

void Entity::draw(RenderEffectKey key) { drawAll(key, 0); }

// The transform state and the palette are resolved references, so other entities may use the same
// ones; both are therefore filled with this entity's values right before they are bound. Either
// may be null and is then skipped.
void Entity::bindStates() {
    if (transformState_) {
        transformState_->setModel(transform_.world().currentMatrix(), true);
        transformState_->bind();
    }
    if (skinningPalette_) {
        skinningPalette_->upload(pose()->skinningMatrices());
        skinningPalette_->bind();
    }
}

// Only nulls pointers and deletes nothing here. Draws then do nothing until a read brings a
// renderable back.
void Entity::clear() {
    renderable_ = nullptr;
    colliders_.physicsBody = nullptr;
    surface_ = nullptr;
    stateMachine_ = nullptr;
}

ResourceState Entity::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    // Checked before anything is touched, so a refused read leaves the placement and the parts as
    // they were.
    if (!manager)
        return ResourceState::Refused;
    placement_.read(*this, transform_, element);
    readParts(element, *manager);
    // The renderable alone decides the state: a missing skeleton, surface or palette still counts
    // as loaded.
    return renderable_ ? ResourceState::Loaded : ResourceState::Incomplete;
}

// Each pointer is overwritten even when the result is null, so a part from an earlier read does
// not outlast one that fails to resolve. The renderable and the surface are given the address of
// transform_, so the entity must stay at its address while they use it.
void Entity::readParts(const tinyxml2::XMLElement* element, ResourceManager& manager) {
    const std::string path = getPath();
    renderable_ = resourceCast<Renderable>(
        manager.createInlineInstance(element->FirstChildElement("renderable"), path, this, false));
    if (renderable_)
        renderable_->setSurfaceParent(&transform_);
    setSkeleton(manager.resolveReferenceAs<Skeleton>(element->FirstChildElement("skeleton"), path, this));
    colliders_.read(element, manager, *this, transform_);
    surface_ = resourceCast<MeshCollider>(
        manager.createInlineInstance(element->FirstChildElement("surface"), path, this, false));
    if (surface_)
        surface_->attachTo(&transform_);
    transformState_ = manager.resolveReferenceAs<TransformState>(element->FirstChildElement("transformstate"), path, this);
    skinningPalette_ = manager.resolveReferenceAs<SkinningPalette>(element->FirstChildElement("skin"), path, this);
    // Always an instance of the entity's own, even from a file: the active states are per entity.
    stateMachine_ = resourceCast<AnimationStateMachine>(
        manager.createInlineInstance(element->FirstChildElement("asmp"), path, this, false));
}

} // namespace tq
