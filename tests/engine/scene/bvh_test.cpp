/*
 * Tests a binary tree of bounding spheres: elements sit in the leaves, and inner nodes enclose
 * their children. build() either refits the existing spheres or builds the tree anew, depending on
 * the element count and on how far the root has grown since the last full build. rebuild() builds
 * anew regardless, even for a static tree. Most checks tell the two paths apart through
 * lastBuildRadius, which a refit leaves alone and a full build overwrites.
 */
#include "engine/scene/bvh.h"

#include "tests/engine/scene/partition_elements.h"
#include "tests/support/math_expect.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using tq::EntityInterface;
using tq::Vector3;
using tq::test::isNear;
using tq::test::PlacedEntity;
using BVH = tq::BVH<EntityInterface*>;
using Node = tq::BVHNode<EntityInterface*>;

// A BVH whose builds run (static bit clear), and the spheres it holds.
class BVHTest : public testing::Test {
protected:
    BVHTest() { bvh.renderFlags = 0xC7; }

    PlacedEntity* add(const Vector3& centre, float radius) {
        spheres_.push_back(std::make_unique<PlacedEntity>(tq::test::makeSphere(centre, radius)));
        bvh.add(spheres_.back().get());
        return spheres_.back().get();
    }

    // The elements of the tree's leaves, left to right.
    std::vector<EntityInterface*> leaves() {
        std::vector<Node*> nodes;
        bvh.root().collectSubtree(nodes);
        std::vector<EntityInterface*> elements;
        for (Node* node : nodes)
            if (node->isLeaf())
                elements.push_back(node->element);
        // Sorted by address, which discards the tree order. Callers must sort their expected list
        // the same way before comparing.
        std::sort(elements.begin(), elements.end());
        return elements;
    }

    BVH bvh;

private:
    std::vector<std::unique_ptr<PlacedEntity>> spheres_;
};

TEST_F(BVHTest, OneElementMakesALeafRoot) {
    PlacedEntity* only = add({1, 2, 3}, 2);
    bvh.rebuild();
    Node& root = bvh.root();
    EXPECT_EQ(root.element, only);
    EXPECT_EQ(root.count, 1);
    EXPECT_EQ(root.sphere.radius, 2.0f);
    EXPECT_TRUE(isNear(root.sphere.worldTransform().position, Vector3{1, 2, 3}));
    EXPECT_EQ(bvh.tree.lastBuildRadius, 2.0f);
    EXPECT_EQ(bvh.kind(), tq::PartitionKind::BVH);
}

TEST_F(BVHTest, ElementsGoWhereTheSphereGrowsLeastTiesToTheLeft) {
    PlacedEntity* first = add({-10, 0, 0}, 1);
    PlacedEntity* second = add({10, 0, 0}, 1);
    bvh.rebuild();
    Node& root = bvh.root();
    ASSERT_FALSE(root.isLeaf());
    EXPECT_EQ(root.left->element, first);
    EXPECT_EQ(root.right->element, second);
    EXPECT_EQ(root.left->parent, &root);
    EXPECT_EQ(root.count, 2);
    EXPECT_TRUE(isNear(root.sphere.worldTransform().position, Vector3{0, 0, 0}));
    // The centres are 20 apart and each radius is 1, so the enclosing sphere has radius (20 + 1 +
    // 1) / 2 = 11.
    EXPECT_NEAR(root.sphere.radius, 11.0f, 1e-5f);

    // As close to both children: it joins the left one.
    PlacedEntity* third = add({0, 10, 0}, 1);
    bvh.rebuild();
    ASSERT_FALSE(root.left->isLeaf());
    EXPECT_EQ(root.left->left->element, first);
    EXPECT_EQ(root.left->right->element, third);
    EXPECT_EQ(root.left->count, 2);
    EXPECT_EQ(root.right->element, second);
    EXPECT_EQ(root.count, 3);
}

TEST_F(BVHTest, RefitsWhileTheRootStaysWithinTheDecayLimit) {
    struct Case {
        float rootRadius;
        bool refits;
    };
    // The last build radius is set to 10 below and the decay threshold is 0.5, so the limit is 10
    // * 1.5 = 15. Reaching the limit exactly already causes a full build.
    const Case cases[] = {{14.9f, true}, {15.0f, false}};
    for (const Case& c : cases) {
        BVH tree;
        tree.renderFlags = 0xC7;
        PlacedEntity a(tq::test::makeSphere({0, 0, 0}, 1));
        PlacedEntity b(tq::test::makeSphere({4, 0, 0}, 1));
        tree.add(&a);
        tree.add(&b);
        tree.build();
        tree.tree.lastBuildRadius = 10;
        // Build judges the radius the root has on entry, before any refit, so setting it by hand
        // is enough to choose the path.
        tree.root().sphere.radius = c.rootRadius;
        tree.build();
        EXPECT_EQ(tree.tree.lastBuildRadius == 10.0f, c.refits) << c.rootRadius;
        // Either way the root encloses the elements again.
        EXPECT_NEAR(tree.root().sphere.radius, 3.0f, 1e-5f) << c.rootRadius;
    }
}

