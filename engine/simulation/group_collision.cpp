#include "engine/simulation/group_collision.h"

#include "engine/core/assert.h"
#include "engine/physics/contact_dispatch.h"
#include "engine/physics/overlap_tests.h"
#include "engine/scene/bsp.h"
#include "engine/scene/bsph.h"
#include "engine/scene/bvh.h"
#include "engine/scene/quadtree.h"
#include "engine/simulation/swept_pairs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace tq {
namespace {

using Item = CollisionableInterface*;
using BspNode = BSPNode<Item>;
using BsphNode = BSPHNode<Item>;
using BvhNode = BVHNode<Item>;
using QuadNode = QuadtreeNode<Item>;

constexpr float kSphereVolume = 4.1887903f;

float sphereVolume(const Sphere& sphere) { return kSphereVolume * sphere.radius * sphere.radius * sphere.radius; }

float boxVolume(const AlignedBox& box) {
    const Vector3& h = box.halfLengths;
    return 8 * h.x * h.y * h.z;
}

// An item a quadtree's boxes do not bound: one without a collider, an unbounded one (a ray or a
// plane may lie in one node's box there and reach far beyond it), or one that a root of
// configured size keeps because its box does not wholly contain it (the same test as the root's
// insertion). The tree walks leave these out and meet them as single items instead, so that
// every box they prune with bounds what lies below it.
bool isLoose(QuadNode& root, Item item) {
    if (!item->collider())
        return true;
    Sphere& sphere = boundingSphereOf(item);
    const float r = sphere.radius;
    if (std::isinf(r))
        return true;
    if (!root.keepsUncontained)
        return false;
    const Vector3 centre = sphere.worldTransform().position;
    const Vector3& low = root.box.minimum();
    const Vector3& high = root.box.maximum();
    return !(centre.x - r >= low.x && centre.y - r >= low.y && centre.z - r >= low.z && centre.x + r <= high.x &&
             centre.y + r <= high.y && centre.z + r <= high.z);
}

// A world box that an item's shape does not reach beyond in any contact routine, grown by a
// rounding margin: a sphere's centre and radius; a box's corners and its bounding sphere about
// both the box's and the sphere's centre (every routine with a box tests the bounding spheres
// first, and two aligned boxes test their corners). Other shapes, and items without a collider,
// are unbounded. `loose` marks a quadtree's loose items (see isLoose).
struct ShapeBounds {
    Vector3 low;
    Vector3 high;
    bool loose = false;
};

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr ShapeBounds kUnbounded{{-kInfinity, -kInfinity, -kInfinity}, {kInfinity, kInfinity, kInfinity}};
// Relative to the largest coordinate: far above the rounding of the routines' sums and squares.
constexpr float kBoundsMargin = 1e-5f;

void include(ShapeBounds& bounds, const Vector3& centre, float radius) {
    bounds.low = {std::min(bounds.low.x, centre.x - radius), std::min(bounds.low.y, centre.y - radius),
                  std::min(bounds.low.z, centre.z - radius)};
    bounds.high = {std::max(bounds.high.x, centre.x + radius), std::max(bounds.high.y, centre.y + radius),
                   std::max(bounds.high.z, centre.z + radius)};
}

ShapeBounds grownByMargin(ShapeBounds bounds) {
    float largest = 1;
    for (float v : {bounds.low.x, bounds.low.y, bounds.low.z, bounds.high.x, bounds.high.y, bounds.high.z})
        largest = std::max(largest, std::fabs(v));
    const float margin = kBoundsMargin * largest;
    bounds.low = {bounds.low.x - margin, bounds.low.y - margin, bounds.low.z - margin};
    bounds.high = {bounds.high.x + margin, bounds.high.y + margin, bounds.high.z + margin};
    return bounds;
}

ShapeBounds shapeBounds(Item item) {
    Collider* collider = item->collider();
    if (!collider)
        return kUnbounded;
    const uint32_t kind = collider->kind();
    ShapeBounds bounds{{kInfinity, kInfinity, kInfinity}, {-kInfinity, -kInfinity, -kInfinity}};
    if (kind == kSphereKind) {
        auto& sphere = static_cast<Sphere&>(*collider);
        if (!(sphere.radius >= 0))
            return kUnbounded;
        include(bounds, sphere.worldTransform().position, sphere.radius);
    } else if (kind == kBoxKind || kind == kAlignedBoxKind) {
        auto& box = static_cast<Box&>(*collider);
        Sphere& inner = box.boundingSphere();
        if (!(inner.radius >= 0))
            return kUnbounded;
        include(bounds, box.worldTransform().position, inner.radius);
        include(bounds, inner.worldTransform().position, inner.radius);
        for (const Vector3& corner : box.corners)
            include(bounds, corner, 0);
    } else {
        return kUnbounded;
    }
    return grownByMargin(bounds);
}

// Whether the contact routines may find the two shapes touching. A NaN anywhere never parts.
bool mayTouch(const ShapeBounds& a, const ShapeBounds& b) { return !boundsApart(a.low, a.high, b.low, b.high); }

// The shape bounds of the owned items of every node of the trees a walk goes through, in the
// nodes' order and, for the self walks, followed by those of the node's shared items; found by
// node. The contact walks read them instead of each item's collider, and leave out the pairs
// whose shapes are apart: the dispatcher would make nothing of them.
class OwnedBounds {
public:
    enum class Shared { kLeftOut, kListed };

