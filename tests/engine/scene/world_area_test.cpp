/*
 * Checks how a world area gets its groups and items, from a file and by calls at run time. The
 * file path has two steps: reading gives the parsed state, with the groups, names, placements and
 * static bits in place, and a reload then loads the items' prototypes. Unloading goes back over
 * the second step only, while resetContents also drops the structure. The second fixture adds
 * groups and elements directly and follows the records kept beside the groups: the id table,
 * memberships, frame lists and the owner's change counter, which must agree after insertions and
 * removals.
 */
#include "engine/scene/world_area.h"

#include "engine/core/resource_manager.h"
#include "engine/physics/sphere.h"
#include "engine/scene/entity.h"
#include "engine/scene/linear_space.h"
#include "engine/scene/point_light.h"
#include "engine/scene/world_manager.h"

#include "tests/engine/scene/partition_elements.h"
#include "tests/support/math_expect.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using tq::BaseInterface;
using tq::EntityInterface;
using tq::EntityResourceInterface;
using tq::RenderFlag::kStatic;
using tq::ResourceState;
using tq::Vector3;
using tq::WorldArea;
using tq::test::PlacedEntity;

// Valid and unusable elements are mixed. Of the nine groups five survive, and items fail in
// different ways: "unplaced" has no prototype, "ghost" names a visibility group that does not
// exist, "wrong" is an entity whose prototype is a light.
constexpr const char* kArea = R"(<area rid="AREA">
  <lightgroups>
    <group type="linear" name="lights"/>
    <group name="untyped"/>
  </lightgroups>
  <visibility>
    <group type="QuadTree" name="props"><split/></group>
    <group type="kd" name="unknown"/>
    <group type="linear"/>
    <group type="linear" name="shared"/>
  </visibility>
  <collisions>
    <group type="bvh" name="solid"><split/></group>
    <group type="linear" name="shared"/>
  </collisions>
  <triggergroups><group type="linear" name="zones"/></triggergroups>
  <static>
    <light name="Sun" group="lights"><prototype rid="PointLight"><parameters radius="30"/></prototype></light>
    <light name="unplaced"/>
    <surface name="floor" collisionable="false"><prototype rid="file://parts/floor.entt"/></surface>
    <entity name="crate" visibility="props" collisions="solid">
      <prototype rid="Entity"><culling rid="sphere"><radius>2</radius></culling></prototype>
      <transform type="euler">1 2 3</transform>
    </entity>
    <entity name="ghost" visibility="missing"><prototype rid="Entity"/></entity>
    <entity name="wrong"><prototype rid="PointLight"/></entity>
    <trigger name="door" group="zones"><prototype rid="TestTrigger" radius="3"/></trigger>
  </static>
  <dynamic>
    <light group="lights"><prototype rid="PointLight"/></light>
    <entity visibility="props" collisions="shared"><prototype rid="Entity" eventFrame="true"/></entity>
    <trigger group="zones"><prototype rid="TestTrigger"/></trigger>
  </dynamic>
</area>)";

tq::NameId id(const std::string& name) { return tq::hashString(name); }

// Elements are compared as untyped addresses. With several base classes one object can have a
// different address per base, so the caller has to convert to the list's own element type first,
// as the check on visibleSurfaces does with its static_cast.
template <class T>
bool holds(const std::vector<T>& list, const void* element) {
    return std::find(list.begin(), list.end(), element) != list.end();
}

class WorldAreaTest : public testing::Test {
protected:
    WorldAreaTest() {
        dir.write("world/parts/floor.entt", R"(<entity rid="Entity" glow="true"/>)");
        path = dir.write("world/area.xml", kArea);
    }

    // The area read from its file (state 4), through the outer manager as streaming does.
    WorldArea* read() {
        auto* area = tq::resourceCast<WorldArea>(outer.get(path, {}, false));
        EXPECT_NE(area, nullptr);
        return area;
    }

    // Null means either that the name is unknown or that the item has another type, so tests for
    // absence call findItem directly.
    template <class T>
    T* item(WorldArea& area, const std::string& name) {
        return dynamic_cast<T*>(area.findItem(id(name)));
    }