TEST_F(BVHTest, ARefitFollowsTheElementsCentresAndRadii) {
    PlacedEntity* grows = add({0, 0, 0}, 1);
    add({4, 0, 0}, 1);
    bvh.build();
    const float built = bvh.tree.lastBuildRadius;
    // The old root radius is 3, well within its limit, so the next build refits. The centres are
    // then 5 apart with radii 2 and 1, giving (5 + 2 + 1) / 2 = 4.
    tq::test::sphereOf(*grows).radius = 2;
    grows->shape->moveTo({-1, 0, 0});
    bvh.build();
    EXPECT_EQ(bvh.tree.lastBuildRadius, built);
    Node& leaf = *bvh.root().left;
    EXPECT_EQ(leaf.element, grows);
    EXPECT_EQ(leaf.sphere.radius, 2.0f);
    EXPECT_TRUE(isNear(leaf.sphere.worldTransform().position, Vector3{-1, 0, 0}));
    EXPECT_NEAR(bvh.root().sphere.radius, 4.0f, 1e-5f);
}

TEST_F(BVHTest, AChangedCountRebuildsEvenWhenNothingMoved) {
    add({0, 0, 0}, 1);
    add({4, 0, 0}, 1);
    bvh.build();
    // So large a value rules out a rebuild because of the radius; the changed count is the one
    // reason left. The new radius is (8 + 1 + 1) / 2 = 5.
    bvh.tree.lastBuildRadius = 1000;
    add({8, 0, 0}, 1);
    bvh.build();
    EXPECT_EQ(bvh.root().count, 3);
    EXPECT_NEAR(bvh.tree.lastBuildRadius, 5.0f, 1e-5f);
}

TEST_F(BVHTest, SwappingMembersBetweenBuildsLeavesNoStaleLeaf) {
    PlacedEntity* a = add({0, 0, 0}, 1);
    PlacedEntity* b = add({4, 0, 0}, 1);
    bvh.build();
    ASSERT_TRUE(bvh.remove(a));
    // Two members were present at the first build and two are again at the second, so comparing
    // those totals alone would miss the swap and leave the old leaf in place.
    PlacedEntity* c = add({2, 0, 0}, 1);
    bvh.build();
    std::vector<EntityInterface*> expected{b, c};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(leaves(), expected);
}

TEST_F(BVHTest, RemovingALeafMovesItsSiblingIntoTheParent) {
    PlacedEntity* a = add({-10, 0, 0}, 1);
    PlacedEntity* b = add({10, 0, 0}, 1);
    PlacedEntity* c = add({0, 10, 0}, 1);
    bvh.build();
    // The left child held a and c. Once c goes, that node takes over a and becomes a leaf, and the
    // root's sphere shrinks back to 11 without a build.
    ASSERT_TRUE(bvh.remove(c));
    Node& root = bvh.root();
    EXPECT_EQ(root.count, 2);
    ASSERT_TRUE(root.left->isLeaf());
    EXPECT_EQ(root.left->element, a);
    EXPECT_EQ(root.left->count, 1);
    EXPECT_EQ(root.right->element, b);
    EXPECT_NEAR(root.sphere.radius, 11.0f, 1e-5f);

    // The same step at the top: b moves into the root node itself, so the reference to the root
    // stays valid down to the empty tree.
    ASSERT_TRUE(bvh.remove(a));
    EXPECT_EQ(root.element, b);
    EXPECT_EQ(root.left, nullptr);
    ASSERT_TRUE(bvh.remove(b));
    EXPECT_EQ(root.element, nullptr);
    EXPECT_EQ(root.count, 0);
    EXPECT_FALSE(bvh.remove(b));
}

TEST_F(BVHTest, AStaticTreeIsBuiltOnlyByRebuild) {
    // A fresh tree has every flag set, the static one included, so build() leaves it empty. The
    // forced rebuild fills it without changing the flags.
    BVH fresh;
    PlacedEntity a(tq::test::makeSphere({0, 0, 0}, 1));
    fresh.add(&a);
    fresh.build();
    EXPECT_EQ(fresh.root().count, 0);
    fresh.rebuild();
    EXPECT_EQ(fresh.root().element, &a);
    EXPECT_EQ(fresh.renderFlags, 0xFFFFFFFFu);
}

TEST_F(BVHTest, ReadsItsFlagsAndDecayThreshold) {
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(R"(<groups>
        <group visible="false"/>
        <group visible="false"><split/></group>
        <group><split decayThreshold="0.25"/></group>
      </groups>)"),
              tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* group = document.RootElement()->FirstChildElement();
    // The three groups are read into one tree in turn. The first has no split and is refused, so
    // its visible="false" must not touch the 0xC7 set by the fixture.
    EXPECT_FALSE(bvh.readXml(group));
    EXPECT_EQ(bvh.renderFlags, 0xC7u);
    EXPECT_TRUE(bvh.readXml(group->NextSiblingElement()));
    EXPECT_EQ(bvh.renderFlags, 0xC6u);
    EXPECT_EQ(bvh.tree.decayThreshold, 0.5f);
    EXPECT_TRUE(bvh.readXml(group->NextSiblingElement()->NextSiblingElement()));
    EXPECT_EQ(bvh.tree.decayThreshold, 0.25f);
}

} // namespace
