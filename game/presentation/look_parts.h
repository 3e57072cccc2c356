#pragma once

#include "engine/core/vector.h"

#include "engine/core/name_id.h"

#include <string>

namespace tinyxml2 {
class XMLElement;
}

namespace tq {
class Entity;
class Resource;
class ResourceManager;
} // namespace tq

struct LookServices;

// Small pieces every board look uses on the entities its file defines.

// The time the looks' state machines and tweens run on: the services' channel.
float lookTime(const LookServices& services);
// Sets a float property of the entity's default material (nothing without one, or without the
// property).
void setLookProperty(tq::Entity& entity, tq::NameId property, float value);
// The scenery's hue, saturation and lightness on the entity's material ("HueSatLight").
void tintLook(tq::Entity& entity, const tq::Vector3& hueSatLight);
// The property's value; `missing` without it.
float lookProperty(tq::Entity& entity, tq::NameId property, float missing = -1);
// An entity the element defines inline, owned by the owner; null when it makes none.
tq::Entity* readLookEntity(const tinyxml2::XMLElement* element, tq::ResourceManager& manager, tq::Resource& owner);
// The element of the resource's own file (from the manager's cache); null when it does not read.
const tinyxml2::XMLElement* fileElementOf(const tq::Resource& resource);
