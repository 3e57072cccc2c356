#include "engine/scene/partition_culling.h"

#include "engine/physics/construct.h"
#include "engine/physics/overlap_tests.h"
#include "engine/scene/bsp.h"
#include "engine/scene/bsph.h"
#include "engine/scene/bvh.h"
#include "engine/scene/culling_shape_tests.h"
#include "engine/scene/quadtree.h"

#include <type_traits>

namespace tq {
namespace {

RenderFlags renderFlagsOf(EntityInterface* entity) { return entity->renderFlags; }
RenderFlags renderFlagsOf(Light* light) { return light->renderFlags; }

// The exact test of an element's collider against the shape.
int reaches(Collider& collider, Sphere& shape) { return Collider::overlapsSphere(collider, shape); }
int reaches(Collider& collider, Box& shape) { return Collider::overlapsBox(collider, shape); }
int reaches(Collider& collider, AlignedBox& shape) { return Collider::overlapsAlignedBox(collider, shape); }
int reaches(Collider& collider, Frustum& shape) { return Collider::overlapsFrustum(collider, shape); }
int reaches(Collider& collider, Ray& shape) { return Collider::overlapsRay(collider, shape); }

// The side of a split plane the shape lies on: 1 in front, -1 behind, 0 across.
int sideOf(Sphere& shape, PlaneCollider& plane) { return classifySpherePlane(shape, plane); }
int sideOf(Box& shape, PlaneCollider& plane) { return classifyBoxPlane(shape, plane); }
int sideOf(AlignedBox& shape, PlaneCollider& plane) { return classifyAlignedBoxPlane(shape, plane); }
int sideOf(Frustum& shape, PlaneCollider& plane) { return classifyFrustumPlane(shape, plane); }

// A ray lies on one side when both its ends do (an unbounded one when it starts there and does
// not head for the plane), since a segment cannot leave a half-space its ends are in.
int sideOf(Ray& ray, PlaneCollider& plane) {
    const float start = plane.signedDistance(ray.cachedWorldTransform().position);
    if (ray.length < 0) {
        const float heading = dot(plane.normal, ray.worldDirection);
        if (start > 0 && heading >= 0)
            return 1;
        return start < 0 && heading <= 0 ? -1 : 0;
    }
    const float end = plane.signedDistance(ray.endPoint);
    if (start > 0 && end > 0)
        return 1;
    return start < 0 && end < 0 ? -1 : 0;
}

enum class Collect { Inside, Outside, Both };

// How a tree node stands against the culling shape.
enum class Reach { Missed, Partly, Inside };

// Shapes that hold their centre: one that touches a region wholly inside the culling shape is
// reached, whatever the exact test would go through to say so.
bool holdsItsCentre(uint32_t kind) { return kind == kSphereKind || kind == kBoxKind || kind == kAlignedBoxKind; }

// A quadtree node's plain bounds against a frustum: its world bounds, then its planes with their
// sign masks, which also tell a box wholly inside.
template <class Node>
Reach reachOfNodeBounds(Frustum& frustum, const Node& node) {
    if (node.low.x > frustum.worldMaximum.x || node.low.y > frustum.worldMaximum.y ||
        node.low.z > frustum.worldMaximum.z || node.high.x < frustum.worldMinimum.x ||
        node.high.y < frustum.worldMinimum.y || node.high.z < frustum.worldMinimum.z)
        return Reach::Missed;
    switch (frustum.classifyBounds(node.low, node.high)) {
    case 0:
        return Reach::Missed;
    case 2:
        return Reach::Inside;
    default:
        return Reach::Partly;
    }
}

// A bounding-volume node's sphere against the shape's bounding sphere, and against a frustum's
// planes besides: a sphere beyond one plane holds nothing the frustum reaches, one inside all
// six lies wholly inside.
template <class Node>
Reach reachOfSphere(Sphere& bounds, const Node& node) {
    const Vector3 between = node.centre - bounds.worldPosition();
    const float reach = node.radius + bounds.radius;
    return reach * reach >= dot(between, between) ? Reach::Partly : Reach::Missed;
}

template <class Node>
Reach reachOfSphere(Frustum& frustum, const Node& node) {
    if (reachOfSphere(frustum.innerSphere, node) == Reach::Missed)
        return Reach::Missed;
    Reach reach = Reach::Inside;
    for (const Frustum::WorldPlane& plane : frustum.planes) {
        const float s = dot(plane.normal, node.centre) + plane.distance;
        if (s < -node.radius)
            return Reach::Missed;
        if (s <= node.radius)
            reach = Reach::Partly;
    }
    return reach;
}

// How far ahead a tree walk asks for the elements of a node's list, and for their colliders.
constexpr size_t kElementsAhead = 8;
constexpr size_t kCollidersAhead = 4;

// A tree reaches its elements in spatial order, so each element, and then its collider, is a
// cache miss that the hardware cannot see coming (a scan in allocation order is prefetched by
// the hardware, and asking there only slows it). Asks for the element kElementsAhead places on
// and for the collider of the one kCollidersAhead on: its first line and the shape data that
// follows the collider's base, where the exact tests read. Changes nothing but the caches.
template <class T>
void prefetchAhead(const std::vector<T>& list, size_t i) {
    if (i + kElementsAhead < list.size())
        __builtin_prefetch(list[i + kElementsAhead]);
    if (i + kCollidersAhead < list.size()) {
        if (const Collider* collider = boundingCollider(list[i + kCollidersAhead])) {
            const char* bytes = reinterpret_cast<const char*>(collider);
            __builtin_prefetch(bytes);
            __builtin_prefetch(bytes + sizeof(Collider));
            __builtin_prefetch(bytes + sizeof(Collider) + 64);
        }
    }
}

// One walk for an element type, a shape class and a mode over every partition kind. Inner
// nodes are tested against the shape, elements by their colliders; in the outside and both
// modes, whatever lies beyond a missed node or split side goes to the outside list untested.
template <class T, class Shape, Collect M>
class PartitionWalk {
public:
    PartitionWalk(Shape& shape, std::vector<T>* inside, std::vector<T>* outside, RenderFlags mask,
                  const CullingFilter<T>& filter)
        : shape_(shape), bounds_(shape.boundingSphere()), inside_(inside), outside_(outside), mask_(mask),
          filter_(filter) {}

