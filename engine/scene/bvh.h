#pragma once

#include "engine/physics/sphere.h"
#include "engine/scene/space_partition.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tq {

// A node of a bounding-sphere tree. Exactly one of three shapes:
//   leaf:  `element` set, no children; `sphere` is a copy of the element's bounding sphere;
//   inner: no element, both children; `sphere` encloses both children's spheres;
//   empty: neither (only the root of an empty tree).
// `count` is the number of elements below, kept exact by every change of the tree, so a walk
// may skip a node whose count is 0 and never has to refresh counts itself.
template <class T>
class BVHNode {
public:
    // The sphere's world centre and radius, kept with the links in the node's first bytes, so
    // that a walk reads one cache line a node; the sphere collider itself comes last.
    Vector3 centre{};
    float radius = 1.0f;
    T element = nullptr;
    std::unique_ptr<BVHNode> left;
    std::unique_ptr<BVHNode> right;
    BVHNode* parent = nullptr;
    int32_t count = 0;
    // Standalone, never parented.
    Sphere sphere;

    BVHNode() = default;
    BVHNode(BVHNode* parent, T element) { setElement(parent, element); }
    BVHNode(const BVHNode&) = delete;
    BVHNode& operator=(const BVHNode&) = delete;

    bool isLeaf() const { return element != nullptr; }

    // Makes the node a leaf of the element (or, for null, an empty node) under the parent.
    void setElement(BVHNode* newParent, T newElement);
    // Recounts the subtree from its leaves up: a leaf 1, an inner node the sum of its children.
    void refreshCounts();
    // This node and everything below it, parents before children.
    void collectSubtree(std::vector<BVHNode*>& out);
    // Takes centre and radius from the sphere after every change of the sphere.
    void syncBounds() {
        centre = sphere.worldPosition();
        radius = sphere.radius;
    }
};

// A bounding-sphere tree filled one element at a time, each descending toward the child whose
// sphere grows least. The plain BVH partition keeps one; each node of a BSPH tree keeps two.
// Nodes no longer in use are kept for the next insertions.
template <class T>
class BVHTree {
public:
    BVHNode<T> root;
    // The root sphere's radius right after the last full build.
    float lastBuildRadius = 0;
    // How far the root sphere may outgrow lastBuildRadius (as a fraction) before a full build.
    float decayThreshold = 0.5f;

    BVHTree() = default;
    BVHTree(const BVHTree&) = delete;
    BVHTree& operator=(const BVHTree&) = delete;

    int32_t count() const { return root.count; }

    // Empties the tree; its nodes are kept for reuse.
    void reset();
    void insert(T element);
    // Takes every leaf of the element out, each leaf's sibling moving into their parent.
    void dropAll(T element);
    // Leaves take their elements' current bounding spheres, centre and radius; inner nodes
    // enclose their children again.
    void refit();
    // Appends every element that touches the box; inner nodes are tested by their spheres
    // against the box's bounding sphere.
    void query(AlignedBox& box, std::vector<T>& out);

private:
    BVHNode<T>* findLeaf(T element);
    void dropLeaf(BVHNode<T>& leaf);
    std::unique_ptr<BVHNode<T>> take(BVHNode<T>* parent, T element);
    // Keeps the subtree's nodes, each on its own, for later insertions.
    void recycle(std::unique_ptr<BVHNode<T>> node);

    std::vector<std::unique_ptr<BVHNode<T>>> idle_;
    std::vector<BVHNode<T>*> scratch_;
};

// The bounding-volume hierarchy partition. Its build refits the tree while the element count
// stays the same and the root sphere stays within (1 + decayThreshold) times the radius of the
// last full build; otherwise it builds the tree again, inserting the elements in list order.
// Configured by a "group" element:
//   <group type="bvh" name="props"><split decayThreshold="0.25"/></group>
// The threshold is consulted by isSmall only: a small BVH is still built.
template <class T>
class BVH : public SpacePartition<T> {
public:
    BVHTree<T> tree;

    PartitionKind kind() const override { return PartitionKind::BVH; }
    BVHNode<T>& root() { return tree.root; }

    void clear() override;
    // The tree never holds an element the flat list lacks (removals take it out at once), so
    // equal counts mean the same members and a refit keeps the tree exact.
    void build() override;
    bool readXml(const tinyxml2::XMLElement* group) override;
    void query(AlignedBox& box, std::vector<T>& out) override;

protected:
    void forget(T element) override;
};

#define TQ_EXTERN_BVH(T) \
    extern template class BVHNode<T>; \
    extern template class BVHTree<T>; \
    extern template class BVH<T>;
TQ_PARTITION_ELEMENTS(TQ_EXTERN_BVH)
#undef TQ_EXTERN_BVH

} // namespace tq
