#pragma once

#include "engine/core/hierarchy_transform.h"
#include "engine/physics/aligned_box.h"
#include "engine/scene/space_partition.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tq {

// One box of a quadtree: split into four equal boxes in one coordinate plane once it holds
// more than leafSize elements, while depth allows.
//
// An element is owned by exactly one node: the leaf it reached, or the node where it first
// overlaps two or more children; the children it overlaps then list it in `shared`. Walks read
// `owned` and skip nodes whose count is 0; they never need `shared`.
template <class T>
class QuadtreeNode {
public:
    // Split planes.
    static constexpr int32_t kXY = 0;
    static constexpr int32_t kXZ = 1;
    static constexpr int32_t kYZ = 2;

    // The box's world minimum and maximum as its last update left them, where walks read them
    // first.
    Vector3 low{};
    Vector3 high{};
    int32_t plane = kXY;
    // The node's region; a child's box is parented to its parent's box.
    AlignedBox box;
    // Elements owned above that overlap this node.
    std::vector<T> shared;
    std::vector<T> owned;
    // Elements owned by this node or below it.
    int32_t count = 0;
    uint64_t leafSize;
    // Levels that may still split below this node.
    uint64_t depth;
    // Made at the first split and reused after a clear.
    std::array<std::unique_ptr<QuadtreeNode>, 4> children;
    bool isLeaf = true;
    // Set on the root of a quadtree whose size was configured: an element whose bounding sphere
    // is not wholly inside the box stays owned here, never sent down, so that walks which test
    // the root's owned elements whatever its box answers still find it.
    bool keepsUncontained = false;

    QuadtreeNode(uint64_t leafSize, uint64_t depth) : leafSize(leafSize), depth(depth) {}
    QuadtreeNode(const QuadtreeNode&) = delete;
    QuadtreeNode& operator=(const QuadtreeNode&) = delete;

    void setBounds(int32_t newPlane, const Vector3& centre, const Vector3& halfLengths, Transform* parent);
    // Takes low and high from the box after an update of the box.
    void syncBounds() {
        low = box.minimum();
        high = box.maximum();
    }
    // Makes (or resets) the four children, bounds them and hands them the elements. Only a node
    // that may still split (depth above 0) splits: its children take depth - 1.
    void split();
    void insert(T element, bool spanning);
    void add(T element) { insert(element, false); }
    // Sends the owned elements that overlap one child down to it (those overlapping several
    // stay, and so do those no child takes) and the shared ones to every child they overlap.
    void redistribute();
    // Empties the node and makes it a leaf; its children stay allocated.
    void clearNode();
    // This node when it owns an element, then the same below it.
    void collectOwning(std::vector<QuadtreeNode*>& out);
    // Takes every occurrence of the element out of the subtree, lowering the counts its owned
    // entries raised; returns how many owned entries went.
    int32_t dropAll(T element);

private:
    void insertIntoLeaf(T element, bool spanning);
    void placeChildren();
    // Which children the element overlaps, and how many; none when this node keeps it. An
    // element without a collider overlaps them all.
    int overlaps(T element, std::array<bool, 4>& hit);
    bool contains(T element);
};

// The quadtree partition: the root box (fitted around the elements at every build unless a
// size was configured) split recursively. Configured by a "group" element:
//   <group type="quadtree" name="ground">
//     <split depth="3" leafSize="8" type="XZ"/>
//     <size x="200" y="10" z="200"/>
//   </group>
// Walks start at root(); a walk must test the root's owned elements even when the root box
// misses its shape, since with a configured size the root owns what lies outside its box.
template <class T>
class Quadtree : public SpacePartition<T> {
public:
    // The root nodes and every node that owns an element, as of the last build or removal.
    std::vector<QuadtreeNode<T>*> nodeList;
    bool autoSize = true;

    Quadtree();

    PartitionKind kind() const override { return PartitionKind::Quadtree; }
    QuadtreeNode<T>& root() { return root_; }
    // Moving it moves the whole tree (the boxes follow at their next update).
    HierarchyTransform& transform() { return transform_; }

    void clear() override;
    void build() override;
    bool readXml(const tinyxml2::XMLElement* group) override;
    void query(AlignedBox& box, std::vector<T>& out) override;

protected:
    void forget(T element) override;

private:
    void readPlane(const tinyxml2::XMLElement& split);
    // The smallest box around every element's bounding sphere. Unbounded elements are left
    // out: the root owns them whatever its size, as they overlap every child.
    void fitRoot();
    void refreshNodeList();

    HierarchyTransform transform_;
    QuadtreeNode<T> root_{50, 4};
};

#define TQ_EXTERN_QUADTREE(T) \
    extern template class QuadtreeNode<T>; \
    extern template class Quadtree<T>;
TQ_PARTITION_ELEMENTS(TQ_EXTERN_QUADTREE)
#undef TQ_EXTERN_QUADTREE

} // namespace tq
