#pragma once

#include "engine/physics/plane_collider.h"
#include "engine/scene/plane_tree.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tq {

// A node of a fixed plane tree. An inner node has a plane and both children; a leaf neither.
// `owned` holds the elements that reached a leaf, or that lie across an inner node's plane
// (owned by the first plane they cross); `shared` the copies of elements owned above that
// reach this node. Walks read `owned` only.
template <class T>
class BSPNode {
public:
    // Stored as read, not normalised.
    PlaneCollider plane;
    std::vector<T> shared;
    std::vector<T> owned;
    // Elements added through this node since the last clear.
    int32_t count = 0;
    std::unique_ptr<BSPNode> back;
    std::unique_ptr<BSPNode> front;

    BSPNode() = default;
    BSPNode(const BSPNode&) = delete;
    BSPNode& operator=(const BSPNode&) = delete;

    // Gives the node the plane (and children, when it has none) and places the elements owned
    // in its subtree again through it; the subtree's shared copies are dropped on the way.
    void setPlane(const Vector3& normal, float distance);
    void insert(T element, bool spanning);
    void add(T element);
    void keepOwned(T element) { owned.push_back(element); }
    void keepShared(T element) { shared.push_back(element); }
    void queryOwned(AlignedBox& box, std::vector<T>& out);
    // Every occurrence, owned or shared, in the whole subtree.
    void removeElement(T element);
    // Appends the subtree's owned elements (back side first); with remove, empties both lists
    // of every node on the way.
    void collect(std::vector<T>& out, bool remove);
    void clearNode();
};

// The BSP partition: elements distributed into a tree of planes read from the group element.
//   <group type="bsp" name="halls">
//     <split x="1" y="0" z="0" d="0">
//       <back x="0" y="0" z="1" d="-5"/>
//     </split>
//   </group>
// The render flags are read from the plane elements, the last one read winning.
template <class T>
class BSP : public PlaneTreePartition<T, BSPNode<T>> {
public:
    BSP();

    PartitionKind kind() const override { return PartitionKind::BSP; }

    // False without a "split" child, which leaves a single leaf.
    bool readXml(const tinyxml2::XMLElement* group) override;
};

#define TQ_EXTERN_BSP(T) \
    extern template class BSPNode<T>; \
    extern template class PlaneTreePartition<T, BSPNode<T>>; \
    extern template class BSP<T>;
TQ_PARTITION_ELEMENTS(TQ_EXTERN_BSP)
#undef TQ_EXTERN_BSP

} // namespace tq