    void clear() {
        nodes_.clear();
        bounds_.clear();
    }

    void addBsp(BSP<Item>& tree, Shared shared) {
        for (BspNode* node : tree.nodeList)
            addNode(node, node->owned, shared == Shared::kListed ? &node->shared : nullptr, nullptr);
    }

    void addQuadtree(QuadNode& root, QuadNode& node, Shared shared) {
        addNode(&node, node.owned, shared == Shared::kListed ? &node.shared : nullptr, &root);
        if (!node.isLeaf)
            for (auto& child : node.children)
                addQuadtree(root, *child, shared);
    }

    // After the last add and before the first find.
    void seal() { std::sort(nodes_.begin(), nodes_.end()); }

    // The bounds of the node's owned items, or null for a node not added.
    const ShapeBounds* find(const void* node) const {
        const auto at = std::lower_bound(nodes_.begin(), nodes_.end(), std::pair<const void*, size_t>{node, 0});
        return at != nodes_.end() && at->first == node ? bounds_.data() + at->second : nullptr;
    }

private:
    void addNode(const void* node, const std::vector<Item>& owned, const std::vector<Item>* shared,
                 QuadNode* quadtreeRoot) {
        if (owned.empty())
            return;
        nodes_.emplace_back(node, bounds_.size());
        addItems(owned, quadtreeRoot);
        if (shared)
            addItems(*shared, quadtreeRoot);
    }

    void addItems(const std::vector<Item>& items, QuadNode* quadtreeRoot) {
        for (Item item : items) {
            bounds_.push_back(shapeBounds(item));
            bounds_.back().loose = quadtreeRoot && isLoose(*quadtreeRoot, item);
        }
    }

    std::vector<std::pair<const void*, size_t>> nodes_;
    std::vector<ShapeBounds> bounds_;
};

// The walks of one pair of groups, or of one group, handing candidates to the pair call. With
// owned bounds, the walks through BSP and quadtree nodes leave out pairs whose shapes are apart.
class Walker {
public:
    explicit Walker(const PairCall& pair, OwnedBounds* owned = nullptr) : pair_(pair), owned_(owned) {}

    void self(CollisionGroup& group);
    void between(CollisionGroup& a, CollisionGroup& b);

private:
    // Item walks: one item X against a partition, pairing it with what it may touch.
    void itemAgainstList(const std::vector<Item>& items, Item x);
    void itemAgainst(CollisionGroup& group, Item x);
    void listAgainst(const std::vector<Item>& items, CollisionGroup& group);
    void itemThroughBsp(BspNode* node, Item x, const ShapeBounds& xBounds);
    void itemThroughBsph(BsphNode* node, Item x);
    void itemThroughBvh(BvhNode* node, Item x);
    // The bounded items of the quadtree below the node (see isLoose).
    void itemThroughQuadtree(QuadNode& root, QuadNode& node, Item x, const ShapeBounds& xBounds);
    void itemThroughQuadtree(QuadNode& root, Item x) { itemThroughQuadtree(root, root, x, boundsOf(x)); }
    // Each loose item of the quadtree walks the other group, meeting its loose items too when it
    // is a quadtree walked as a tree and withOtherLoose is set.
    void looseAgainst(Quadtree<Item>& quad, CollisionGroup& other, bool withOtherLoose);

