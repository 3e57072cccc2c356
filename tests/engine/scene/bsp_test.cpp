/*
 * Tests a tree of planes that sorts elements into nodes. An element crossing a node's plane is
 * owned by that node and passed to both children as a shared copy, while one clear of the plane
 * goes down one side. Planes come from XML, elements are added as raw pointers, and rebuild()
 * places them in the nodes. The tests therefore configure first, add next, rebuild, and then
 * inspect the root and its children.
 */
#include "engine/scene/bsp.h"

#include "tests/engine/scene/partition_elements.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <vector>

namespace {

using tq::EntityInterface;
using tq::Vector3;
using tq::test::PlacedEntity;
using BSP = tq::BSP<EntityInterface*>;
using List = std::vector<EntityInterface*>;

class BSPTest : public testing::Test {
protected:
    // Reads the group and makes its builds run (threshold 0).
    void configure(const char* xml, bool expected = true) {
        // A failed ASSERT leaves this helper but not the test that called it, so the test body
        // would carry on with an unconfigured tree.
        ASSERT_EQ(document_.Parse(xml), tinyxml2::XML_SUCCESS);
        EXPECT_EQ(bsp.readXml(document_.RootElement()), expected);
        bsp.threshold = 0;
    }

    PlacedEntity* add(const Vector3& centre, float radius) {
        // The partition keeps raw pointers, so the spheres are held through unique_ptr: their
        // addresses stay the same when the vector grows.
        spheres_.push_back(std::make_unique<PlacedEntity>(tq::test::makeSphere(centre, radius)));
        bsp.add(spheres_.back().get());
        return spheres_.back().get();
    }

