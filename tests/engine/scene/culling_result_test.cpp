/*
 * Checks how a culling result manages its slots for partitions, meshes and lights, each kept apart
 * for inside and outside. Reserving raises a count to the end of the requested range, resetting
 * sets it back to 0 but keeps the storage for the next pass, and clearing or resetting one kind
 * leaves the others alone.
 */
#include "engine/scene/culling_result.h"

#include "tests/engine/scene/partition_elements.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using tq::MapCullingResult;

TEST(CullingResultTest, ReservationGrowsStorageAndRaisesOnlyLowerCounts) {
    MapCullingResult result;
    EXPECT_EQ(result.partitionCount(true), 0u);
    // The arguments are first slot and number of slots, so the count becomes 9 + 1 = 10.
    result.reservePartitions(9, 1, true);
    EXPECT_EQ(result.partitionCount(true), 10u);
    EXPECT_EQ(result.partitionCount(false), 0u);
    // The capacity serves as a marker: if it is still there after the reset, the list was kept and
    // not built anew.
    result.partitionList(9, true).reserve(64);

    // A lower slot leaves the count where it is.
    result.reservePartitions(3, 1, true);
    EXPECT_EQ(result.partitionCount(true), 10u);

    // After a reset the count reads 0 and the storage stays, so a lower slot raises it to 4
    // without shrinking anything.
    result.reset(tq::CullingList::kPartitions);
    EXPECT_EQ(result.partitionCount(true), 0u);
    result.reservePartitions(3, 1, true);
    EXPECT_EQ(result.partitionCount(true), 4u);
    EXPECT_GE(result.partitionList(9, true).capacity(), 64u);

    result.reserveMeshes(0, 2, false);
    // Slot 4 plus one gives 5 lights, as slot 0 plus two gives 2 meshes.
    result.reserveLights(4, 1, false);
    EXPECT_EQ(result.meshCount(false), 2u);
    EXPECT_EQ(result.lightCount(false), 5u);
    EXPECT_EQ(result.meshRecord(1, false).groups.size(), tq::MeshCullingRecord::kInitialGroups);
}

TEST(CullingResultTest, ResetEmptiesAndClearFreesOnlyTheChosenKinds) {
    tq::test::PlacedEntity entity;
    MapCullingResult result;
    for (bool inside : {true, false}) {
        result.reservePartitions(0, 1, inside);
        result.reserveMeshes(0, 1, inside);
        result.reserveLights(0, 1, inside);
        result.partitionList(0, inside).push_back(&entity);
        // Null stands in for lights and nodes here, since only the sizes of these lists are
        // checked.
        result.lightList(0, inside).push_back(nullptr);
        result.meshRecord(0, inside).entity = &entity;
        result.meshRecord(0, inside).nodes.push_back(nullptr);
    }

    result.clear(tq::CullingList::kLights);
    EXPECT_EQ(result.lightCount(true), 0u);
    EXPECT_EQ(result.lightCount(false), 0u);
    EXPECT_EQ(result.partitionCount(false), 1u);
    EXPECT_EQ(result.partitionList(0, false).size(), 1u);
    EXPECT_EQ(result.meshRecord(0, true).entity, &entity);

    result.reset(tq::CullingList::kMeshes);
    for (bool inside : {true, false}) {
        EXPECT_EQ(result.meshCount(inside), 0u);
        // Slot 0 can still be read although the count is 0. Its entity pointer must be null by
        // then, or the next pass could find a record naming an entity from the last one.
        EXPECT_EQ(result.meshRecord(0, inside).entity, nullptr);
        EXPECT_TRUE(result.meshRecord(0, inside).nodes.empty());
        EXPECT_EQ(result.partitionList(0, inside).size(), 1u);
    }
}

TEST(CullingResultTest, MovingTakesTheStorage) {
    tq::test::PlacedEntity entity;
    MapCullingResult source;
    source.reservePartitions(2, 1, true);
    source.partitionList(2, true).push_back(&entity);
    MapCullingResult moved(std::move(source));
    // The count moves along with the lists: slot 2 plus one makes 3.
    EXPECT_EQ(moved.partitionCount(true), 3u);
    EXPECT_EQ(moved.partitionList(2, true).front(), &entity);
}

} // namespace