    // Self walks of the trees.
    void linearSelf(const std::vector<Item>& items);
    template <class Node>
    void ownedAndSharedSelf(const std::vector<Node*>& nodes);
    void bsphSelf(BSPH<Item>& tree);
    void bvhSelf(BvhNode* node);
    void bvhPair(BvhNode* p, BvhNode* q);
    void quadtreeSelf(Quadtree<Item>& tree);

    // Tree against tree.
    void treesBetween(CollisionGroup& a, CollisionGroup& b);
    void bspWithBvh(BspNode* node, BvhNode& tree);
    void bsphWithBvh(BsphNode* node, BvhNode& tree);
    template <class Node>
    void planeTreeWithQuadtree(Node& node, QuadNode& root, QuadNode& quad);
    void ownedAgainstQuadtree(BspNode& node, QuadNode& root, QuadNode& quad);
    void ownedAgainstQuadtree(BsphNode& node, QuadNode& root, QuadNode& quad);
    void itemThroughPlaneTree(BspNode* node, Item x, const ShapeBounds& xBounds) { itemThroughBsp(node, x, xBounds); }
    void itemThroughPlaneTree(BsphNode* node, Item x, const ShapeBounds&) { itemThroughBsph(node, x); }
    void bvhWithQuadtree(BvhNode* tree, QuadNode& root, QuadNode* quad);
    void quadtreePair(QuadNode& rootP, QuadNode* p, QuadNode& rootQ, QuadNode* q);
    // The bounded owned items of quadtree node p through the quadtree below q.
    void ownedThroughQuadtree(QuadNode& rootP, QuadNode& p, QuadNode& rootQ, QuadNode& q);
    void bspPair(BSP<Item>& a, BSP<Item>& b);
    void bsphPair(BSPH<Item>& a, BSPH<Item>& b);

    // Pruning: the bounds of an item walking a tree, and of a node's owned items (null when the
    // walk does not prune, or the node was not listed).
    ShapeBounds boundsOf(Item x) const { return owned_ ? shapeBounds(x) : kUnbounded; }
    const ShapeBounds* ownedBoundsOf(const void* node) const { return owned_ ? owned_->find(node) : nullptr; }

