/*
 * Drives a culling batch with small hand-built worlds and checks which elements land in which
 * result slots. A job names a shape, a world and a result; during a pass the batch turns it into
 * rules, one per visibility group, surface entity or light group, and the rules fill the result's
 * lists. The world's change counter decides when a job's rules are built again. Persistent work
 * stays for later passes, transient work is gone after one. The last test compares passes on the
 * job pool with passes on one thread.
 */
#include "engine/scene/culling_batch.h"

#include "engine/core/task_worker.h"
#include "engine/scene/linear_space.h"
#include "engine/scene/point_light.h"
#include "engine/scene/world_manager.h"

#include "tests/engine/scene/partition_elements.h"
#include "tests/engine/scene/random_scene.h"
#include "tests/support/assert_death.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using tq::CullingBatch;
using tq::EntityInterface;
using tq::MapCullingResult;
using tq::Vector3;
using tq::test::PlacedEntity;
namespace Kind = tq::CullingJobKind;
using Lifetime = tq::CullingLifetime;

const tq::CullingFilter<EntityInterface*> kAllEntities = [](EntityInterface*) { return true; };
const tq::CullingFilter<tq::Light*> kAllLights = [](tq::Light*) { return true; };

// An entity that shows a surface.
class SurfaceEntity : public PlacedEntity {
public:
    SurfaceEntity() : PlacedEntity(tq::test::makeSphere({0, 0, 0}, 1)) {
        surface.bounds.setHalfLengths({1, 1, 1});
        // Two sections carry key 7 and the one listed between them key 3, so merging has to reach
        // past a neighbour. The sections of key 7 start at indices 6 and 12, which at four bytes
        // an index are the byte offsets 24 and 48 expected further down.
        surface.sections = {tq::MeshSection{0, 6, 3, 7}, tq::MeshSection{0, 0, 3, 3}, tq::MeshSection{0, 12, 3, 7}};
    }
    // Both arguments are ignored, so the batch finds this surface whatever it asks for.
    tq::MeshSurface* effectSurface(uint64_t, tq::RenderEffectKey) override { return &surface; }

    tq::MeshSurface surface;
};

// A world manager whose own area holds two visibility groups, a light group and a surface
// entity, and a sphere at the origin to cull with.
class CullingBatchTest : public ::testing::Test {
protected:
    CullingBatchTest() {
        for (const char* name : {"near", "far"}) {
            std::unique_ptr<tq::WorldArea::VisibilityGroup> group = std::make_unique<tq::LinearSpace<EntityInterface*>>();
            // The raw pointer is taken first: a unique_ptr cannot be copied, so the call below
            // gets it by reference and may leave it empty.
            groups.push_back(group.get());
            world.area.addVisibilityGroup(name, group);
        }
        // Seen from the culling sphere of radius 5 at the origin, the near entity spans x from 1
        // to 3 and lies inside, the far one spans 49 to 51 and lies outside. The light spans 0 to
        // 2, inside as well.
        world.area.insertVisible(groups[0], &nearEntity);
        world.area.insertVisible(groups[1], &farEntity);
        lights.add(&light);
        world.area.lightGroups.push_back(&lights);
        world.area.visibleSurfaces.push_back(&surfaceEntity);
        light.volume.radius = 1;
        light.volume.moveTo({1, 0, 0});
        shape.update();
    }

    void addJob(CullingBatch& batch, tq::CullingResultInterface& into, tq::CullingJobKinds kinds,
                Lifetime lifetime = Lifetime::Persistent) {
        // The job holds addresses of the fixture's shape and world and of the given result, so
        // these have to stay alive for as long as the batch runs passes with it.
        batch.addJob({.shape = &shape,
                      .worldManager = &world,
                      .result = &into,
                      .mask = tq::RenderFlag::kVisible,
                      .kinds = kinds,
                      .entityFilter = kAllEntities,
                      .lightFilter = kAllLights},
                     lifetime);
    }

