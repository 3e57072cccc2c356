#pragma once

#include "engine/physics/plane_collider.h"
#include "engine/scene/bvh.h"
#include "engine/scene/plane_tree.h"

#include <memory>
#include <vector>

namespace tq {

// A node of a fixed plane tree that keeps its elements in two bounding-sphere trees instead
// of lists: `ownedTree` as a BSP node's `owned`, `sharedTree` as its `shared`. Walks read the
// owned tree only. The trees are filled by insertion alone, never built or refitted.
template <class T>
class BSPHNode {
public:
    PlaneCollider plane;
    BVHTree<T> sharedTree;
    BVHTree<T> ownedTree;
    std::unique_ptr<BSPHNode> back;
    std::unique_ptr<BSPHNode> front;

    explicit BSPHNode(float decayThreshold);
    BSPHNode(const BSPHNode&) = delete;
    BSPHNode& operator=(const BSPHNode&) = delete;

    // Elements already in the node stay where they are.
    void setPlane(const Vector3& normal, float distance);
    void insert(T element, bool spanning);
    void add(T element) { insert(element, false); }
    void keepOwned(T element) { ownedTree.insert(element); }
    void keepShared(T element) { sharedTree.insert(element); }
    void queryOwned(AlignedBox& box, std::vector<T>& out) { ownedTree.query(box, out); }
    // Every occurrence in the subtree's trees.
    void removeElement(T element);
    // Empties both trees, keeping their nodes for reuse.
    void clearNode();
    void setDecayThreshold(float decayThreshold);
};

// The BSPH partition: the BSP partition's fixed plane tree with bounding-sphere trees in its
// nodes. Its render flags come from the group element; the "split" element may give the trees'
// decayThreshold (0.5 when absent):
//   <group type="bsph" name="city" visible="true">
//     <split x="0" y="0" z="1" d="0" decayThreshold="0.5"/>
//   </group>
template <class T>
class BSPH : public PlaneTreePartition<T, BSPHNode<T>> {
public:
    BSPH();

    PartitionKind kind() const override { return PartitionKind::BSPH; }

    // False, changing nothing, without a "split" child.
    bool readXml(const tinyxml2::XMLElement* group) override;
};

#define TQ_EXTERN_BSPH(T) \
    extern template class BSPHNode<T>; \
    extern template class PlaneTreePartition<T, BSPHNode<T>>; \
    extern template class BSPH<T>;
TQ_PARTITION_ELEMENTS(TQ_EXTERN_BSPH)
#undef TQ_EXTERN_BSPH

} // namespace tq
