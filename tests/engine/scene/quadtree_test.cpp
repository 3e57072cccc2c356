/*
 * Checks how a quadtree splits, shares and counts its elements, how its root box is read or
 * fitted, and what a query finds. The building tests take a tree from a small XML group or a
 * default one, let Spheres add elements, then call build() or rebuild() before looking at the
 * nodes. The tree is given bare pointers, so the Spheres object must stay alive for as long as the
 * tree is used. On the XY plane the tests rely on the child order: 0 at -x +y, 1 at +x +y, 2 at -x
 * -y, 3 at +x -y.
 */
#include "engine/scene/quadtree.h"

#include "tests/engine/scene/partition_elements.h"
#include "tests/support/assert_death.h"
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
using Quadtree = tq::Quadtree<EntityInterface*>;
using Node = tq::QuadtreeNode<EntityInterface*>;

bool holds(const std::vector<EntityInterface*>& list, EntityInterface* element) {
    return std::find(list.begin(), list.end(), element) != list.end();
}

// A quadtree read from the group element, queried through its tree.
std::unique_ptr<Quadtree> configured(const char* xml) {
    tinyxml2::XMLDocument document;
    // The ASSERT macros need a function returning void, so bad text is reported here but a tree
    // still goes back to the caller.
    EXPECT_EQ(document.Parse(xml), tinyxml2::XML_SUCCESS);
    auto quadtree = std::make_unique<Quadtree>();
    EXPECT_TRUE(quadtree->readXml(document.RootElement()));
    quadtree->threshold = 0;
    return quadtree;
}

// Owns the elements a tree points to. Each has its own unique_ptr, so the pointers handed to the
// tree and the test stay valid when the vector grows.
class Spheres {
public:
    PlacedEntity* add(Quadtree& quadtree, const Vector3& centre, float radius) {
        owned_.push_back(std::make_unique<PlacedEntity>(tq::test::makeSphere(centre, radius)));
        quadtree.add(owned_.back().get());
        return owned_.back().get();
    }
    // n small spheres inside the child of centre (-25, 25, 0) of a 100 by 100 XY root.
    void fillFirstQuarter(Quadtree& quadtree, int n) {
        // Ten to a row: x runs from -40 to -13 and y starts at 10 and rises by 3 a row, so i = 59
        // lands at (-13, 25). Up to 140 spheres stay inside the quarter. Counting restarts at 0 on
        // each call, so a second call repeats the first positions.
        for (int i = 0; i < n; ++i)
            add(quadtree, {-40.0f + static_cast<float>(i % 10) * 3, 10.0f + static_cast<float>(i / 10) * 3, 0}, 0.5f);
    }

private:
    std::vector<std::unique_ptr<PlacedEntity>> owned_;
};

constexpr const char* kHundredSquare = R"(<group><split/><size x="100" y="100" z="10"/></group>)";

// The default leaf size is 50, and a leaf splits only when it holds more than that.
TEST(QuadtreeTest, ALeafSplitsWhenItsFiftyFirstElementArrives) {
    auto quadtree = configured(kHundredSquare);
    Spheres spheres;
    spheres.fillFirstQuarter(*quadtree, 50);
    quadtree->build();
    EXPECT_TRUE(quadtree->root().isLeaf);
    EXPECT_EQ(quadtree->root().owned.size(), 50u);
    EXPECT_EQ(quadtree->nodeList, (std::vector<Node*>{&quadtree->root()}));

    // This sphere coincides with the very first one, which still counts as another element.
    spheres.fillFirstQuarter(*quadtree, 1);
    quadtree->build();
    Node& root = quadtree->root();
    ASSERT_FALSE(root.isLeaf);
    EXPECT_TRUE(root.owned.empty());
    EXPECT_EQ(root.count, 51);
    // The first quarter took all 51 and split again in turn.
    EXPECT_EQ(root.children[0]->count, 51);
    EXPECT_FALSE(root.children[0]->isLeaf);
    EXPECT_EQ(quadtree->nodeList.front(), &root);
    EXPECT_GT(quadtree->nodeList.size(), 1u);
}

// 200 elements are four times the default leaf size, so only the depth can be what keeps the root
// a leaf.
TEST(QuadtreeTest, ARootOfDepthZeroNeverSplits) {
    auto quadtree = configured(R"(<group><split depth="0"/></group>)");
    Spheres spheres;
    spheres.fillFirstQuarter(*quadtree, 200);
    quadtree->build();
    EXPECT_TRUE(quadtree->root().isLeaf);
    EXPECT_EQ(quadtree->root().owned.size(), 200u);
}