    tq::test::TempDir dir;
    std::string path;
    tq::ResourceManager outer;
};

TEST_F(WorldAreaTest, TheFileGivesNamesGroupsAndStaticBits) {
    // The current directory belongs to the ResourceManager class, not to one manager, so reading
    // an area has to leave it as it was.
    const std::string before = tq::ResourceManager::currentDirectory();
    WorldArea* area = read();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->state(), WorldArea::kParsed);
    EXPECT_EQ(tq::ResourceManager::currentDirectory(), before);

    // Groups: the untyped, unknown and nameless ones are skipped, and the collision group
    // "shared" because a visibility group has the name.
    EXPECT_EQ(area->lightGroups.size(), 1u);
    EXPECT_EQ(area->visibilityGroups.size(), 2u);
    EXPECT_EQ(area->collisionGroups.size(), 1u);
    EXPECT_EQ(area->triggerGroups.size(), 1u);
    // 1 light, 2 visibility, 1 collision and 1 trigger group.
    EXPECT_EQ(area->partitions.size(), 5u);
    EXPECT_EQ(area->findCollisionGroup("shared"), nullptr);
    WorldArea::VisibilityGroup* props = area->findVisibilityGroup("props");
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(props->kind(), tq::PartitionKind::Quadtree);

    auto* sun = item<tq::PointLight>(*area, "Sun");
    ASSERT_NE(sun, nullptr);
    EXPECT_TRUE(sun->renderFlags & kStatic);
    // Reading the area creates the item, but its prototype waits for the load step, so the light
    // is not loaded yet. Placement does not wait: the crate already has its position.
    EXPECT_EQ(sun->state(), ResourceState::NotLoaded);
    auto* crate = item<EntityResourceInterface>(*area, "crate");
    ASSERT_NE(crate, nullptr);
    EXPECT_TRUE(crate->renderFlags & kStatic);
    EXPECT_TRUE(tq::test::isNear(crate->transform().position, Vector3{1, 2, 3}));
    // Presence is asserted first because operator[] on the map would insert an empty entry for a
    // missing key.
    ASSERT_TRUE(area->memberships.count(crate));
    EXPECT_EQ(area->memberships[crate].visibilityGroups, (std::vector<WorldArea::VisibilityGroup*>{props}));
    EXPECT_EQ(area->memberships[crate].collisionGroups,
              (std::vector<WorldArea::CollisionGroup*>{area->findCollisionGroup("solid")}));

    auto* floor = item<EntityResourceInterface>(*area, "floor");
    ASSERT_NE(floor, nullptr);
    // A surface is listed by the area itself instead of in a group, so it has no membership and is
    // still found by name; collisionable="false" keeps it out of the collision list.
    EXPECT_TRUE(holds(area->visibleSurfaces, static_cast<EntityInterface*>(floor)));
    EXPECT_TRUE(area->collisionSurfaces.empty());
    EXPECT_FALSE(area->memberships.count(floor));
    EXPECT_NE(item<tq::TriggerInterface>(*area, "door"), nullptr);
    // In no group: read, but not findable; of the wrong family: skipped.
    EXPECT_EQ(area->findItem(id("ghost")), nullptr);
    EXPECT_EQ(area->findItem(id("wrong")), nullptr);

    // Every accepted item counts towards the generated names, whatever its kind, in reading
    // order: lights (Sun 0, the dynamic one 1), surfaces (floor 2), entities (crate 3, ghost
    // 4, the dynamic one 5), triggers (door 6, the dynamic one 7).
    auto* anonymousLight = item<tq::PointLight>(*area, "__Anon1");
    auto* anonymousEntity = item<EntityResourceInterface>(*area, "__Anon5");
    ASSERT_NE(anonymousLight, nullptr);
    ASSERT_NE(anonymousEntity, nullptr);
    EXPECT_FALSE(anonymousLight->renderFlags & kStatic);
    EXPECT_FALSE(anonymousEntity->renderFlags & kStatic);
    EXPECT_NE(item<tq::TriggerInterface>(*area, "__Anon7"), nullptr);

    // Dynamic members clear their group's static bit, except in collision groups.
    EXPECT_FALSE(props->renderFlags & kStatic);
    EXPECT_FALSE(area->lightGroups[0]->renderFlags & kStatic);
    EXPECT_FALSE(area->triggerGroups[0]->renderFlags & kStatic);
    EXPECT_TRUE(area->findCollisionGroup("solid")->renderFlags & kStatic);
    // The dynamic entity asked for the collision group "shared", which was skipped. It does not
    // end up in the visibility group of that name, which therefore keeps its static bit.
    EXPECT_TRUE(area->findVisibilityGroup("shared")->renderFlags & kStatic);
    // The crate and the dynamic entity.
    EXPECT_EQ(props->count(), 2u);
}