    tq::WorldManager world;
    std::vector<tq::WorldArea::VisibilityGroup*> groups;
    tq::LinearSpace<tq::Light*> lights;
    PlacedEntity nearEntity{tq::test::makeSphere({2, 0, 0}, 1)};
    PlacedEntity farEntity{tq::test::makeSphere({50, 0, 0}, 1)};
    SurfaceEntity surfaceEntity;
    tq::PointLight light;
    tq::Sphere shape{5};
    MapCullingResult result;
};

TEST_F(CullingBatchTest, AJobBuildsOneRulePerSourceWithSlotsDealtFromTheTop) {
    CullingBatch batch;
    addJob(batch, result, Kind::kVisibilityGroups | Kind::kSurfaces | Kind::kLightGroups);
    // A job builds no rules while the counter is 0, so it is raised before the first pass.
    world.changeCounter = 1;
    batch.runPersistent();
    // Two visibility groups, one surface entity and one light group make 2 + 1 + 1 = 4 rules.
    EXPECT_EQ(batch.ruleCount(), 4u);
    EXPECT_EQ(result.partitionCount(true), 2u);
    EXPECT_EQ(result.partitionCount(false), 0u);
    EXPECT_EQ(result.meshCount(true), 1u);
    EXPECT_EQ(result.lightCount(true), 1u);
    // The first group takes the last slot.
    EXPECT_EQ(result.partitionList(1, true), (tq::EntityList{&nearEntity}));
    EXPECT_TRUE(result.partitionList(0, true).empty());
    EXPECT_EQ(result.lightList(0, true), (tq::LightList{&light}));

    // The surface entity's record holds its root and its sections merged by key.
    const tq::MeshCullingRecord& record = result.meshRecord(0, true);
    EXPECT_EQ(record.entity, &surfaceEntity);
    ASSERT_EQ(record.nodes.size(), 1u);
    ASSERT_EQ(record.groupCount, 2u);
    // Groups stand in the order in which their keys first appear in the section list: 7, then 3.
    EXPECT_EQ(record.groups[0].key, 7);
    EXPECT_EQ(record.groups[0].byteOffsets, (std::vector<uint64_t>{24, 48}));
    EXPECT_EQ(record.groups[1].key, 3);

    // Nothing changed: the same rules run again into the same slots.
    farEntity.shape->moveTo({3, 0, 0});
    batch.runPersistent();
    EXPECT_EQ(batch.ruleCount(), 4u);
    EXPECT_EQ(result.partitionList(0, true), (tq::EntityList{&farEntity}));
}

TEST_F(CullingBatchTest, AJobWaitsForTheFirstChangeAndFollowsLaterOnes) {
    CullingBatch batch;
    world.changeCounter = 0;
    // Slot 4 plus one makes a count of 5 before the job has run. That it survives the first pass
    // shows that a waiting job does not even reset its result; the first rebuild then brings it
    // down to the two groups.
    result.reservePartitions(4, 1, true);
    addJob(batch, result, Kind::kVisibilityGroups);
    batch.runPersistent();
    EXPECT_EQ(batch.ruleCount(), 0u);
    EXPECT_EQ(result.partitionCount(true), 5u);

    world.changeCounter = 1;
    batch.runPersistent();
    EXPECT_EQ(batch.ruleCount(), 2u);
    EXPECT_EQ(result.partitionCount(true), 2u);

    // A third group: the rules of the job are replaced, not added to.
    std::unique_ptr<tq::WorldArea::VisibilityGroup> third = std::make_unique<tq::LinearSpace<EntityInterface*>>();
    world.area.addVisibilityGroup("third", third);
    // The test leaves the counter alone, so adding the group is enough to bring on the rebuild. If
    // the old rules stayed, the count would be 2 + 3 = 5.
    batch.runPersistent();
    EXPECT_EQ(batch.ruleCount(), 3u);
    EXPECT_EQ(result.partitionCount(true), 3u);
}

TEST_F(CullingBatchTest, JobsWithoutSourcesOnlyResetTheirResult) {
    CullingBatch batch;
    result.reserveLights(0, 1, true);
    // A stale light is planted in the list, so that an untouched result could not pass for a reset
    // one.
    result.lightList(0, true).push_back(&light);
    addJob(batch, result, 0);
    world.changeCounter = 1;
    batch.runPersistent();
    EXPECT_EQ(batch.ruleCount(), 0u);
    EXPECT_EQ(result.lightCount(true), 0u);
    EXPECT_TRUE(result.lightList(0, true).empty());
}