    const PairCall& pair_;
    OwnedBounds* owned_;
};

// Whether a node's owned item i may touch x; every item may when the node has no bounds.
bool mayTouch(const ShapeBounds* owned, size_t i, const ShapeBounds& x) { return !owned || mayTouch(owned[i], x); }

// Of a node's items by their places in its bounds (owned ones first, then shared ones).
bool mayTouch(const ShapeBounds* bounds, size_t i, size_t j) { return !bounds || mayTouch(bounds[i], bounds[j]); }

bool isLoose(QuadNode& root, const ShapeBounds* owned, size_t i, Item item) {
    return owned ? owned[i].loose : isLoose(root, item);
}

ShapeBounds boundsAt(const ShapeBounds* owned, size_t i) { return owned ? owned[i] : kUnbounded; }

bool isQuadtreeTree(CollisionGroup& group) { return group.kind() == PartitionKind::Quadtree && !group.isSmall(); }

// ---- Item walks ----

void Walker::itemAgainstList(const std::vector<Item>& items, Item x) {
    for (Item item : items)
        pair_(item, x);
}

// A tree built while it was small may not hold its items: a small partition is its list.
void Walker::itemAgainst(CollisionGroup& group, Item x) {
    const PartitionKind kind = group.kind();
    if (kind == PartitionKind::BVH) {
        if (x->collider())
            itemThroughBvh(&static_cast<BVH<Item>&>(group).root(), x);
        return;
    }
    if (group.isSmall()) {
        itemAgainstList(group.items, x);
        return;
    }
    Collider* collider = x->collider();
    if (kind == PartitionKind::Quadtree) {
        QuadNode& root = static_cast<Quadtree<Item>&>(group).root();
        if (collider)
            itemThroughQuadtree(root, x);
        for (Item item : group.items)
            if (isLoose(root, item))
                pair_(item, x);
        return;
    }
    if (!collider)
        return;
    const bool unbounded = std::isinf(collider->boundingSphere().radius);
    if (kind == PartitionKind::BSP && !unbounded)
        itemThroughBsp(&static_cast<BSP<Item>&>(group).root(), x, boundsOf(x));
    else if (kind == PartitionKind::BSPH && !unbounded)
        itemThroughBsph(&static_cast<BSPH<Item>&>(group).root(), x);
    else
        itemAgainstList(group.items, x);
}

void Walker::listAgainst(const std::vector<Item>& items, CollisionGroup& group) {
    if (!isQuadtreeTree(group)) {
        for (Item x : items)
            itemAgainst(group, x);
        return;
    }
    // The loose items of the quadtree meet the list once each, not once per item of the list.
    QuadNode& root = static_cast<Quadtree<Item>&>(group).root();
    for (Item x : items)
        if (x->collider())
            itemThroughQuadtree(root, x);
    for (Item item : group.items)
        if (isLoose(root, item))
            for (Item x : items)
                pair_(item, x);
}

// Down the side or sides of each plane the item lies on, by the side rule the plane trees insert
// with (so a ray crossing a plane goes both ways).
void Walker::itemThroughBsp(BspNode* node, Item x, const ShapeBounds& xBounds) {
    for (;;) {
        const std::vector<Item>& owned = node->owned;
        if (!owned.empty()) {
            const ShapeBounds* bounds = ownedBoundsOf(node);
            for (size_t i = 0; i < owned.size(); ++i)
                if (mayTouch(bounds, i, xBounds))
                    pair_(owned[i], x);
        }
        if (!node->back)
            return;
        const int side = planeSide(x, node->plane);
        if (side == 0)
            itemThroughBsp(node->front.get(), x, xBounds);
        node = side > 0 ? node->front.get() : node->back.get();
    }
}

void Walker::itemThroughBsph(BsphNode* node, Item x) {
    for (;;) {
        itemThroughBvh(&node->ownedTree.root, x);
        if (!node->back)
            return;
        const int side = planeSide(x, node->plane);
        if (side == 0)
            itemThroughBsph(node->front.get(), x);
        node = side > 0 ? node->front.get() : node->back.get();
    }
}

void Walker::itemThroughBvh(BvhNode* node, Item x) {
    Sphere& bounds = boundingSphereOf(x);
    while (node->count > 0) {
        if (node->isLeaf()) {
            pair_(x, node->element);
            return;
        }
        if (!overlapSpheres(bounds, node->sphere))
            return;
        itemThroughBvh(node->left.get(), x);
        node = node->right.get();
    }
}

void Walker::itemThroughQuadtree(QuadNode& root, QuadNode& node, Item x, const ShapeBounds& xBounds) {
    if (node.count == 0 || Collider::overlapsAlignedBox(*x->collider(), node.box) == 0)
        return;
    const std::vector<Item>& owned = node.owned;
    if (!owned.empty()) {
        const ShapeBounds* bounds = ownedBoundsOf(&node);
        for (size_t i = 0; i < owned.size(); ++i)
            if (!isLoose(root, bounds, i, owned[i]) && mayTouch(bounds, i, xBounds))
                pair_(owned[i], x);
    }
    if (node.isLeaf)
        return;
    for (auto& child : node.children)
        itemThroughQuadtree(root, *child, x, xBounds);
}

void Walker::looseAgainst(Quadtree<Item>& quad, CollisionGroup& other, bool withOtherLoose) {
    QuadNode& root = quad.root();
    for (Item item : quad.items) {
        if (!isLoose(root, item))
            continue;
        if (withOtherLoose || !isQuadtreeTree(other)) {
            itemAgainst(other, item);
        } else if (item->collider()) {
            itemThroughQuadtree(static_cast<Quadtree<Item>&>(other).root(), item);
        }
    }
}

// ---- Self walks ----

void Walker::linearSelf(const std::vector<Item>& items) {
    for (size_t i = 0; i < items.size(); ++i)
        for (size_t j = i + 1; j < items.size(); ++j)
            pair_(items[i], items[j]);
}

// Each item meets the later items of its owner and the items owned above that reach its owner.
template <class Node>
void Walker::ownedAndSharedSelf(const std::vector<Node*>& nodes) {
    for (Node* node : nodes) {
        const std::vector<Item>& owned = node->owned;
        if (owned.empty())
            continue;
        const ShapeBounds* bounds = ownedBoundsOf(node);
        const size_t n = owned.size();
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = i + 1; j < n; ++j)
                if (mayTouch(bounds, i, j))
                    pair_(owned[i], owned[j]);
            for (size_t k = 0; k < node->shared.size(); ++k)
                if (mayTouch(bounds, i, n + k))
                    pair_(owned[i], node->shared[k]);
        }
    }
}

