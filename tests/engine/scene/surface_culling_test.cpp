#include "engine/scene/surface_culling.h"

#include "engine/physics/frustum.h"
#include "engine/physics/plane_collider.h"
#include "engine/physics/ray.h"
#include "engine/physics/sphere.h"

#include "tests/engine/scene/partition_elements.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using tq::MeshSection;
using tq::MeshSurfaceNode;
using tq::SurfaceNodeList;
using tq::Vector3;

MeshSection section(int32_t key) { return MeshSection{0, 0, 3, static_cast<uint32_t>(key)}; }

// Places the node's box relative to the parent's box, as the surface reader does.
void placeNode(MeshSurfaceNode& node, const Vector3& centre, const Vector3& half, tq::Transform* parentBox) {
    node.bounds.setHalfLengths(half);
    node.bounds.attachAt(parentBox, centre);
}

// A root 40 x 2 x 40 around the origin with a section of its own, split into four quadrant
// leaves; the quadrant at -x -z has no section.
class QuadrantSurface : public ::testing::Test {
protected:
    QuadrantSurface() {
        placeNode(surface, {0, 0, 0}, {20, 1, 20}, nullptr);
        surface.sections = {section(9)};
        const Vector3 centres[] = {{10, 0, 10}, {-10, 0, 10}, {10, 0, -10}, {-10, 0, -10}};
        for (int i = 0; i < 4; ++i) {
            MeshSurfaceNode& leaf = *surface.children.emplace_back(std::make_unique<MeshSurfaceNode>());
            placeNode(leaf, centres[i], {10, 1, 10}, &surface.bounds.transform());
            if (i != 3)
                leaf.sections = {section(i)};
        }
        surface.setTransform(&placement);
    }

    const MeshSurfaceNode* leaf(int i) const { return surface.children[i].get(); }

    SurfaceNodeList cull(tq::Collider& shape, tq::CullingMode mode, SurfaceNodeList* outside = nullptr) {
        tq::refreshForCulling(shape);
        tq::refreshForCulling(surface);
        SurfaceNodeList inside;
        tq::cullSurface(shape, surface, mode, mode >= 0 ? &inside : nullptr, outside);
        return inside;
    }

    tq::HierarchyTransform placement;
    tq::MeshSurface surface;
};

TEST_F(QuadrantSurface, EachModeCollectsTheNodesAsItShould) {
    tq::Sphere shape(2);
    shape.moveTo({10, 0, 10});
    EXPECT_EQ(cull(shape, tq::kCullInside), (SurfaceNodeList{leaf(0)}));

    SurfaceNodeList outside;
    cull(shape, tq::kCullOutside, &outside);
    EXPECT_EQ(outside, (SurfaceNodeList{leaf(1), leaf(2)}));

    outside.clear();
    EXPECT_EQ(cull(shape, tq::kCullBoth, &outside), (SurfaceNodeList{&surface, leaf(0)}));
    EXPECT_EQ(outside, (SurfaceNodeList{leaf(1), leaf(2)}));
}

TEST_F(QuadrantSurface, AMissedRootGivesNothingInsideAndEveryLeafWithSectionsOutside) {
    tq::Sphere shape(2);
    shape.moveTo({100, 0, 0});
    SurfaceNodeList outside;
    EXPECT_TRUE(cull(shape, tq::kCullInside).empty());
    cull(shape, tq::kCullOutside, &outside);
    EXPECT_EQ(outside, (SurfaceNodeList{leaf(0), leaf(1), leaf(2)}));
}

TEST_F(QuadrantSurface, AReachedLeafWithoutSectionsIsCollectedInside) {
    tq::Sphere shape(2);
    shape.moveTo({-10, 0, -10});
    EXPECT_EQ(cull(shape, tq::kCullInside), (SurfaceNodeList{leaf(3)}));
}

TEST_F(QuadrantSurface, TheShapeIsMovedIntoAScaledAndMovedSurfacesFrame) {
    // The surface is shown four times its size at x = 100: the world point (160, 0, 20) is
    // (15, 0, 5) in its frame, and a sphere of radius 4 there has radius 1.
    placement.position = {100, 0, 0};
    placement.scale = {4, 4, 4};
    ++placement.version;
    tq::Sphere shape(4);
    shape.moveTo({160, 0, 20});
    EXPECT_EQ(cull(shape, tq::kCullInside), (SurfaceNodeList{leaf(0)}));
    // Just beyond the scaled root's edge at x = 180.
    shape.moveTo({185, 0, 20});
    EXPECT_TRUE(cull(shape, tq::kCullInside).empty());
}

TEST_F(QuadrantSurface, ShapesOfEveryKindReachTheirQuadrant) {
    tq::AlignedBox aligned;
    aligned.setHalfLengths({1, 1, 1});
    aligned.moveTo({10, 0, -10});
    tq::Box box;
    box.setHalfLengths({1, 1, 1});
    box.moveTo({10, 0, -10});
    // A ray down onto the quadrant and a frustum looking down at it from above.
    tq::Ray ray({0, -1, 0}, 10);
    ray.moveTo({10, 5, -10});
    tq::Frustum frustum;
    frustum.setPerspective(0.2f, 1, 1, 50);
    frustum.transform().rotation.rotateAbout(-1.5707964f, {1, 0, 0});
    frustum.moveTo({10, 20, -10});
    for (tq::Collider* shape : std::initializer_list<tq::Collider*>{&aligned, &box, &ray, &frustum}) {
        SCOPED_TRACE(shape->kind());
        EXPECT_EQ(cull(*shape, tq::kCullInside), (SurfaceNodeList{leaf(2)}));
    }
    // Other kinds collect nothing.
    tq::PlaneCollider plane({0, 1, 0}, 0, false);
    EXPECT_TRUE(cull(plane, tq::kCullInside).empty());
}

TEST_F(QuadrantSurface, TheClassifiedWalkTakesANodeWhollyInsideInPlaceOfItsSubtree) {
    tq::Frustum frustum;
    frustum.setPerspective(1.2f, 1, 1, 200);
    frustum.transform().rotation.rotateAbout(-1.5707964f, {1, 0, 0});
    frustum.moveTo({0, 100, 0});
    tq::refreshForCulling(frustum);
    tq::refreshForCulling(surface);
    SurfaceNodeList inside;
    tq::cullSurfaceClassified(frustum, surface, inside);
    EXPECT_EQ(inside, (SurfaceNodeList{&surface}));

    // Lower, the frustum only crosses the root: its reached leaves with sections stand in.
    frustum.moveTo({10, 8, 10});
    inside.clear();
    tq::cullSurfaceClassified(frustum, surface, inside);
    EXPECT_EQ(inside, (SurfaceNodeList{leaf(0)}));
}

TEST(SurfaceCullingTest, LeavesAreCollectedInTreeOrder) {
    MeshSurfaceNode root;
    MeshSurfaceNode& inner = *root.children.emplace_back(std::make_unique<MeshSurfaceNode>());
    inner.sections = {section(1)};
    MeshSurfaceNode& deep = *inner.children.emplace_back(std::make_unique<MeshSurfaceNode>());
    deep.sections = {section(2)};
    root.children.emplace_back(std::make_unique<MeshSurfaceNode>());
    MeshSurfaceNode& leaf = *root.children.emplace_back(std::make_unique<MeshSurfaceNode>());
    leaf.sections = {section(3)};
    SurfaceNodeList out;
    tq::collectSurfaceLeaves(root, out);
    EXPECT_EQ(out, (SurfaceNodeList{&deep, &leaf}));
}

} // namespace