TEST_F(CullingBatchTest, JobsOfOneShapeAndWorldShareTheirKey) {
    // The addresses are made up and must not be followed: the key comes from the pointer values
    // alone.
    EXPECT_EQ(tq::CullingJob::makeKey(reinterpret_cast<tq::Collider*>(0x1000), reinterpret_cast<tq::WorldManager*>(0x2000)),
              0x500F5CA2FAC65723u);
    CullingBatch batch;
    MapCullingResult other;
    // The jobs draw on different sources, so the result tells whose rules are left: two partition
    // rules are built first, then removed when the second job adds its single light rule.
    addJob(batch, result, Kind::kVisibilityGroups);
    addJob(batch, other, Kind::kLightGroups);
    world.changeCounter = 1;
    batch.runPersistent();
    // The second job's rebuild removed the first one's rules along with its own.
    EXPECT_EQ(batch.ruleCount(), 1u);
    EXPECT_EQ(other.lightCount(true), 1u);
}

TEST_F(CullingBatchTest, RemovingByKeyKeepsOtherRules) {
    CullingBatch batch;
    for (uint64_t i = 0; i < 5; ++i)
        batch.addPartitionRule(&shape, groups[0], tq::kCullInside, &result, i, i % 2, tq::RenderFlag::kVisible,
                               kAllEntities, i == 4 ? Lifetime::Transient : Lifetime::Persistent);
    EXPECT_EQ(batch.removeRulesByKey(0), 2u);
    EXPECT_EQ(batch.removeRulesByKey(1), 0u);
}

TEST_F(CullingBatchTest, TransientWorkLivesForOnePass) {
    CullingBatch batch;
    MapCullingResult transientResult;
    addJob(batch, transientResult, Kind::kVisibilityGroups, Lifetime::Transient);
    // This rule is added directly, beside the job, with a key of its own. No index is given, and
    // its list is read from slot 0 below.
    batch.addLightRule({.shape = &shape, .mode = tq::kCullBoth, .result = &result, .key = 99, .mask = tq::RenderFlag::kVisible},
                       &lights, kAllLights, Lifetime::Transient);
    world.changeCounter = 1;
    batch.runTransient();
    // The results outlive the pass although the job and the rules that filled them are dropped at
    // its end.
    EXPECT_EQ(transientResult.partitionList(1, true), (tq::EntityList{&nearEntity}));
    EXPECT_EQ(result.lightList(0, true), (tq::LightList{&light}));
    EXPECT_TRUE(batch.transientJobs().empty());
    EXPECT_EQ(batch.ruleCount(), 0u);
}

TEST_F(CullingBatchTest, MeshRulesHonourTheMaskAndTheSurface) {
    CullingBatch batch;
    // The three rules share key 1 and differ in slot, mode and mask; a slot of its own keeps one
    // rule's record apart from the next.
    const auto slot = [this](tq::CullingMode mode, uint64_t index, tq::RenderFlags mask) {
        return tq::CullingRuleDesc{.shape = &shape, .mode = mode, .result = &result, .index = index, .key = 1, .mask = mask};
    };
    batch.addMeshRule(slot(tq::kCullBoth, 0, tq::RenderFlag::kVisible), &surfaceEntity, &surfaceEntity.surface,
                      Lifetime::Persistent);
    batch.addMeshRule(slot(tq::kCullInside, 1, tq::RenderFlag::kVisible), &surfaceEntity, nullptr,
                      Lifetime::Persistent);
    batch.addMeshRule(slot(tq::kCullInside, 2, tq::RenderFlag::kGlow), &surfaceEntity, &surfaceEntity.surface,
                      Lifetime::Persistent);
    batch.runPersistent();
    // The first rule culls for both sides and so reserves slot 0 in both lists, but the entity
    // lies inside, which leaves the outside record without nodes. The two inside rules reserve
    // nothing outside, hence the count of 1 there.
    EXPECT_EQ(result.meshRecord(0, true).groupCount, 2u);
    EXPECT_TRUE(result.meshRecord(0, false).nodes.empty());
    EXPECT_EQ(result.meshCount(false), 1u);
    // A null surface or a mask the entity misses: the record names the entity, and holds
    // neither nodes nor groups.
    for (uint64_t slot : {1u, 2u}) {
        EXPECT_EQ(result.meshRecord(slot, true).entity, &surfaceEntity);
        EXPECT_TRUE(result.meshRecord(slot, true).nodes.empty());
        EXPECT_EQ(result.meshRecord(slot, true).groupCount, 0u);
    }
}