TEST_F(WorldAreaTest, TheLoadStepReadsEveryPrototypeAndKeepsTheStructureOverAnUnload) {
    WorldArea* area = read();
    ASSERT_NE(area, nullptr);
    const std::string before = tq::ResourceManager::currentDirectory();
    EXPECT_EQ(area->reload(ResourceState::LoadDeferred, &outer), ResourceState::Loaded);
    EXPECT_EQ(tq::ResourceManager::currentDirectory(), before);

    // Inline prototypes load from their elements, file ones from the area's folder.
    auto* sun = item<tq::PointLight>(*area, "Sun");
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->volume.radius, 30.0f);
    auto* crate = item<tq::Entity>(*area, "crate");
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(crate->cullingCollider(), nullptr);
    EXPECT_EQ(static_cast<tq::Sphere*>(crate->cullingCollider())->radius, 2.0f);
    auto* floor = item<tq::Entity>(*area, "floor");
    ASSERT_NE(floor, nullptr);
    EXPECT_TRUE(floor->renderFlags & tq::RenderFlag::kGlow);
    auto* door = item<tq::test::TestTrigger>(*area, "door");
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->volume.radius, 3.0f);
    auto* dynamicEntity = item<tq::Entity>(*area, "__Anon5");
    ASSERT_NE(dynamicEntity, nullptr);
    EXPECT_EQ(dynamicEntity->eventFlags, tq::EventFlag::kFrame);

    // Loaded again, a state 1 area ignores reloads and unloads to state 5 with its structure.
    EXPECT_EQ(area->reload(ResourceState::LoadRequested, &outer), ResourceState::Loaded);
    // The list of addresses is copied so that the checks below can tell kept groups from new ones
    // that merely look the same.
    const std::vector<WorldArea::VisibilityGroup*> groups = area->visibilityGroups;
    // The file places the crate at 1 2 3. Moving it away lets the later check tell a kept position
    // from one read again.
    crate->transform().moveTo({7, 7, 7});
    area->unload();
    EXPECT_EQ(area->state(), ResourceState::NotLoaded);
    EXPECT_EQ(area->visibilityGroups, groups);
    // The same object as before the unload, so pointers to items stay usable through an unload and
    // a reload; the test goes on using sun and crate.
    EXPECT_EQ(item<tq::Entity>(*area, "crate"), crate);

    // A deferred reload reads the items again but leaves where they were moved.
    EXPECT_EQ(area->reload(ResourceState::LoadDeferred, &outer), ResourceState::Loaded);
    EXPECT_EQ(tq::ResourceManager::currentDirectory(), before);
    EXPECT_EQ(area->visibilityGroups, groups);
    EXPECT_TRUE(tq::test::isNear(crate->transform().position, Vector3{7, 7, 7}));
    ASSERT_NE(crate->cullingCollider(), nullptr);
    EXPECT_EQ(sun->volume.radius, 30.0f);
}

