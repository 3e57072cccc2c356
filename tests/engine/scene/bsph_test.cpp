/*
 * Tests a plane tree in which each node keeps its owned and shared elements in two bounding sphere
 * trees instead of lists. Reading the XML creates the nodes and passes settings to their trees,
 * and rebuild() then distributes the added elements. Removal has to reach the owning node and the
 * shared trees below it.
 */
#include "engine/scene/bsph.h"

#include "tests/engine/scene/partition_elements.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <vector>

namespace {

using tq::EntityInterface;
using tq::Vector3;
using tq::test::PlacedEntity;
using BSPH = tq::BSPH<EntityInterface*>;

// The single element a tree holds, or null when it holds none or several.
EntityInterface* onlyElement(tq::BVHTree<EntityInterface*>& tree) {
    // The root's element is meaningful as the sole one only when the root is a leaf, hence the
    // count check first.
    return tree.count() == 1 ? tree.root.element : nullptr;
}

TEST(BSPHTest, AnElementAcrossThePlaneIsInTheOwnedTreeAndBothSharedTreesBelow) {
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(R"(<group><split x="1" y="0" z="0" d="0"/></group>)"), tinyxml2::XML_SUCCESS);
    BSPH bsph;
    ASSERT_TRUE(bsph.readXml(document.RootElement()));
    bsph.threshold = 0;
    PlacedEntity front(tq::test::makeSphere({5, 0, 0}, 1));
    PlacedEntity across(tq::test::makeSphere({0, 0, 0}, 1));
    bsph.add(&front);
    bsph.add(&across);
    bsph.rebuild();
    auto& root = bsph.root();
    EXPECT_EQ(onlyElement(root.ownedTree), &across);
    EXPECT_EQ(root.sharedTree.count(), 0);
    EXPECT_EQ(onlyElement(root.front->ownedTree), &front);
    EXPECT_EQ(onlyElement(root.front->sharedTree), &across);
    EXPECT_EQ(onlyElement(root.back->sharedTree), &across);
    EXPECT_EQ(root.back->ownedTree.count(), 0);
    EXPECT_EQ(bsph.kind(), tq::PartitionKind::BSPH);

    // No rebuild follows: remove() itself must clear the element from the root's owned tree and
    // from both children's shared trees.
    EXPECT_TRUE(bsph.remove(&across));
    EXPECT_EQ(root.ownedTree.count(), 0);
    EXPECT_EQ(root.front->sharedTree.count(), 0);
    EXPECT_EQ(root.back->sharedTree.count(), 0);
}

TEST(BSPHTest, TakesItsFlagsFromTheGroupAndTheDecayThresholdFromTheSplit) {
    struct Case {
        const char* xml;
        float decayThreshold;
    };
    // The two cases differ in the split's attributes. Without decayThreshold the trees get 0.5,
    // and static="true" on the split leaves the flags at 0xC6, the same as in the second case.
    const Case cases[] = {
        {R"(<group visible="false"><split x="1" static="true"><back y="1"/></split></group>)", 0.5f},
        {R"(<group visible="false"><split x="1" decayThreshold="0.2"><back y="1"/></split></group>)", 0.2f},
    };
    for (const Case& c : cases) {
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(c.xml), tinyxml2::XML_SUCCESS);
        BSPH bsph;
        ASSERT_TRUE(bsph.readXml(document.RootElement()));
        EXPECT_EQ(bsph.renderFlags, 0xC6u) << c.xml;
        // The root plane gives two children and the back child's plane gives two more: 1 + 2 + 2 =
        // 5. The nested back element names no threshold, so the outer split's value must reach the
        // nodes below it too.
        ASSERT_EQ(bsph.nodeList.size(), 5u);
        for (auto* node : bsph.nodeList) {
            EXPECT_EQ(node->ownedTree.decayThreshold, c.decayThreshold) << c.xml;
            EXPECT_EQ(node->sharedTree.decayThreshold, c.decayThreshold) << c.xml;
        }
    }
}

TEST(BSPHTest, WithoutASplitNothingChanges) {
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(R"(<group visible="false"/>)"), tinyxml2::XML_SUCCESS);
    BSPH bsph;
    EXPECT_FALSE(bsph.readXml(document.RootElement()));
    EXPECT_FALSE(bsph.readXml(nullptr));
    // A rejected group leaves the flags untouched, even though it says visible="false".
    EXPECT_EQ(bsph.renderFlags, 0xFFFFFFFFu);
    EXPECT_EQ(bsph.root().back, nullptr);
}

} // namespace
