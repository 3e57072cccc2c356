/*
 * Reads a world's XML into zone descriptors: flags, radii, outline, visible set and content area.
 * readXml goes through the zone elements, and readZone fills the descriptor that descriptorNamed
 * finds or creates for the element's name. Descriptors are kept by name, with a separate list of
 * names for document order, and zones returns copies in that order. Visible sets stay plain names
 * here; WorldManager::addZones turns them into links.
 */
#include "engine/scene/world_map.h"
#include "engine/core/log.h"

#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/scene/world_area.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace tq {
namespace {

// An unnamed zone element is a zone of its own: its name is the element's address.
std::string zoneName(const tinyxml2::XMLElement& element) {
    if (const char* name = element.Attribute("name"))
        return name;
    // Two hex digits for each byte of the address and the terminator: 17 characters for an 8-byte
    // pointer.
    char address[2 * sizeof(uintptr_t) + 1];
    std::snprintf(address, sizeof address, "%" PRIxPTR, reinterpret_cast<uintptr_t>(&element));
    return address;
}

// A radius child: its text is the radius, its "active" attribute (true when absent) whether the
// zone uses it. Nothing changes without the child.
void readRadius(const tinyxml2::XMLElement* child, float& radius, bool& active) {
    if (!child)
        return;
    // Text that is not a number leaves the radius as it was, while the active flag is still set.
    child->QueryFloatText(&radius);
    active = child->BoolAttribute("active", true);
}

void readArea(const tinyxml2::XMLElement* area, WorldZoneDesc& zone) {
    if (!area)
        return;
    area->QueryFloatAttribute("height", &zone.height);
    // A missing coordinate counts as 0, and points are kept in document order.
    for (const tinyxml2::XMLElement* p = area->FirstChildElement("p"); p; p = p->NextSiblingElement("p"))
        zone.polygon.push_back({p->FloatAttribute("x", 0.0f), p->FloatAttribute("y", 0.0f)});
}

void readPvs(const tinyxml2::XMLElement* pvs, WorldZoneDesc& zone) {
    if (!pvs)
        return;
    zone.pvsActive = pvs->BoolAttribute("active", true);
    for (const tinyxml2::XMLElement* other = pvs->FirstChildElement("zone"); other;
         other = other->NextSiblingElement("zone"))
        if (const char* name = other->Attribute("name"))
            zone.pvs.emplace_back(name);
}

} // namespace

TQ_REGISTER_RESOURCE(WorldMap, "WMAP");

ResourceState WorldMap::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    ResourceManager* loader = manager ? manager : this->manager();
    if (!loader)
        logLine("World map without a resource manager, its zones have no content: %s", getPath().c_str());
    for (const tinyxml2::XMLElement* zone = element->FirstChildElement("zone"); zone;
         zone = zone->NextSiblingElement("zone"))
        readZone(*zone, loader);
    // Without a loader the preloads are skipped, and the map still counts as loaded.
    for (const tinyxml2::XMLElement* preload = element->FirstChildElement("preload"); loader && preload;
         preload = preload->NextSiblingElement("preload"))
        loader->resolveReference(preload, getPath(), this, false);
    return ResourceState::Loaded;
}

WorldZoneDesc& WorldMap::descriptorNamed(const std::string& name) {
    // A name met again yields the existing descriptor at its first place in the order. The second
    // element then sets the flags anew and adds its points and visible zones to those already
    // there.
    const auto [entry, added] = zonesByName_.try_emplace(name);
    if (added) {
        entry->second.name = name;
        order_.push_back(name);
    }
    return entry->second;
}

void WorldMap::readZone(const tinyxml2::XMLElement& element, ResourceManager* manager) {
    WorldZoneDesc& zone = descriptorNamed(zoneName(element));
    zone.isolated = element.BoolAttribute("isolated", false);
    zone.clearLoad = element.BoolAttribute("clearLoad", false);
    zone.fullLoad = element.BoolAttribute("fullLoad", false);
    zone.disableUnload = element.BoolAttribute("disableUnload", false);
    readContent(element, zone, manager);
    readRadius(element.FirstChildElement("innerRadius"), zone.innerRadius, zone.innerActive);
    readRadius(element.FirstChildElement("outerRadius"), zone.outerRadius, zone.outerActive);
    readArea(element.FirstChildElement("area"), zone);
    readPvs(element.FirstChildElement("pvs"), zone);
    // Has to follow readPvs, whose active attribute could otherwise switch the visible set of an
    // isolated zone off.
    if (zone.isolated)
        zone.pvsActive = true;
}

// Only an area is taken; it is named after the zone and imports the map's shared resources.
void WorldMap::readContent(const tinyxml2::XMLElement& element, WorldZoneDesc& zone, ResourceManager* manager) {
    const tinyxml2::XMLElement* content = element.FirstChildElement("content");
    if (!content || !manager)
        return;
    auto* area = resourceCast<WorldArea>(manager->resolveReference(content, getPath(), this, false));
    if (!area)
        return;
    // WorldManager::loadedArea searches by the area's name, so it must match the zone's.
    area->setName(zone.name);
    // The streaming worker passes this manager to reload when it loads the area.
    area->sharedManager = manager;
    zone.content = area;
}

void WorldMap::clear() {
    // Both containers are emptied together, because zones looks up every name in order_ without
    // checking that it is found.
    zonesByName_.clear();
    order_.clear();
}

std::vector<WorldZoneDesc> WorldMap::zones() const {
    std::vector<WorldZoneDesc> copies;
    copies.reserve(order_.size());
    // The copies share their content pointers with the map's own descriptors.
    for (const std::string& name : order_)
        copies.push_back(zonesByName_.find(name)->second);
    return copies;
}

} // namespace tq