void Walker::bsphSelf(BSPH<Item>& tree) {
    for (BsphNode* node : tree.nodeList) {
        bvhSelf(&node->ownedTree.root);
        bvhPair(&node->ownedTree.root, &node->sharedTree.root);
    }
}

void Walker::bvhSelf(BvhNode* node) {
    while (node->count > 0 && !node->isLeaf()) {
        BvhNode* left = node->left.get();
        BvhNode* right = node->right.get();
        if (left->sphere.radius > right->sphere.radius)
            bvhPair(left, right);
        else
            bvhPair(right, left);
        bvhSelf(left);
        node = right;
    }
}

// The larger sphere is split first; a leaf never is.
void Walker::bvhPair(BvhNode* p, BvhNode* q) {
    while (p->count > 0 && q->count > 0) {
        if (!overlapSpheres(p->sphere, q->sphere))
            return;
        if (p->isLeaf() && q->isLeaf()) {
            pair_(p->element, q->element);
            return;
        }
        if (p->isLeaf() || (!q->isLeaf() && q->sphere.radius >= p->sphere.radius)) {
            bvhPair(q->left.get(), p);
            BvhNode* next = q->right.get();
            q = p;
            p = next;
        } else {
            bvhPair(p->left.get(), q);
            p = p->right.get();
        }
    }
}

// The bounded items by their nodes' own and shared lists; each loose item walks the tree's
// bounded items and meets the later loose items.
void Walker::quadtreeSelf(Quadtree<Item>& tree) {
    QuadNode& root = tree.root();
    for (QuadNode* node : tree.nodeList) {
        const std::vector<Item>& owned = node->owned;
        if (owned.empty())
            continue;
        const ShapeBounds* bounds = ownedBoundsOf(node);
        const size_t n = owned.size();
        for (size_t i = 0; i < n; ++i) {
            if (isLoose(root, bounds, i, owned[i]))
                continue;
            for (size_t j = i + 1; j < n; ++j)
                if (!isLoose(root, bounds, j, owned[j]) && mayTouch(bounds, i, j))
                    pair_(owned[i], owned[j]);
            for (size_t k = 0; k < node->shared.size(); ++k)
                if (!isLoose(root, bounds, n + k, node->shared[k]) && mayTouch(bounds, i, n + k))
                    pair_(owned[i], node->shared[k]);
        }
    }
    const std::vector<Item>& items = tree.items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!isLoose(root, items[i]))
            continue;
        if (items[i]->collider())
            itemThroughQuadtree(root, items[i]);
        for (size_t j = i + 1; j < items.size(); ++j)
            if (isLoose(root, items[j]))
                pair_(items[i], items[j]);
    }
}

void Walker::self(CollisionGroup& group) {
    if (group.isSmall()) {
        linearSelf(group.items);
        return;
    }
    switch (group.kind()) {
    case PartitionKind::BSP:
        ownedAndSharedSelf(static_cast<BSP<Item>&>(group).nodeList);
        return;
    case PartitionKind::BSPH:
        bsphSelf(static_cast<BSPH<Item>&>(group));
        return;
    case PartitionKind::BVH:
        bvhSelf(&static_cast<BVH<Item>&>(group).root());
        return;
    case PartitionKind::Quadtree:
        quadtreeSelf(static_cast<Quadtree<Item>&>(group));
        return;
    default:
        linearSelf(group.items);
        return;
    }
}

// ---- Pair walks ----

void Walker::between(CollisionGroup& a, CollisionGroup& b) {
    if (&a == &b) {
        self(a);
        return;
    }
    const bool aLinear = a.kind() == PartitionKind::Linear;
    const bool bLinear = b.kind() == PartitionKind::Linear;
    if (aLinear && bLinear) {
        for (Item x : a.items)
            for (Item y : b.items)
                pair_(x, y);
    } else if (aLinear) {
        listAgainst(a.items, b);
    } else if (bLinear) {
        listAgainst(b.items, a);
    } else if (a.kind() == PartitionKind::BSP && b.kind() == PartitionKind::BSP) {
        bspPair(static_cast<BSP<Item>&>(a), static_cast<BSP<Item>&>(b));
    } else if (a.isSmall()) {
        listAgainst(a.items, b);
    } else if (b.isSmall()) {
        listAgainst(b.items, a);
    } else {
        treesBetween(a, b);
    }
}