TEST_F(WorldAreaTest, AFullReloadReadsTheFileAgain) {
    WorldArea* area = read();
    ASSERT_NE(area, nullptr);
    area->unload();
    EXPECT_EQ(area->state(), WorldArea::kParsed);
    // After this the old items are gone from the tables, so the crate is looked up again below and
    // no pointer from before the reset is reused.
    area->resetContents();
    EXPECT_EQ(area->state(), ResourceState::LoadRequested);
    EXPECT_TRUE(area->partitions.empty());
    EXPECT_TRUE(area->itemsById.empty());
    EXPECT_TRUE(area->dependents().empty());

    const std::string before = tq::ResourceManager::currentDirectory();
    // Starting from LoadRequested, one reload does both steps: it parses the file and loads the
    // prototypes, which the crate's collider proves.
    EXPECT_EQ(area->reload(ResourceState::LoadRequested, &outer), ResourceState::Loaded);
    EXPECT_EQ(tq::ResourceManager::currentDirectory(), before);
    EXPECT_EQ(area->partitions.size(), 5u);
    auto* crate = item<tq::Entity>(*area, "crate");
    ASSERT_NE(crate, nullptr);
    EXPECT_NE(crate->cullingCollider(), nullptr);
}

// An area built at run time, with its own elements.
class WorldAreaGroupsTest : public testing::Test {
protected:
    // With an owner set, adding a group raises the owner's changeCounter, which the tests read.
    WorldAreaGroupsTest() { area.owner = &owner; }

    // The default 0xC7 stands for a dynamic entity; 0xCF adds 0x08, the static bit. The area gets
    // plain pointers, and entities_ keeps each object in its own allocation, so growing the vector
    // does not move them.
    PlacedEntity* entity(const std::string& name, tq::RenderFlags flags = 0xC7, tq::EventFlags events = 0) {
        entities_.push_back(std::make_unique<PlacedEntity>(tq::test::makeSphere({0, 0, 0}, 1)));
        PlacedEntity* made = entities_.back().get();
        made->id = id(name);
        made->renderFlags = flags;
        made->eventFlags = events;
        return made;
    }

    // A static linear group of each kind, added under the name.
    bool addVisibility(const std::string& name) {
        std::unique_ptr<WorldArea::VisibilityGroup> group = std::make_unique<tq::LinearSpace<EntityInterface*>>();
        group->renderFlags = 0xCF;
        return area.addVisibilityGroup(name, group);
    }
    bool addCollision(const std::string& name) {
        std::unique_ptr<WorldArea::CollisionGroup> group =
            std::make_unique<tq::LinearSpace<tq::CollisionableInterface*>>();
        group->renderFlags = 0xCF;
        return area.addCollisionGroup(name, group);
    }

    tq::WorldManager owner;
    WorldArea area;

private:
    std::vector<std::unique_ptr<PlacedEntity>> entities_;
};

TEST_F(WorldAreaGroupsTest, GroupNamesAreUniqueWithinTheirKind) {
    std::unique_ptr<WorldArea::VisibilityGroup> first = std::make_unique<tq::LinearSpace<EntityInterface*>>();
    // kThreadsafe sends the element to threadsafeFrameItems; with kFrame alone it would go to
    // frameItems, as in the next test.
    PlacedEntity* ticking = entity("ticking", 0xC7, tq::EventFlag::kFrame | tq::EventFlag::kThreadsafe);
    first->add(ticking);
    EXPECT_TRUE(area.addVisibilityGroup("g", first));
    // The call takes the unique_ptr by reference: on success the area owns the group and the
    // caller's pointer is null, on refusal the caller keeps it, as with the second group.
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(owner.changeCounter, 1u);
    // Elements already in the group join the frame lists, but not itemsById.
    EXPECT_EQ(area.threadsafeFrameItems, (std::vector<BaseInterface*>{ticking}));
    EXPECT_EQ(area.findItem(id("ticking")), nullptr);

    std::unique_ptr<WorldArea::VisibilityGroup> second = std::make_unique<tq::LinearSpace<EntityInterface*>>();
    EXPECT_FALSE(area.addVisibilityGroup("g", second));
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(owner.changeCounter, 1u);
    // Added by call, a collision group may share a visibility group's name. The file reader is
    // stricter: it skips such a group.
    EXPECT_TRUE(addCollision("g"));
    EXPECT_EQ(owner.changeCounter, 2u);
    EXPECT_EQ(area.partitions.size(), 2u);
    std::unique_ptr<WorldArea::VisibilityGroup> none;
    EXPECT_FALSE(area.addVisibilityGroup("none", none));
}

