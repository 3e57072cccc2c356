/*
 * Checks how the sections of a record's surface nodes are merged into one draw group per key. Each
 * test fills nodes, points the record at them and calls the merge, which may run again on the same
 * record. The groups are a pool that outlives a merge: groupCount tells how many entries are in
 * use, and entries past it are spare or stale.
 */
#include "engine/render/mesh_culling_record.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

// A node holding one section of three indices per key, starting at 10 x its position.
MeshSurfaceNode& nodeWithKeys(MeshSurfaceNode& node, std::initializer_list<int32_t> keys) {
    uint32_t label = 0;
    for (const int32_t key : keys) {
        // The start counts indices while groups hold byte offsets: position 1 starts at index 10,
        // which is byte 40. The sections are appended, so a node that is used again keeps its
        // earlier ones.
        node.sections.push_back({label, 10 * label, 3, static_cast<uint32_t>(key)});
        ++label;
    }
    return node;
}

TEST(MeshCullingRecordTest, NewRecordHasSpareGroups) {
    const MeshCullingRecord record;
    EXPECT_EQ(record.groups.size(), 5u);
    EXPECT_EQ(record.groupCount, 0u);
    EXPECT_TRUE(record.nodes.empty());
    EXPECT_EQ(record.entity, nullptr);
}

// Key 7 is met first, in the first node at byte 0, and again in the second node at byte 40. Both
// land in group 0, and -5 comes last although it is the smallest, since keys are not sorted.
TEST(MeshCullingRecordTest, MergesSectionsByKeyInTheOrderKeysAreMet) {
    MeshSurfaceNode first;
    MeshSurfaceNode second;
    nodeWithKeys(first, {7, 3});
    nodeWithKeys(second, {-5, 7});
    MeshCullingRecord record;
    record.nodes = {&first, &second};
    mergeMeshDrawGroups(record);
    ASSERT_EQ(record.groupCount, 3u);
    EXPECT_EQ(record.groups[0].key, 7);
    EXPECT_EQ(record.groups[0].byteOffsets, (std::vector<uint64_t>{0, 40}));
    // Counts and offsets run in parallel, one pair for each merged section.
    EXPECT_EQ(record.groups[0].indexCounts, (std::vector<int32_t>{3, 3}));
    EXPECT_EQ(record.groups[1].key, 3);
    EXPECT_EQ(record.groups[1].byteOffsets, (std::vector<uint64_t>{40}));
    EXPECT_EQ(record.groups[2].key, -5);

    // Keys 7, 3, 7 in one node give two groups.
    MeshSurfaceNode third;
    // The second 7 is at position 2, index 20, byte 80. The count must also fall from 3 to 2, as
    // nothing carries over from the previous merge.
    record.nodes = {&nodeWithKeys(third, {7, 3, 7})};
    mergeMeshDrawGroups(record);
    ASSERT_EQ(record.groupCount, 2u);
    EXPECT_EQ(record.groups[0].byteOffsets, (std::vector<uint64_t>{0, 80}));
    EXPECT_EQ(record.groups[1].indexCounts, (std::vector<int32_t>{3}));
}

TEST(MeshCullingRecordTest, NodesWithoutSectionsGiveNoGroup) {
    MeshSurfaceNode leaf;
    MeshCullingRecord record;
    record.nodes = {&leaf, &leaf};
    // A count left over from earlier use, which the merge must reset even when it finds no
    // section.
    record.groupCount = 3;
    mergeMeshDrawGroups(record);
    EXPECT_EQ(record.groupCount, 0u);
    EXPECT_EQ(record.groups.size(), 5u);
}

TEST(MeshCullingRecordTest, GroupsGrowBeforeTheyAreFullAndKeepTheirStorage) {
    MeshSurfaceNode node;
    nodeWithKeys(node, {0, 1, 2, 3});
    MeshCullingRecord record;
    record.nodes = {&node};
    mergeMeshDrawGroups(record);
    EXPECT_EQ(record.groups.size(), 5u);
    // The fifth key doubles the groups.
    nodeWithKeys(node, {0, 0, 0, 0, 4});
    // The node now holds the keys 0 to 3 followed by 0, 0, 0, 0, 4, so five are distinct. Growth
    // comes as soon as the last spare group is used, not when a sixth is needed.
    mergeMeshDrawGroups(record);
    EXPECT_EQ(record.groupCount, 5u);
    EXPECT_EQ(record.groups.size(), 10u);
    // A sixth to ninth fits; the tenth doubles again.
    node.sections.clear();
    nodeWithKeys(node, {0, 1, 2, 3, 4, 5, 6, 7, 8});
    mergeMeshDrawGroups(record);
    EXPECT_EQ(record.groups.size(), 10u);
    // Taken before the groups grow again, to compare with the address after both the growth and
    // the refill.
    const uint64_t* storage = record.groups[0].byteOffsets.data();
    node.sections.push_back({0, 0, 3, 9});
    mergeMeshDrawGroups(record);
    EXPECT_EQ(record.groupCount, 10u);
    EXPECT_EQ(record.groups.size(), 20u);
    // A rebuild refills the groups' vectors in place.
    EXPECT_EQ(record.groups[0].byteOffsets.data(), storage);
}

} // namespace
} // namespace tq
