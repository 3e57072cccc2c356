/*
 * Reads a text entity from its element and passes collider questions on to its EntityColliders
 * member. readXml takes the placement first, then readParts fetches the colliders, transform
 * state, font and material, and the string last, so that setText runs with the font already in
 * place.
 */
#include "engine/scene/text_entity.h"

#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/render/font.h"
#include "engine/render/gl_material.h"
#include "engine/render/transform_state.h"

namespace tq {

TQ_REGISTER_RESOURCE(TextEntity);

PhysicsActor* TextEntity::physicsActor() { return colliders_.physicsActor(); }

Collider* TextEntity::collider() { return colliders_.collider(); }

void TextEntity::updateColliders() { colliders_.update(); }

Collider* TextEntity::cullingCollider() { return colliders_.cullingCollider(); }

// The transform, the transform state and the state machine keep their values.
void TextEntity::clear() {
    font = nullptr;
    material = nullptr;
    colliders_.physicsBody = nullptr;
    colliders_.culling.reset();
    text_.clear();
}

ResourceState TextEntity::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    if (!manager)
        return ResourceState::Refused;
    placement_.read(*this, Text::transform, element);
    readParts(element, *manager);
    return ResourceState::Loaded;
}

void TextEntity::readParts(const tinyxml2::XMLElement* element, ResourceManager& manager) {
    const std::string path = getPath();
    colliders_.read(element, manager, *this, Text::transform);
    Text::transformState =
        manager.resolveReferenceAs<TransformState>(element->FirstChildElement("transformstate"), path, this);
    // Fonts are shared, never owned by what names them.
    font = resourceCast<Font>(manager.resolveReference(element->FirstChildElement("font"), path, nullptr, false));
    rebuild();
    material = manager.resolveReferenceAs<GLMaterial>(element->FirstChildElement("material"), path, this);
    const tinyxml2::XMLElement* text = element->FirstChildElement("text");
    // Only a text node as the very first child counts: an empty element, or one that opens with a
    // comment or a child element, leaves the string as it was.
    if (text && text->FirstChild() && text->FirstChild()->ToText())
        setText(text->FirstChild()->Value());
}

} // namespace tq
