/*
 * Gives looks null-tolerant access to an entity's default material, plus the clock and the XML
 * they are built from. The three material functions walk the same path, from entity to renderable
 * to default material, and stop quietly where a link is null. readLookEntity builds an entity from
 * an element, and fileElementOf finds the root element of a resource's file.
 */
#include "game/presentation/look_parts.h"

#include "engine/animation/tween_task.h"
#include "engine/core/resource_manager.h"
#include "engine/render/gl_material.h"
#include "engine/render/property_bind.h"
#include "engine/render/renderable.h"
#include "engine/scene/entity.h"
#include "game/presentation/look_services.h"

#include <tinyxml2.h>

float lookTime(const LookServices& services) { return tq::tweenChannelTime(services.tweens, services.channel); }

void setLookProperty(tq::Entity& entity, tq::NameId property, float value) {
    tq::Renderable* renderable = entity.renderable();
    if (tq::GLMaterial* material = renderable ? renderable->defaultMaterial() : nullptr)
        material->updateProperty(property, value);
}

void tintLook(tq::Entity& entity, const tq::Vector3& hueSatLight) {
    tq::Renderable* renderable = entity.renderable();
    if (tq::GLMaterial* material = renderable ? renderable->defaultMaterial() : nullptr)
        material->updateProperty(tq::hashString("HueSatLight"), hueSatLight);
}

float lookProperty(tq::Entity& entity, tq::NameId property, float missing) {
    tq::Renderable* renderable = entity.renderable();
    tq::GLMaterial* material = renderable ? renderable->defaultMaterial() : nullptr;
    tq::PropertyBase* held = material ? material->findProperty(property) : nullptr;
    // A held property for which as<float>() gives null counts as missing too. The default of -1
    // cannot be told from a stored -1, so pass another value where -1 is possible.
    const auto* value = held ? held->as<float>() : nullptr;
    return value ? value->value() : missing;
}

tq::Entity* readLookEntity(const tinyxml2::XMLElement* element, tq::ResourceManager& manager, tq::Resource& owner) {
    // The entity's files are named relative to the owner's: read after the owner's own load (a
    // capture flag's or goal's looks), they resolve from its folder all the same.
    const tq::ResourceManager::DirectoryScope directory(owner.getPath(), !owner.getPath().empty());
    return tq::resourceCast<tq::Entity>(manager.createInlineInstance(element, owner.getPath(), &owner, false));
}

const tinyxml2::XMLElement* fileElementOf(const tq::Resource& resource) {
    tq::ResourceManager* manager = resource.manager();
    if (!manager || resource.getPath().empty())
        return nullptr;
    const std::string& key = manager->xmlKey();
    const tinyxml2::XMLDocument* document =
        manager->getXmlDocument(resource.getPath(), key.data(), key.size(), false, false);
    // The root element belongs to the document, so the pointer is valid only while that document
    // lives, and callers must not delete it.
    return document ? document->RootElement() : nullptr;
}
