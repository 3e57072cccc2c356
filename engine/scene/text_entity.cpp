#include "engine/scene/text_entity.h"

#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/read_collider.h"
#include "engine/render/font.h"
#include "engine/render/gl_material.h"
#include "engine/render/transform_state.h"
#include "engine/scene/compose_transform.h"

namespace tq {

TQ_REGISTER_RESOURCE(TextEntity);

PhysicsActor* TextEntity::physicsActor() { return physicsBody_ ? physicsBody_->physicsActor() : nullptr; }

Collider* TextEntity::collider() { return physicsBody_ ? physicsBody_->collider() : nullptr; }

void TextEntity::updateColliders() {
    if (cullingCollider_)
        cullingCollider_->update();
    if (physicsBody_)
        physicsBody_->updateColliders();
}

Collider* TextEntity::cullingCollider() { return cullingCollider_ ? cullingCollider_.get() : collider(); }

void TextEntity::clear() {
    font = nullptr;
    material = nullptr;
    physicsBody_ = nullptr;
    cullingCollider_.reset();
    text_.clear();
}

ResourceState TextEntity::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    if (!manager)
        return ResourceState::Refused;
    if (state() != ResourceState::LoadDeferred) {
        renderFlags = readRenderFlags(element);
        eventFlags = readEventFlags(element);
        readPlacement(element->FirstChildElement("transform"));
    }
    readParts(element, *manager);
    return ResourceState::Loaded;
}

void TextEntity::readPlacement(const tinyxml2::XMLElement* element) {
    if (Text::transform.version != composedVersion_)
        placement_ = Text::transform;
    composeTransform(Text::transform, placement_, element);
    composedVersion_ = Text::transform.version;
}

void TextEntity::readParts(const tinyxml2::XMLElement* element, ResourceManager& manager) {
    const std::string path = getPath();
    cullingCollider_.reset(readCollider(element->FirstChildElement("culling"), &manager, this));
    if (cullingCollider_)
        cullingCollider_->attachTo(&transform());
    physicsBody_ = resourceCast<PhysicsBody>(
        manager.createInlineInstance(element->FirstChildElement("physics"), path, this, false));
    if (physicsBody_)
        physicsBody_->setTransform(&transform());
    Text::transformState =
        manager.resolveReferenceAs<TransformState>(element->FirstChildElement("transformstate"), path, this);
    // Fonts are shared, never owned by what names them.
    font = resourceCast<Font>(manager.resolveReference(element->FirstChildElement("font"), path, nullptr, false));
    rebuild();
    material = manager.resolveReferenceAs<GLMaterial>(element->FirstChildElement("material"), path, this);
    const tinyxml2::XMLElement* text = element->FirstChildElement("text");
    if (text && text->FirstChild() && text->FirstChild()->ToText())
        setText(text->FirstChild()->Value());
}

} // namespace tq