// The walk of two trees, neither small; each pairing of kinds is walked from one side. The
// quadtree walks cover its bounded items; its loose items then walk the other group.
void Walker::treesBetween(CollisionGroup& a, CollisionGroup& b) {
    const PartitionKind ka = a.kind();
    const PartitionKind kb = b.kind();
    // The walks take the kinds in this order; a pair given the other way round is swapped.
    if (static_cast<uint32_t>(ka) > static_cast<uint32_t>(kb)) {
        treesBetween(b, a);
        return;
    }
    if (kb == PartitionKind::Quadtree) {
        Quadtree<Item>& quad = static_cast<Quadtree<Item>&>(b);
        QuadNode& root = quad.root();
        if (ka == PartitionKind::BSP) {
            planeTreeWithQuadtree(static_cast<BSP<Item>&>(a).root(), root, root);
        } else if (ka == PartitionKind::BSPH) {
            planeTreeWithQuadtree(static_cast<BSPH<Item>&>(a).root(), root, root);
        } else if (ka == PartitionKind::BVH) {
            bvhWithQuadtree(&static_cast<BVH<Item>&>(a).root(), root, &root);
        } else {
            QuadNode& rootA = static_cast<Quadtree<Item>&>(a).root();
            quadtreePair(rootA, &rootA, root, &root);
            looseAgainst(static_cast<Quadtree<Item>&>(a), b, false);
        }
        looseAgainst(quad, a, true);
        return;
    }
    if (ka == PartitionKind::BSP) {
        BSP<Item>& bsp = static_cast<BSP<Item>&>(a);
        if (kb == PartitionKind::BSPH) {
            for (BsphNode* node : static_cast<BSPH<Item>&>(b).nodeList)
                bspWithBvh(&bsp.root(), node->ownedTree.root);
        } else {
            bspWithBvh(&bsp.root(), static_cast<BVH<Item>&>(b).root());
        }
    } else if (ka == PartitionKind::BSPH) {
        BSPH<Item>& bsph = static_cast<BSPH<Item>&>(a);
        if (kb == PartitionKind::BSPH)
            bsphPair(bsph, static_cast<BSPH<Item>&>(b));
        else
            bsphWithBvh(&bsph.root(), static_cast<BVH<Item>&>(b).root());
    } else {
        bvhPair(&static_cast<BVH<Item>&>(a).root(), &static_cast<BVH<Item>&>(b).root());
    }
}

// The group with fewer items (a on a tie) walks its list through the other.
void Walker::bspPair(BSP<Item>& a, BSP<Item>& b) {
    if (b.count() < a.count())
        listAgainst(b.items, a);
    else
        listAgainst(a.items, b);
}

// For the group with fewer nodes (a on a tie), each node's own tree walks the other.
void Walker::bsphPair(BSPH<Item>& a, BSPH<Item>& b) {
    BSPH<Item>& walker = b.nodeList.size() < a.nodeList.size() ? b : a;
    BSPH<Item>& walked = &walker == &a ? b : a;
    for (BsphNode* node : walker.nodeList)
        bsphWithBvh(&walked.root(), node->ownedTree.root);
}

// The tree's items against the owned items of the nodes its root sphere reaches.
void Walker::bspWithBvh(BspNode* node, BvhNode& tree) {
    while (tree.count > 0) {
        for (Item owned : node->owned)
            itemThroughBvh(&tree, owned);
        if (!node->back)
            return;
        const int side = classifySpherePlane(tree.sphere, node->plane);
        if (side == 0)
            bspWithBvh(node->front.get(), tree);
        node = side > 0 ? node->front.get() : node->back.get();
    }
}

void Walker::bsphWithBvh(BsphNode* node, BvhNode& tree) {
    while (tree.count > 0) {
        bvhPair(&tree, &node->ownedTree.root);
        if (!node->back)
            return;
        const int side = classifySpherePlane(tree.sphere, node->plane);
        if (side == 0)
            bsphWithBvh(node->front.get(), tree);
        node = side > 0 ? node->front.get() : node->back.get();
    }
}