// A node of depth 0 has no level below it: splitting it is a caller's error.
TEST(QuadtreeDeathTest, SplittingANodeOfDepthZeroIsAsserted) {
    Node node(50, 0);
    TQ_EXPECT_ASSERT(node.split(), "depth != 0");
}

TEST(QuadtreeTest, AnElementAcrossChildrenIsOwnedOnceByTheParentAndSharedBelow) {
    auto quadtree = configured(kHundredSquare);
    Spheres spheres;
    spheres.fillFirstQuarter(*quadtree, 40);
    // Spans x from -2 to 2 at y = 25, so it crosses the face between children 0 and 1 without
    // reaching 2 or 3.
    PlacedEntity* across = spheres.add(*quadtree, {0, 25, 0}, 2);
    PlacedEntity* inside = spheres.add(*quadtree, {25, -25, 0}, 1);
    spheres.fillFirstQuarter(*quadtree, 20);
    quadtree->build();

    Node& root = quadtree->root();
    ASSERT_FALSE(root.isLeaf);
    EXPECT_EQ(root.owned, (std::vector<EntityInterface*>{across}));
    // 40 + 1 + 1 + 20 elements. A node's count takes in what the nodes below it own.
    EXPECT_EQ(root.count, 62);
    for (int i : {0, 1}) {
        EXPECT_TRUE(holds(root.children[i]->shared, across)) << i;
        EXPECT_FALSE(holds(root.children[i]->owned, across)) << i;
    }
    // Shared elements are left out of the count: child 0 has its 60 small spheres, not 61.
    EXPECT_EQ(root.children[0]->count, 60);
    EXPECT_EQ(root.children[3]->owned, (std::vector<EntityInterface*>{inside}));
    EXPECT_EQ(root.children[3]->count, 1);
    EXPECT_EQ(root.children[2]->count, 0);

    // Removing takes it out of the owner, its shared copies and the counts at once.
    EXPECT_TRUE(quadtree->remove(across));
    EXPECT_TRUE(root.owned.empty());
    EXPECT_FALSE(holds(root.children[0]->shared, across));
    EXPECT_FALSE(holds(root.children[1]->shared, across));
    EXPECT_EQ(root.count, 61);
    EXPECT_TRUE(quadtree->remove(inside));
    EXPECT_EQ(root.children[3]->count, 0);
}

TEST(QuadtreeTest, ChildrenFollowTheSplitPlane) {
    struct Case {
        const char* type;
        Vector3 half;
        Vector3 firstCentre;
    };
    // The root's half lengths are 100, 10 and 100; the two axes of the plane are halved and the
    // third is kept. Child 0 lies at -x +y for XY, at -x +z for XZ and at +y -z for YZ.
    const Case cases[] = {
        {"XY", {50, 5, 100}, {-50, 5, 0}},
        {"XZ", {50, 10, 50}, {-50, 0, 50}},
        {"YZ", {100, 5, 50}, {0, 5, -50}},
        // Compared case-sensitively: the plane stays XY.
        {"xz", {50, 5, 100}, {-50, 5, 0}},
    };
    for (const Case& c : cases) {
        const std::string xml = std::string(R"(<group><split depth="3" leafSize="8" type=")") + c.type +
                                R"("/><size x="200" y="20" z="200"/></group>)";
        auto quadtree = configured(xml.c_str());
        Node& root = quadtree->root();
        EXPECT_EQ(root.depth, 3u);
        EXPECT_EQ(root.leafSize, 8u);
        EXPECT_TRUE(isNear(root.box.givenHalfLengths, Vector3{100, 10, 100}));
        Spheres spheres;
        // Nine spheres at x = -80 to 80 are one more than the leaf size of 8. They all straddle y
        // = 0 and z = 0, so the split follows from the number of elements, not from whether a
        // child could take them whole.
        for (int i = 0; i < 9; ++i)
            spheres.add(*quadtree, {static_cast<float>(i) * 20 - 80, 0, 0}, 1);
        quadtree->build();
        ASSERT_FALSE(root.isLeaf) << c.type;
        EXPECT_TRUE(isNear(root.children[0]->box.givenHalfLengths, c.half)) << c.type;
        EXPECT_TRUE(isNear(root.children[0]->box.worldTransform().position, c.firstCentre)) << c.type;
        EXPECT_EQ(root.children[0]->depth, 2u);
    }
}