TEST_F(WorldAreaGroupsTest, InsertionRecordsTheMemberAndClearsAStaticGroupForADynamicOne) {
    addVisibility("seen");
    addCollision("solid");
    WorldArea::VisibilityGroup* seen = area.findVisibilityGroup("seen");
    WorldArea::CollisionGroup* solid = area.findCollisionGroup("solid");
    PlacedEntity* still = entity("still", 0xCF);
    PlacedEntity* moving = entity("moving", 0xC7, tq::EventFlag::kFrame);

    EXPECT_TRUE(area.insertVisible(seen, still));
    EXPECT_TRUE(seen->renderFlags & kStatic);
    EXPECT_FALSE(area.insertVisible(seen, still));
    EXPECT_EQ(seen->count(), 1u);
    // A dynamic element clears the static bit of a visibility group but not of a collision group.
    EXPECT_TRUE(area.insertCollisionable(solid, moving));
    EXPECT_TRUE(solid->renderFlags & kStatic);
    EXPECT_TRUE(area.insertVisible(seen, moving));
    EXPECT_FALSE(seen->renderFlags & kStatic);
    // In the frame list once, although in two groups.
    EXPECT_EQ(area.frameItems, (std::vector<BaseInterface*>{moving}));
    EXPECT_EQ(area.findItem(id("moving")), moving);
    EXPECT_TRUE(area.addToCollisionGroup("solid", still));
    // An unknown group name gives false; the light call shows this with a null element.
    EXPECT_FALSE(area.addToCollisionGroup("none", still));
    EXPECT_FALSE(area.addToLightGroup("none", nullptr));
}

TEST_F(WorldAreaGroupsTest, RemovingAnItemTakesItOutOfEveryGroupAndList) {
    addVisibility("a");
    addVisibility("b");
    addCollision("c");
    PlacedEntity* member = entity("member", 0xC7, tq::EventFlag::kFrame);
    PlacedEntity* other = entity("other");
    area.insertVisible(area.findVisibilityGroup("a"), member);
    area.insertVisible(area.findVisibilityGroup("b"), member);
    area.insertCollisionable(area.findCollisionGroup("c"), member);
    area.insertVisible(area.findVisibilityGroup("a"), other);

    EXPECT_TRUE(area.removeItem(member));
    EXPECT_EQ(area.findVisibilityGroup("a")->items, (std::vector<EntityInterface*>{other}));
    EXPECT_TRUE(area.findVisibilityGroup("b")->items.empty());
    EXPECT_TRUE(area.findCollisionGroup("c")->items.empty());
    EXPECT_TRUE(area.frameItems.empty());
    EXPECT_EQ(area.findItem(id("member")), nullptr);
    EXPECT_FALSE(area.memberships.count(member));
    EXPECT_EQ(area.findItem(id("other")), other);
    EXPECT_FALSE(area.removeItem(nullptr));
}

TEST_F(WorldAreaGroupsTest, RemovingAnotherAreasItemChangesNothing) {
    addVisibility("a");
    // Ids are hashes of names, so the two entities share one. Removal therefore has to go by the
    // object and not by its id, or it would take out this area's entity instead.
    PlacedEntity* here = entity("same name");
    area.insertVisible(area.findVisibilityGroup("a"), here);
    PlacedEntity* elsewhere = entity("same name");

    EXPECT_FALSE(area.removeItem(elsewhere));
    EXPECT_EQ(area.findItem(id("same name")), here);
    EXPECT_EQ(area.findVisibilityGroup("a")->items, (std::vector<EntityInterface*>{here}));
    // The failed removal must not leave an empty membership entry behind.
    EXPECT_FALSE(area.memberships.count(elsewhere));
}

} // namespace
