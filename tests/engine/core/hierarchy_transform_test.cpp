#include "engine/core/hierarchy_transform.h"

#include "tests/support/math_expect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <numbers>
#include <optional>

namespace {

using tq::HierarchyTransform;
using tq::Quaternion;
using tq::Transform;
using tq::Vector3;
using tq::test::isNear;

TEST(HierarchyTransformTest, WithoutParentTheWorldIsItself) {
    HierarchyTransform t;
    EXPECT_EQ(&t.world(), &t);
}

TEST(HierarchyTransformTest, WorldFollowsTheParentAtTheNextQuery) {
    Transform parent;
    parent.moveTo({10, 0, 0});
    HierarchyTransform child;
    child.moveTo({1, 0, 0});
    child.setParent(&parent);
    EXPECT_EQ(child.world().position, (Vector3{11, 0, 0}));

    // Moved without its version: the cached world stands.
    parent.position = {20, 0, 0};
    EXPECT_EQ(child.world().position, (Vector3{11, 0, 0}));
    ++parent.version;
    EXPECT_EQ(child.world().position, (Vector3{21, 0, 0}));

    child.moveTo({2, 0, 0});
    EXPECT_EQ(child.world().position, (Vector3{22, 0, 0}));
}

TEST(HierarchyTransformTest, WorldComposesRotationAndScale) {
    Transform parent;
    parent.position = {5, 0, 0};
    parent.scale = {2, 2, 2};
    parent.rotation = Quaternion::fromAxisAngle(std::numbers::pi_v<float> / 2, {0, 0, 1}, false);
    ++parent.version;
    HierarchyTransform child;
    child.moveTo({1, 0, 0});
    child.setParent(&parent);

    const Transform& world = child.world();
    EXPECT_TRUE(isNear(world.position, Vector3{5, 2, 0}));
    EXPECT_TRUE(isNear(world.scale, Vector3{2, 2, 2}));
    EXPECT_TRUE(isNear(world.rotationMatrix.row(0), Vector3{0, 1, 0}));
}

// A world rebuilt after moves of a turned, scaled parent, after the child's own moves and after a
// turn of the parent equals, bit for bit, the product taken apart afresh.
TEST(HierarchyTransformTest, RebuiltWorldsEqualTheProductTakenApartBitForBit) {
    Transform parent;
    parent.rotation = Quaternion::fromEuler(0.3f, 1.1f, -0.7f);
    parent.scale = {1.5f, 0.75f, 2};
    parent.moveTo({3, -2, 1});
    HierarchyTransform child;
    child.rotation = Quaternion::fromEuler(0.2f, 0, 0.4f);
    child.moveTo({0.25f, 0.5f, 0});
    child.setParent(&parent);
    const auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; };
    for (int step = 0; step < 40; ++step) {
        if (step % 10 == 9)
            parent.rotation = Quaternion::fromEuler(0.1f * static_cast<float>(step), 0.5f, 0);
        if (step % 7 == 6)
            child.moveTo(child.position + Vector3{0.125f, 0, 0});
        parent.moveTo(parent.position + Vector3{0.1f, 0.01f * static_cast<float>(step), -0.3f});
        Transform fresh;
        fresh.setMatrix(child.currentMatrix() * parent.currentMatrix());
        Transform& world = child.world();
        EXPECT_TRUE(same(world.position, fresh.position)) << step;
        EXPECT_TRUE(same(world.rotation, fresh.rotation)) << step;
        EXPECT_TRUE(same(world.scale, fresh.scale)) << step;
        EXPECT_TRUE(same(world.rotationMatrix, fresh.rotationMatrix)) << step;
        EXPECT_TRUE(same(world.currentMatrix(), fresh.currentMatrix())) << step;
    }
}