    void run(SpacePartition<T>& partition) {
        // Only a tree of static members still holds each where its last build found it.
        treeIsCurrent_ = (partition.renderFlags & RenderFlag::kStatic) != 0;
        if (partition.isSmall()) {
            cullLinear(partition.items);
            return;
        }
        switch (partition.kind()) {
        case PartitionKind::Linear:
            cullLinear(partition.items);
            break;
        case PartitionKind::Quadtree:
            cullQuadtreeNode(static_cast<Quadtree<T>&>(partition).root(), true, false);
            break;
        case PartitionKind::BSP:
            cullBSPNode(&static_cast<BSP<T>&>(partition).root());
            break;
        case PartitionKind::BSPH:
            cullBSPHNode(&static_cast<BSPH<T>&>(partition).root());
            break;
        case PartitionKind::BVH:
            cullBVHNode(&static_cast<BVH<T>&>(partition).root(), false);
            break;
        }
    }

private:
    static constexpr bool kCollectsMissed = M != Collect::Inside;

    bool takesPart(T element) const { return (mask_ & renderFlagsOf(element)) && filter_(element); }

    // Inside: the element lay in a node wholly inside the shape at the tree's build, so when it
    // cannot have moved since, one that holds its centre is reached without its exact test.
    void test(T element, bool inside = false) {
        if (!takesPart(element))
            return;
        Collider* collider = boundingCollider(element);
        const bool surelyInside = inside && treeIsCurrent_ && collider && holdsItsCentre(collider->kind());
        if (!collider || surelyInside || reaches(*collider, shape_) != 0) {
            if (M != Collect::Outside)
                inside_->push_back(element);
        } else if (kCollectsMissed) {
            outside_->push_back(element);
        }
    }

    // Frustums test a tree node's plain bounds by their planes; the other shapes take the node
    // tests of their kind, which never tell a node wholly inside.
    template <class Node>
    Reach boxReach(Node& node) {
        if constexpr (std::is_same_v<Shape, Frustum>)
            return reachOfNodeBounds(shape_, node);
        else
            return shapeReachesBox(shape_, node.box) != 0 ? Reach::Partly : Reach::Missed;
    }

