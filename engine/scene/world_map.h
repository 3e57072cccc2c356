#pragma once

#include "engine/core/resource.h"
#include "engine/core/vector.h"

#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tq {

class WorldArea;

// What a world map says of one zone; the world manager makes a runtime zone of it. Polygon
// points are (world x, world z), in document order.
struct WorldZoneDesc {
    std::string name;
    // Owned by the map (inline) or by the map's resource manager (a shared file), never by a zone.
    WorldArea* content = nullptr;
    std::vector<Vector2> polygon;
    // A position below it is outside the zone.
    float height = std::numeric_limits<float>::lowest();
    bool isolated = false;
    bool pvsActive = false;
    bool fullLoad = false;
    bool clearLoad = false;
    bool disableUnload = false;
    bool innerActive = false;
    bool outerActive = false;
    // Names of the zones potentially visible from this one.
    std::vector<std::string> pvs;
    float innerRadius = 0.0f;
    float outerRadius = 0.0f;
};

// A world cut into zones ("WorldMap", alias "WMAP"):
//
//   <worldmap rid="WMAP">
//     <preload rid="file://shared/rock.entt"/>
//     <zone name="yard" clearLoad="true">
//       <content rid="file://yard.area"/>
//       <innerRadius>50</innerRadius>
//       <outerRadius active="false">80</outerRadius>
//       <area height="-10"><p x="0" y="0"/><p x="100" y="0"/><p x="100" y="100"/></area>
//       <pvs><zone name="hall"/></pvs>
//     </zone>
//   </worldmap>
//
// Elements naming the same zone make one descriptor: later ones overwrite its attributes and
// whatever children they have, and append to its polygon and visible set. An unnamed zone is
// named after its element's address. "preload" references are loaded with the map and shared
// through its manager, from which every zone area imports them at its load step.
class WorldMap : public Resource {
    TQ_RESOURCE_CLASS(WorldMap)

    // Always Loaded. Without a resource manager (given or the map's own) no reference is
    // resolved: the zones are read without content.
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;
    // Forgets every zone; the areas stay with their owners.
    void clear() override;

    // A copy of every descriptor, in the order their names first appeared in the file.
    std::vector<WorldZoneDesc> zones() const;

private:
    void readZone(const tinyxml2::XMLElement& element, ResourceManager* manager);
    void readContent(const tinyxml2::XMLElement& element, WorldZoneDesc& zone, ResourceManager* manager);
    WorldZoneDesc& descriptorNamed(const std::string& name);

    std::unordered_map<std::string, WorldZoneDesc> zonesByName_;
    // Zone names in the order of their first element.
    std::vector<std::string> order_;
};

} // namespace tq