// Items are places of the running pass's run list; outside a pass the list is empty.
TEST(CullingBatchDeathTest, AnItemOutsideTheRunListIsAsserted) {
    CullingBatch batch;
    TQ_EXPECT_ASSERT(batch.runItem(0, 0), "item < runList_.size");
}

// Many groups culled on the job pool, with entities whose colliders follow a parent that moved
// since the last pass: the game thread refreshes those transforms before the rules run, so
// the threads only read them. The results match a pass on one thread.
TEST(CullingBatchThreadsTest, RulesRunOnThePoolAndMatchASerialPass) {
    // A fixed seed gives the same sequence of random numbers on every run, so a mismatch can be
    // reproduced.
    std::mt19937 random(7);
    tq::WorldManager world;
    // Declared before the entities and therefore destroyed after them, so the colliders attached
    // to it do not outlive their parent.
    tq::HierarchyTransform carrier;
    std::vector<std::unique_ptr<PlacedEntity>> entities;
    for (int g = 0; g < 24; ++g) {
        // The index wraps over nine configurations: with 24 groups the first six are used three
        // times and the last three twice.
        std::unique_ptr<tq::WorldArea::VisibilityGroup> group =
            tq::test::configured<EntityInterface*>(tq::test::kPartitionConfigurations[g % 9]);
        for (int i = 0; i < 40; ++i) {
            entities.push_back(std::make_unique<PlacedEntity>(tq::test::makeSphere(tq::test::randomPoint(random, 50), 2)));
            entities.back()->shape->attachTo(&carrier);
            group->add(entities.back().get());
        }
        // Building comes after the group has received its 40 entities.
        group->build();
        world.area.addVisibilityGroup("group" + std::to_string(g), group);
    }
    tq::Frustum frustum;
    frustum.setPerspective(1, 1.5f, 0.5f, 80);
    frustum.moveTo({0, 0, 40});

    tq::TaskWorker pool;
    CullingBatch parallel;
    // Only this batch gets the pool. The two jobs differ in nothing but their result, so a
    // difference between the lists comes from how the rules were run.
    parallel.attach(pool);
    CullingBatch serial;
    MapCullingResult parallelResult;
    MapCullingResult serialResult;
    // The counter is not set by hand here: with the groups added above, the first pass already
    // builds its 24 rules.
    for (auto [batch, into] : {std::pair{&parallel, &parallelResult}, std::pair{&serial, &serialResult}})
        batch->addJob({.shape = &frustum,
                       .worldManager = &world,
                       .result = into,
                       .mask = tq::RenderFlag::kVisible,
                       .kinds = Kind::kVisibilityGroups,
                       .entityFilter = kAllEntities,
                       .lightFilter = kAllLights},
                      Lifetime::Persistent);
    for (int frame = 0; frame < 4; ++frame) {
        // Moving the parent shifts all 24 * 40 = 960 entities without touching their own
        // transforms, to x offsets 0, 3, 6 and 9 over the four frames.
        carrier.moveTo({static_cast<float>(frame) * 3, 0, 0});
        parallel.runPersistent();
        serial.runPersistent();
        ASSERT_EQ(parallelResult.partitionCount(true), 24u);
        // Lists are compared with their order, so threads must not change the sequence of entities
        // within a slot.
        for (uint64_t slot = 0; slot < 24; ++slot)
            ASSERT_EQ(parallelResult.partitionList(slot, true), serialResult.partitionList(slot, true)) << frame;
    }
    // The pool is stopped after the last pass, while the batch attached to it still exists.
    pool.stop();
}

} // namespace