// A parent or a child that only moves gives the child's world a new last row alone: over moves of
// either or both across zero, to a negative zero, to infinities and NaN and back, over a rescale, a
// turn of the child and a local matrix whose last column is not zero, every world equals the full
// product bit for bit.
TEST(HierarchyTransformTest, WorldsOfMovingTransformsEqualTheFullProductBitForBit) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Step {
        std::optional<Vector3> parentAt;
        float parentScale = 0; // 0: unchanged
        bool projectiveLocal = false;
        std::optional<Vector3> childAt;
        bool childTurns = false;
    };
    const Step steps[] = {
        {{{1, 2, 3}}},        {{{-1, -2, -3}}},      {{{-0.0f, 0, -0.0f}}}, {{{0, -0.0f, 0}}},  {{{-5, 7, -0.25f}}},
        {{{inf, 1, 2}}},      {{{3, 1, 2}}},         {{{nan, -1, 2}}},      {{{3, -1, 2}}},     {{{3, -1, -inf}}},
        {{}, 0, false, {{0.5f, -0.0f, 2}}},          {{}, 0, false, {{-0.0f, -0.0f, -0.0f}}},
        {{}, 0, false, {{inf, 1, -1}}},              {{}, 0, false, {{nan, 1, -1}}},
        {{{1, 2, 3}}, 0, false, {{0.25f, -0.5f, 0}}}, {{{-1, 0, 3}}, 0, false, {{-3, 0.5f, 1}}},
        {{}, 0, false, {}, true},                    {{{-1, 1, 3}}, 0, false, {{-2, 0.5f, 1}}},
        {{{4, -1, 2}}, 2.5f}, {{{-4, 1, -2}}, 0, false, {{1, 1, 1}}},
        {{{-4, 1, -2}}, 0, true}, {{{4, -1, 2}}},    {{}, 0, false, {{2, 1, 1}}}, {{{-0.0f, -0.0f, -0.0f}}},
    };
    const auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; };
    for (const Quaternion& parentTurn : {Quaternion{}, Quaternion::fromEuler(0.3f, 1.1f, -0.7f)}) {
        Transform parent;
        parent.rotation = parentTurn;
        ++parent.version;
        HierarchyTransform child;
        child.rotation = Quaternion::fromEuler(0.2f, 0, -0.4f);
        child.moveTo({0.25f, -0.5f, 0});
        child.setParent(&parent);
        int at = 0;
        for (const Step& step : steps) {
            if (step.parentAt)
                parent.moveTo(*step.parentAt);
            if (step.childAt)
                child.moveTo(*step.childAt);
            if (step.childTurns) {
                child.rotation = Quaternion::fromEuler(-0.3f, 0.1f, 0.2f);
                ++child.version;
            }
            if (step.parentScale != 0)
                parent.scale = {step.parentScale, step.parentScale, step.parentScale};
            if (step.projectiveLocal) {
                tq::Matrix4x4 local = child.currentMatrix();
                local(1, 3) = -0.5f;
                child.setMatrix(local);
            }
            Transform fresh;
            fresh.setMatrix(child.currentMatrix() * parent.currentMatrix());
            Transform& world = child.world();
            EXPECT_TRUE(same(world.currentMatrix(), fresh.currentMatrix())) << at;
            EXPECT_TRUE(same(world.position, fresh.position)) << at;
            EXPECT_TRUE(same(world.rotationMatrix, fresh.rotationMatrix)) << at;
            ++at;
        }
    }
}

TEST(HierarchyTransformTest, ChangesPassDownAChainThroughVersions) {
    HierarchyTransform root, middle, leaf;
    root.moveTo({100, 0, 0});
    middle.moveTo({10, 0, 0});
    leaf.moveTo({1, 0, 0});
    middle.setParent(&root);
    leaf.setParent(&middle);
    EXPECT_EQ(leaf.world().position, (Vector3{111, 0, 0}));

    // Nothing moved: nothing is rebuilt.
    const uint64_t leafWorld = leaf.world().version;
    const uint64_t middleWorld = middle.world().version;
    EXPECT_EQ(leaf.world().version, leafWorld);
    EXPECT_EQ(middle.world().version, middleWorld);

    // The root moves: each level rebuilds once, at the next query from below.
    root.moveTo({200, 0, 0});
    EXPECT_EQ(leaf.world().position, (Vector3{211, 0, 0}));
    EXPECT_EQ(leaf.world().version, leafWorld + 1);
    EXPECT_EQ(middle.world().version, middleWorld + 1);
}

TEST(HierarchyTransformTest, ReparentingReachesTheChildren) {
    Transform anchor;
    anchor.moveTo({100, 0, 0});
    HierarchyTransform middle, leaf;
    middle.moveTo({10, 0, 0});
    leaf.moveTo({1, 0, 0});
    leaf.setParent(&middle);
    EXPECT_EQ(leaf.world().position, (Vector3{11, 0, 0}));

    middle.setParent(&anchor);
    EXPECT_EQ(leaf.world().position, (Vector3{111, 0, 0}));

    // Detached, the middle's world is its own placement again, under a version its children
    // have not seen.
    const uint64_t seen = middle.world().version;
    middle.setParent(nullptr);
    EXPECT_GT(middle.version, seen);
    EXPECT_EQ(leaf.world().position, (Vector3{11, 0, 0}));
}

// A source at (1, 0, 0) under a parent at (100, 0, 0), its world built.
class HierarchyTransformCopyTest : public ::testing::Test {
protected:
    HierarchyTransformCopyTest() {
        parent.moveTo({100, 0, 0});
        source.setParent(&parent);
        source.moveTo({1, 0, 0});
        source.world();
    }

    Transform parent;
    HierarchyTransform source;
};

TEST_F(HierarchyTransformCopyTest, AssignmentCopiesPlacementParentAndWorld) {
    HierarchyTransform target;
    target.version = 50;
    target = source;
    EXPECT_EQ(target.parent(), &parent);
    EXPECT_EQ(target.version, 51u);
    // The copied world was current: it is reused, not rebuilt.
    const uint64_t copiedWorld = target.world().version;
    EXPECT_EQ(target.world().position, (Vector3{101, 0, 0}));
    EXPECT_EQ(target.world().version, copiedWorld);
}

TEST_F(HierarchyTransformCopyTest, CopiesOfAStaleWorldRebuildIt) {
    source.moveTo({5, 0, 0});

    // The target's next version happens to equal the local version the source's world was
    // built from; the stale world must not pass for current.
    HierarchyTransform target;
    target.version = source.version - 2;
    target = source;
    EXPECT_EQ(target.world().position, (Vector3{105, 0, 0}));

    HierarchyTransform copy(source);
    EXPECT_EQ(copy.world().position, (Vector3{105, 0, 0}));
}

} // namespace
