#include "game/rules/tower.h"

#include "engine/core/resource_type_registry.h"

#include <tinyxml2.h>

TQ_REGISTER_RESOURCE(Tower, "PTWR");

tq::ResourceState Tower::readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) {
    const tq::ResourceState read = Entity::readXml(element, manager);
    const tinyxml2::XMLElement* properties = element->FirstChildElement("properties");
    const tinyxml2::XMLElement* hp = properties ? properties->FirstChildElement("hitpoints") : nullptr;
    if (hp && hp->QueryIntText(&hitpoints) == tinyxml2::XML_SUCCESS)
        maxHitpoints = hitpoints;
    return read;
}

void Tower::setHitpoints(int32_t hp) { hitpoints = maxHitpoints = hp; }