// Pairs of an item owned in the plane node's subtree and a bounded one owned in the quadtree
// node's, each once: the plane node's own items against the quadtree subtree, the quadtree
// node's own items down the plane node's children, then each child box with the plane child or
// children it reaches. A quadtree node kept for the same plane child would meet that child's
// items twice.
template <class Node>
void Walker::planeTreeWithQuadtree(Node& node, QuadNode& root, QuadNode& quad) {
    if (quad.count == 0)
        return;
    ownedAgainstQuadtree(node, root, quad);
    if (!node.back)
        return;
    const std::vector<Item>& owned = quad.owned;
    const ShapeBounds* bounds = owned.empty() ? nullptr : ownedBoundsOf(&quad);
    for (size_t i = 0; i < owned.size(); ++i) {
        if (isLoose(root, bounds, i, owned[i]))
            continue;
        const int side = planeSide(owned[i], node.plane);
        if (side >= 0)
            itemThroughPlaneTree(node.front.get(), owned[i], boundsAt(bounds, i));
        if (side <= 0)
            itemThroughPlaneTree(node.back.get(), owned[i], boundsAt(bounds, i));
    }
    if (quad.isLeaf)
        return;
    for (auto& child : quad.children) {
        const int side = Collider::classifyPlane(child->box, node.plane);
        if (side >= 0)
            planeTreeWithQuadtree(*node.front, root, *child);
        if (side <= 0)
            planeTreeWithQuadtree(*node.back, root, *child);
    }
}

void Walker::ownedAgainstQuadtree(BspNode& node, QuadNode& root, QuadNode& quad) {
    const std::vector<Item>& owned = node.owned;
    const ShapeBounds* bounds = owned.empty() ? nullptr : ownedBoundsOf(&node);
    for (size_t i = 0; i < owned.size(); ++i)
        if (owned[i]->collider())
            itemThroughQuadtree(root, quad, owned[i], boundsAt(bounds, i));
}

void Walker::ownedAgainstQuadtree(BsphNode& node, QuadNode& root, QuadNode& quad) {
    bvhWithQuadtree(&node.ownedTree.root, root, &quad);
}

void Walker::bvhWithQuadtree(BvhNode* tree, QuadNode& root, QuadNode* quad) {
    while (tree->count > 0 && quad->count > 0) {
        if (!overlapSphereAlignedBox(tree->sphere, quad->box))
            return;
        const bool splitQuad = !quad->isLeaf && (tree->isLeaf() || sphereVolume(tree->sphere) < boxVolume(quad->box));
        if ((quad->isLeaf || splitQuad) && !quad->owned.empty()) {
            const ShapeBounds* bounds = ownedBoundsOf(quad);
            for (size_t i = 0; i < quad->owned.size(); ++i)
                if (!isLoose(root, bounds, i, quad->owned[i]))
                    itemThroughBvh(tree, quad->owned[i]);
        }
        if (quad->isLeaf)
            return;
        if (tree->isLeaf()) {
            if (tree->element->collider()) {
                const ShapeBounds bounds = boundsOf(tree->element);
                for (auto& child : quad->children)
                    itemThroughQuadtree(root, *child, tree->element, bounds);
            }
            return;
        }
        if (splitQuad) {
            for (auto& child : quad->children)
                bvhWithQuadtree(tree, root, child.get());
            return;
        }
        bvhWithQuadtree(tree->left.get(), root, quad);
        tree = tree->right.get();
    }
}

void Walker::quadtreePair(QuadNode& rootP, QuadNode* p, QuadNode& rootQ, QuadNode* q) {
    if (p->count == 0 || q->count == 0 || !overlapAlignedBoxes(p->box, q->box))
        return;
    if (p->isLeaf) {
        ownedThroughQuadtree(rootP, *p, rootQ, *q);
        return;
    }
    if (q->isLeaf) {
        ownedThroughQuadtree(rootQ, *q, rootP, *p);
        return;
    }
    // The larger box is split (p on a tie): its own items walk the other node, which then meets
    // each of its children.
    if (boxVolume(p->box) < boxVolume(q->box)) {
        quadtreePair(rootQ, q, rootP, p);
        return;
    }
    ownedThroughQuadtree(rootP, *p, rootQ, *q);
    for (auto& child : p->children)
        quadtreePair(rootQ, q, rootP, child.get());
}