// The root box must enclose the elements' extents, not just their centres: spheres of radius 1 at
// x = 0 and 10 span -1 to 11, giving centre 5 and length 12. The last two cases differ only in the
// order of adding, which must not matter.
TEST(QuadtreeTest, AutomaticSizeFitsTheRootAroundTheElements) {
    struct Case {
        std::vector<Vector3> centres;
        Vector3 centre;
        Vector3 lengths;
    };
    const Case cases[] = {
        {{{1, 2, 3}}, {1, 2, 3}, {2, 2, 2}},
        {{{0, 0, 0}, {10, 0, 0}}, {5, 0, 0}, {12, 2, 2}},
        {{{10, 0, 0}, {0, 0, 0}}, {5, 0, 0}, {12, 2, 2}},
    };
    for (const Case& c : cases) {
        Quadtree quadtree;
        EXPECT_TRUE(quadtree.autoSize);
        quadtree.threshold = 0;
        Spheres spheres;
        for (const Vector3& centre : c.centres)
            spheres.add(quadtree, centre, 1);
        quadtree.rebuild();
        tq::AlignedBox& box = quadtree.root().box;
        EXPECT_TRUE(isNear(box.worldTransform().position, c.centre));
        EXPECT_TRUE(isNear(box.givenHalfLengths * 2.0f, c.lengths));
    }
}

TEST(QuadtreeTest, ConfigurationErrorsKeepTheDefaults) {
    {
        // No "split": false, nothing read.
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(R"(<group visible="false"><size x="4"/></group>)"), tinyxml2::XML_SUCCESS);
        Quadtree quadtree;
        EXPECT_FALSE(quadtree.readXml(document.RootElement()));
        // The flags are still all ones, so the visible attribute was not applied either.
        EXPECT_EQ(quadtree.renderFlags, 0xFFFFFFFFu);
        EXPECT_TRUE(quadtree.autoSize);
    }
    {
        // Negative counts would become huge ones: they are refused.
        auto quadtree = configured(R"(<group><split depth="-1" leafSize="-5"/></group>)");
        EXPECT_EQ(quadtree->root().depth, 4u);
        EXPECT_EQ(quadtree->root().leafSize, 50u);
        // A group with a split does set the flags, even when both its numbers are refused.
        EXPECT_EQ(quadtree->renderFlags, 0xC7u);
    }
    {
        // Missing size coordinates count as 0.
        auto quadtree = configured(R"(<group><split/><size x="8"/></group>)");
        EXPECT_FALSE(quadtree->autoSize);
        EXPECT_TRUE(isNear(quadtree->root().box.givenHalfLengths, Vector3{4, 0, 0}));
    }
}

TEST(QuadtreeTest, ElementsOutsideAConfiguredRootStayWithTheRootAfterASplit) {
    auto quadtree = configured(kHundredSquare);
    Spheres spheres;
    PlacedEntity* outside = spheres.add(*quadtree, {300, 0, 0}, 1);
    // Spans x from 48 to 52 across the root's face at x = 50, so no child contains it whole.
    PlacedEntity* acrossTheFace = spheres.add(*quadtree, {50, -25, 0}, 2);
    spheres.fillFirstQuarter(*quadtree, 60);
    quadtree->build();
    Node& root = quadtree->root();
    ASSERT_FALSE(root.isLeaf);
    EXPECT_TRUE(holds(root.owned, outside));
    EXPECT_TRUE(holds(root.owned, acrossTheFace));

    // Found by a box that misses the root's box, and only outside it for the second one.
    for (auto [centre, expected] : {std::pair{Vector3{300, 0, 0}, outside}, {Vector3{52, -25, 0}, acrossTheFace}}) {
        tq::AlignedBox box;
        box.setHalfLengths({1, 1, 1});
        box.moveTo(centre);
        std::vector<EntityInterface*> found;
        // The second box covers x from 51 to 53, past the root's face but touching the sphere. A
        // query that first rejected the root by its box would lose both elements. Comparing the
        // whole list also requires each to be reported once.
        quadtree->query(box, found);
        EXPECT_EQ(found, (std::vector<EntityInterface*>{expected}));
    }
}

} // namespace