    template <class Node>
    Reach sphereReach(const Node& node) {
        if constexpr (std::is_same_v<Shape, Frustum>)
            return reachOfSphere(shape_, node);
        else
            return reachOfSphere(bounds_, node);
    }

    void collect(T element) {
        if (takesPart(element))
            outside_->push_back(element);
    }

    // A tree node's own elements, in order, each asked for a little ahead of its test.
    void testOwned(const std::vector<T>& owned, bool inside = false) {
        for (size_t i = 0; i < owned.size(); ++i) {
            prefetchAhead(owned, i);
            test(owned[i], inside);
        }
    }

    void cullLinear(const std::vector<T>& items) {
        for (const T element : items)
            test(element);
    }

    // The root's own elements are tested even when its box is missed: a root of configured size
    // keeps the elements that lie outside its box, and they always take their exact tests. Below
    // a node wholly inside the shape every node is too.
    void cullQuadtreeNode(QuadtreeNode<T>& node, bool isRoot, bool inside) {
        if (node.count == 0)
            return;
        const Reach reach = inside ? Reach::Inside : boxReach(node);
        if (reach == Reach::Missed && !isRoot) {
            if (kCollectsMissed)
                collectQuadtree(node);
            return;
        }
        const bool ownInside = reach == Reach::Inside && !node.keepsUncontained;
        testOwned(node.owned, ownInside);
        if (node.isLeaf)
            return;
        for (auto& child : node.children) {
            if (reach != Reach::Missed)
                cullQuadtreeNode(*child, false, reach == Reach::Inside);
            else if (kCollectsMissed)
                collectQuadtree(*child);
        }
    }

    void collectQuadtree(QuadtreeNode<T>& node) {
        if (node.count == 0)
            return;
        for (const T element : node.owned)
            collect(element);
        if (!node.isLeaf)
            for (auto& child : node.children)
                collectQuadtree(*child);
    }

    // Recurses only where the shape lies across a split; the one side it lies on is followed
    // in the loop.
    template <class Node, class CullOwned, class CollectSubtree>
    void cullPlaneTree(Node* node, CullOwned cullOwned, CollectSubtree collectSubtree) {
        while (node) {
            cullOwned(*node);
            if (!node->back || !node->front)
                return;
            const int side = sideOf(shape_, node->plane);
            if (side == 0) {
                cullPlaneTree(node->front.get(), cullOwned, collectSubtree);
                node = node->back.get();
                continue;
            }
            Node* near = side > 0 ? node->front.get() : node->back.get();
            Node* far = side > 0 ? node->back.get() : node->front.get();
            if (!kCollectsMissed) {
                node = near;
                continue;
            }
            cullPlaneTree(near, cullOwned, collectSubtree);
            collectSubtree(*far);
            return;
        }
    }

    void cullBSPNode(BSPNode<T>* node) {
        cullPlaneTree(
            node,
            [this](BSPNode<T>& n) { testOwned(n.owned); },
            [this](BSPNode<T>& n) { collectBSP(n); });
    }

    void collectBSP(BSPNode<T>& node) {
        for (const T element : node.owned)
            collect(element);
        if (node.back && node.front) {
            collectBSP(*node.back);
            collectBSP(*node.front);
        }
    }

    void cullBSPHNode(BSPHNode<T>* node) {
        cullPlaneTree(
            node, [this](BSPHNode<T>& n) { cullBVHNode(&n.ownedTree.root, false); },
            [this](BSPHNode<T>& n) { collectBSPH(n); });
    }

    void collectBSPH(BSPHNode<T>& node) {
        collectBVH(&node.ownedTree.root);
        if (node.back && node.front) {
            collectBSPH(*node.back);
            collectBSPH(*node.front);
        }
    }

