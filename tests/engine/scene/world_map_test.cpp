/*
 * Tests how a world map is read from XML into zone descriptors. The fixture writes a map and the
 * two files it refers to into a temporary folder. The main test loads that map through a resource
 * manager, then checks each merged descriptor, the content it points to and who holds that
 * content. Another test reads the same XML with no manager, which shows the parts of a zone that
 * depend on one. The registration test only compares type ids.
 */
#include "engine/scene/world_map.h"

#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/scene/point_light.h"
#include "engine/scene/world_area.h"

#include "tests/engine/scene/read_xml.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace {

using tq::Vector2;
using tq::WorldArea;
using tq::WorldMap;
using tq::WorldZoneDesc;

// Four zone elements give three zones, since "yard" appears twice. The third point of its first
// area has no y, which reads as 0, so the polygon holds (100, 0) twice.
constexpr const char* kMap = R"(<worldmap rid="WMAP">
  <preload rid="file://shared/sun.light"/>
  <zone name="yard" clearLoad="true" fullLoad="1">
    <content rid="file://areas/yard.area"/>
    <innerRadius>50</innerRadius>
    <outerRadius active="false">80</outerRadius>
    <area height="-10"><p x="0" y="0"/><p x="100" y="0"/><p x="100"/></area>
    <pvs><zone name="hall"/><zone/><zone name="nowhere"/></pvs>
  </zone>
  <zone name="hall" isolated="true" disableUnload="true">
    <content rid="AREA"><lightgroups><group type="linear" name="lights"/></lightgroups></content>
    <pvs active="false"/>
  </zone>
  <zone name="yard" fullLoad="true">
    <area><p x="0" y="100"/></area>
    <pvs><zone name="cellar"/></pvs>
  </zone>
  <zone><content rid="file://shared/sun.light"/></zone>
</worldmap>)";

class WorldMapTest : public testing::Test {
protected:
    WorldMapTest() {
        dir.write("world/shared/sun.light", R"(<light rid="PointLight"/>)");
        dir.write("world/areas/yard.area", R"(<area rid="AREA"/>)");
        path = dir.write("world/main.wmap", kMap);
    }

    // Members are destroyed in reverse order, so this object outlives the manager that loads from
    // its folder.
    tq::test::TempDir dir;
    std::string path;
    tq::ResourceManager manager;
};

TEST_F(WorldMapTest, RegistersUnderItsNameAndTag) {
    const tq::ResourceTypeRegistry& registry = tq::ResourceTypeRegistry::instance();
    EXPECT_EQ(WorldMap::kTypeId, tq::hashTypeName("WorldMap"));
    EXPECT_EQ(registry.typeIdOf("WorldMap"), WorldMap::kTypeId);
    EXPECT_EQ(registry.typeIdOf("WMAP"), WorldMap::kTypeId);
}

TEST_F(WorldMapTest, ReadsZonesMergingThoseOfOneName) {
    auto* map = tq::resourceCast<WorldMap>(manager.get(path));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->state(), tq::ResourceState::Loaded);
    // This is a copy, so the references taken from it below do not depend on the map's own list,
    // which clear() empties at the end.
    const std::vector<WorldZoneDesc> zones = map->zones();
    ASSERT_EQ(zones.size(), 3u);

    const WorldZoneDesc& yard = zones[0];
    EXPECT_EQ(yard.name, "yard");
    // The second "yard" element sets the attributes again and adds a point and a name.
    EXPECT_FALSE(yard.clearLoad);
    EXPECT_TRUE(yard.fullLoad);
    EXPECT_FALSE(yard.isolated);
    EXPECT_EQ(yard.polygon, (std::vector<Vector2>{{0, 0}, {100, 0}, {100, 0}, {0, 100}}));
    // The second area element has no height, yet -10 survives: unlike the flags, a missing height
    // does not reset the value.
    EXPECT_EQ(yard.height, -10.0f);
    EXPECT_EQ(yard.innerRadius, 50.0f);
    EXPECT_TRUE(yard.innerActive);
    // An inactive radius keeps its number; only the flag beside it changes. The inner radius has
    // no active attribute and counts as active.
    EXPECT_EQ(yard.outerRadius, 80.0f);
    EXPECT_FALSE(yard.outerActive);
    EXPECT_TRUE(yard.pvsActive);
    // Unnamed entries are skipped; names of no zone stay until the manager links the sets.
    EXPECT_EQ(yard.pvs, (std::vector<std::string>{"hall", "nowhere", "cellar"}));
    ASSERT_NE(yard.content, nullptr);
    EXPECT_EQ(yard.content->name, "yard");
    EXPECT_EQ(yard.content->nameId, tq::hashString("yard"));
    EXPECT_EQ(yard.content->sharedManager, &manager);
    // The zone points to the very object the manager holds for that file, not to a separate one.
    EXPECT_EQ(yard.content, manager.find(dir.file("world/areas/yard.area")));

    const WorldZoneDesc& hall = zones[1];
    EXPECT_EQ(hall.name, "hall");
    EXPECT_TRUE(hall.isolated);
    EXPECT_TRUE(hall.disableUnload);
    // An isolated zone's set is active whatever its pvs element says.
    EXPECT_TRUE(hall.pvsActive);
    EXPECT_TRUE(hall.pvs.empty());
    ASSERT_NE(hall.content, nullptr);
    EXPECT_EQ(hall.content->name, "hall");
    EXPECT_EQ(hall.content->lightGroups.size(), 1u);
    // Defined in the map, so owned by it.
    EXPECT_NE(std::find(map->dependents().begin(), map->dependents().end(), hall.content), map->dependents().end());

    // The nameless zone is named after its element; its content is a light, not an area.
    const WorldZoneDesc& nameless = zones[2];
    // Needed beside the hex check, because find_first_not_of also returns npos for an empty
    // string.
    EXPECT_FALSE(nameless.name.empty());
    EXPECT_EQ(nameless.name.find_first_not_of("0123456789abcdef"), std::string::npos) << nameless.name;
    EXPECT_EQ(nameless.content, nullptr);
    // With no area, radius or pvs element, the zone has the lowest possible floor and its switches
    // are off.
    EXPECT_EQ(nameless.height, std::numeric_limits<float>::lowest());
    EXPECT_FALSE(nameless.innerActive);
    EXPECT_FALSE(nameless.pvsActive);

    // Preloaded resources are shared through the map's manager.
    auto* sun = tq::resourceCast<tq::PointLight>(manager.find(dir.file("world/shared/sun.light")));
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->state(), tq::ResourceState::Loaded);

    map->clear();
    EXPECT_TRUE(map->zones().empty());
}

TEST_F(WorldMapTest, WithoutAManagerZonesHaveNoContent) {
    WorldMap map;
    // Loading still succeeds without a manager, but even the area written inline in "hall" yields
    // no content.
    EXPECT_EQ(tq::test::loadXml(map, kMap, nullptr), tq::ResourceState::Loaded);
    const std::vector<WorldZoneDesc> zones = map.zones();
    ASSERT_EQ(zones.size(), 3u);
    for (const WorldZoneDesc& zone : zones)
        EXPECT_EQ(zone.content, nullptr) << zone.name;
    EXPECT_EQ(zones[0].innerRadius, 50.0f);
}

} // namespace