    BSP bsp;

private:
    tinyxml2::XMLDocument document_;
    std::vector<std::unique_ptr<PlacedEntity>> spheres_;
};

TEST_F(BSPTest, AnElementAcrossAPlaneIsOwnedThereAndSharedOnBothSides) {
    // The plane is x = 0. With radius 1, the spheres at x = 5 and x = -5 are clear of it, while
    // the one at the origin reaches from -1 to 1 and crosses it.
    configure(R"(<group><split x="1" y="0" z="0" d="0"/></group>)");
    PlacedEntity* front = add({5, 0, 0}, 1);
    PlacedEntity* across = add({0, 0, 0}, 1);
    PlacedEntity* back = add({-5, 0, 0}, 1);
    bsp.rebuild();
    auto& root = bsp.root();
    EXPECT_EQ(root.owned, (List{across}));
    // The root reports 3 while owning one element: the count takes in the two elements passed
    // down, but not the extra shared copies.
    EXPECT_EQ(root.count, 3);
    EXPECT_EQ(root.front->owned, (List{front}));
    EXPECT_EQ(root.front->shared, (List{across}));
    EXPECT_EQ(root.back->owned, (List{back}));
    EXPECT_EQ(root.back->shared, (List{across}));
    EXPECT_EQ(bsp.nodeList.size(), 3u);
    EXPECT_EQ(bsp.kind(), tq::PartitionKind::BSP);
}

TEST_F(BSPTest, ASharedCopyAcrossAnotherPlaneIsPassedOnToBothItsSides) {
    configure(R"(<group><split x="1" y="0" z="0" d="0"><front x="0" y="0" z="1" d="0"/></split></group>)");
    // This sphere crosses x = 0 at the root and z = 0 at the front child. At the second plane it
    // stays a shared copy, since the root already owns it.
    PlacedEntity* across = add({0, 0, 0}, 1);
    bsp.rebuild();
    auto& root = bsp.root();
    EXPECT_EQ(root.owned, (List{across}));
    EXPECT_EQ(root.front->shared, (List{across}));
    EXPECT_TRUE(root.front->owned.empty());
    EXPECT_EQ(root.front->front->shared, (List{across}));
    EXPECT_EQ(root.front->back->shared, (List{across}));
    EXPECT_EQ(root.back->shared, (List{across}));
    // Root, back, front, then the front's back and front.
    EXPECT_EQ(bsp.nodeList, (std::vector<tq::BSPNode<EntityInterface*>*>{&root, root.back.get(), root.front.get(),
                                                                        root.front->back.get(),
                                                                        root.front->front.get()}));
}

TEST_F(BSPTest, RemoveElementTakesEveryOccurrenceAndKeepsTheRest) {
    PlacedEntity a, b, c;
    auto& root = bsp.root();
    root.owned = {&a, &b, &a, &c};
    root.shared = {&a};
    root.removeElement(&a);
    // The order is not kept. The result is what filling each gap with the last entry gives: {a, b,
    // a, c} becomes {c, b, a}, then {c, b}.
    EXPECT_EQ(root.owned, (List{&c, &b}));
    EXPECT_TRUE(root.shared.empty());
}

TEST_F(BSPTest, RemovingFromThePartitionTakesTheElementOutOfTheTree) {
    configure(R"(<group><split x="1" y="0" z="0" d="0"/></group>)");
    PlacedEntity* across = add({0, 0, 0}, 1);
    PlacedEntity* twice = add({5, 0, 0}, 1);
    bsp.add(twice);
    bsp.rebuild();
    EXPECT_TRUE(bsp.remove(across));
    EXPECT_TRUE(bsp.root().owned.empty());
    EXPECT_TRUE(bsp.root().front->shared.empty());
    // One of two entries goes; the tree keeps the other.
    EXPECT_TRUE(bsp.remove(twice));
    EXPECT_EQ(bsp.root().front->owned, (List{twice}));
}

TEST_F(BSPTest, SetPlaneOnAFilledNodePlacesItsElementsAgainThroughIt) {
    configure(R"(<group><split x="1" y="0" z="0" d="0"/></group>)");
    PlacedEntity* front = add({5, 0, 0}, 1);
    add({0, 0, 0}, 1);
    bsp.rebuild();
    auto& node = *bsp.root().front;
    // This node owns the front sphere yet reports 0, so its count cannot be read as the size of
    // its lists until setPlane places the elements again.
    EXPECT_EQ(node.count, 0);
    node.setPlane({0, 1, 0}, 0);
    // The front element now lies across the new plane; the shared copy is gone.
    EXPECT_EQ(node.owned, (List{front}));
    EXPECT_TRUE(node.shared.empty());
    EXPECT_EQ(node.count, 1);
    // Setting a plane on this childless node must also create its children. ASSERT stops the test
    // before the next line would dereference null.
    ASSERT_NE(node.back, nullptr);
    EXPECT_EQ(node.back->shared, (List{front}));
}

TEST_F(BSPTest, FlagsComeFromTheLastPlaneElementRead) {
    configure(R"(<group visible="false">
        <split x="1" static="true"><back y="1" glow="true"/><front z="1" translucent="true"/></split>
      </group>)");
    // The front element is read last, and its translucent flag is the one that shows. The group's
    // visible="false" would clear the lowest bit, which is still set in 0xD7.
    EXPECT_EQ(bsp.renderFlags, 0xD7u);
}

TEST_F(BSPTest, WithoutASplitEveryElementStaysInTheRoot) {
    configure(R"(<group visible="false"/>)", false);
    EXPECT_EQ(bsp.renderFlags, 0xFFFFFFFFu);
    // The failed read left every flag set, including the static one, which would make build() do
    // nothing. This value clears it so that the build runs.
    bsp.renderFlags = 0xC7;
    PlacedEntity* a = add({5, 0, 0}, 1);
    PlacedEntity* b = add({-5, 0, 0}, 1);
    bsp.build();
    EXPECT_EQ(bsp.root().owned, (List{a, b}));
    EXPECT_EQ(bsp.root().back, nullptr);
    EXPECT_FALSE(bsp.readXml(nullptr));
}

} // namespace