    // Counts are kept exact by every change of the tree, so the walk reads them as they are.
    // Inner nodes are tested by their spheres against the shape's bounding sphere (and a
    // frustum's planes); below a node wholly inside the shape every node is too.
    void cullBVHNode(BVHNode<T>* node, bool inside) {
        while (node && node->count != 0) {
            if (node->isLeaf()) {
                test(node->element, inside);
                return;
            }
            const Reach reach = inside ? Reach::Inside : sphereReach(*node);
            if (reach == Reach::Missed) {
                if (kCollectsMissed)
                    collectBVH(node);
                return;
            }
            inside = reach == Reach::Inside;
            cullBVHNode(node->left.get(), inside);
            node = node->right.get();
        }
    }

    void collectBVH(BVHNode<T>* node) {
        if (!node)
            return;
        if (node->isLeaf()) {
            collect(node->element);
            return;
        }
        collectBVH(node->left.get());
        collectBVH(node->right.get());
    }

    Shape& shape_;
    Sphere& bounds_;
    std::vector<T>* inside_;
    std::vector<T>* outside_;
    const RenderFlags mask_;
    const CullingFilter<T>& filter_;
    bool treeIsCurrent_ = false;
};

template <class T, Collect M>
void cullWithShape(Collider& shape, SpacePartition<T>& partition, std::vector<T>* inside, std::vector<T>* outside,
                   RenderFlags mask, const CullingFilter<T>& filter) {
    visitCullingShape(shape, [&](auto& exact) {
        PartitionWalk<T, std::remove_reference_t<decltype(exact)>, M>(exact, inside, outside, mask, filter).run(partition);
    });
}

template <class T>
void cull(Collider& shape, SpacePartition<T>& partition, CullingMode mode, std::vector<T>* inside,
          std::vector<T>* outside, RenderFlags mask, const CullingFilter<T>& filter) {
    if (!(mask & partition.renderFlags))
        return;
    if (mode > 0)
        cullWithShape<T, Collect::Inside>(shape, partition, inside, outside, mask, filter);
    else if (mode < 0)
        cullWithShape<T, Collect::Outside>(shape, partition, inside, outside, mask, filter);
    else
        cullWithShape<T, Collect::Both>(shape, partition, inside, outside, mask, filter);
}

template <class T>
void refreshQuadtreeBoxes(QuadtreeNode<T>& node) {
    refreshForCulling(node.box);
    if (!node.isLeaf)
        for (auto& child : node.children)
            refreshQuadtreeBoxes(*child);
}

// Colliders without a parent are current after their own update(); only the followers of a
// parent can have moved since, and only those that did are brought up to date.
template <class T>
void refreshPartition(SpacePartition<T>& partition) {
    for (const T element : partition.followers())
        if (Collider* collider = boundingCollider(element))
            refreshForCulling(*collider);
    if (partition.kind() == PartitionKind::Quadtree)
        refreshQuadtreeBoxes(static_cast<Quadtree<T>&>(partition).root());
}

} // namespace

void cullPartition(Collider& shape, SpacePartition<EntityInterface*>& partition, CullingMode mode,
                   std::vector<EntityInterface*>* inside, std::vector<EntityInterface*>* outside, RenderFlags mask,
                   const CullingFilter<EntityInterface*>& filter) {
    cull(shape, partition, mode, inside, outside, mask, filter);
}

void cullPartition(Collider& shape, SpacePartition<Light*>& partition, CullingMode mode, std::vector<Light*>* inside,
                   std::vector<Light*>* outside, RenderFlags mask, const CullingFilter<Light*>& filter) {
    cull(shape, partition, mode, inside, outside, mask, filter);
}

void refreshForCulling(Collider& collider) {
    collider.worldTransform().currentMatrix();
    Sphere& bounds = collider.boundingSphere();
    if (&bounds != &collider)
        bounds.worldTransform().currentMatrix();
    if (collider.kind() == kConstructKind)
        for (const auto& member : static_cast<Construct&>(collider).members())
            refreshForCulling(*member);
}

void refreshForCulling(SpacePartition<EntityInterface*>& partition) { refreshPartition(partition); }

void refreshForCulling(SpacePartition<Light*>& partition) { refreshPartition(partition); }

void refreshForCulling(SpacePartition<CollisionableInterface*>& partition) { refreshPartition(partition); }

} // namespace tq