void Walker::ownedThroughQuadtree(QuadNode& rootP, QuadNode& p, QuadNode& rootQ, QuadNode& q) {
    const std::vector<Item>& owned = p.owned;
    const ShapeBounds* bounds = owned.empty() ? nullptr : ownedBoundsOf(&p);
    for (size_t i = 0; i < owned.size(); ++i)
        if (!isLoose(rootP, bounds, i, owned[i]))
            itemThroughQuadtree(rootQ, q, owned[i], boundsAt(bounds, i));
}

struct ListAndStep {
    ContactList& out;
    float dt;
};

// Lists the items of a tree that walks go through node by node.
void listTree(OwnedBounds& table, CollisionGroup& group, OwnedBounds::Shared shared) {
    if (group.isSmall())
        return;
    if (group.kind() == PartitionKind::BSP) {
        table.addBsp(static_cast<BSP<Item>&>(group), shared);
    } else if (group.kind() == PartitionKind::Quadtree) {
        QuadNode& root = static_cast<Quadtree<Item>&>(group).root();
        table.addQuadtree(root, root, shared);
    }
}

// The owned bounds of the trees the contact walk of a and b goes through, in a table each thread
// keeps, so that a walk allocates only while the groups it meets grow.
OwnedBounds& ownedBoundsFor(CollisionGroup& a, CollisionGroup& b) {
    thread_local OwnedBounds table;
    table.clear();
    using Shared = OwnedBounds::Shared;
    if (&a == &b) {
        // The self walks pair each node's owned items with its shared ones.
        listTree(table, a, Shared::kListed);
    } else if (a.kind() == PartitionKind::BSP && b.kind() == PartitionKind::BSP) {
        // Only the BSP with more items is gone through (b on a tie).
        listTree(table, b.count() < a.count() ? a : b, Shared::kLeftOut);
    } else {
        listTree(table, a, Shared::kLeftOut);
        listTree(table, b, Shared::kLeftOut);
    }
    table.seal();
    return table;
}

void contactPair(void* context, CollisionableInterface* a, CollisionableInterface* b) {
    generateItemContacts(a, b, static_cast<ListAndStep*>(context)->out);
}

void sweptPair(void* context, CollisionableInterface* a, CollisionableInterface* b) {
    auto* target = static_cast<ListAndStep*>(context);
    generateItemSweptContacts(a, b, target->dt, target->out);
}

} // namespace

void walkGroup(CollisionGroup& group, const PairCall& pairCall) { Walker(pairCall).self(group); }

void walkGroups(CollisionGroup& a, CollisionGroup& b, const PairCall& pairCall) { Walker(pairCall).between(a, b); }

// The contact family leaves out, besides, the pairs whose shapes are apart (see OwnedBounds). The
// swept family cannot: items apart now may meet within the step.
void collideGroup(CollisionGroup& group, float dt, ContactList& out) {
    ListAndStep target{out, dt};
    const PairCall pairCall{contactPair, &target};
    Walker(pairCall, &ownedBoundsFor(group, group)).self(group);
}

void collideGroups(CollisionGroup& a, CollisionGroup& b, float dt, ContactList& out) {
    ListAndStep target{out, dt};
    const PairCall pairCall{contactPair, &target};
    Walker(pairCall, &ownedBoundsFor(a, b)).between(a, b);
}

void sweepGroup(CollisionGroup& group, float dt, ContactList& out) {
    ListAndStep target{out, dt};
    walkGroup(group, PairCall{sweptPair, &target});
}

// Two lists would be walked pair by pair: their sort and sweep hands over only the pairs that
// may meet within the step, in the same order.
void sweepGroups(CollisionGroup& a, CollisionGroup& b, float dt, ContactList& out) {
    if (&a != &b && a.kind() == PartitionKind::Linear && b.kind() == PartitionKind::Linear) {
        thread_local SweptPairFinder finder;
        finder.find(a.items, b.items, dt, out);
        return;
    }
    ListAndStep target{out, dt};
    walkGroups(a, b, PairCall{sweptPair, &target});
}

void sweepGroups(CollisionGroup& a, CollisionGroup& b, const SweptExtents& aExtents, const SweptExtents& bExtents,
                 float dt, ContactList& out) {
    TQ_ASSERT(&a != &b && a.kind() == PartitionKind::Linear && b.kind() == PartitionKind::Linear);
    thread_local SweptPairFinder finder;
    finder.find(a.items, b.items, aExtents, bExtents, dt, out);
}

} // namespace tq
