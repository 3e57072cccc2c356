#pragma once

#include "engine/physics/aligned_box.h"
#include "engine/physics/plane_collider.h"
#include "engine/scene/space_partition.h"

#include <tinyxml2.h>

#include <vector>

namespace tq {

// The side rule of the plane trees, which walks of other code over their nodes share too:
// 1 wholly in front of the plane, -1 wholly behind, 0 across. An element without a collider,
// an unbounded one and a ray (whose plane test only says whether it reaches the plane) count as
// across: the first node they meet owns them, and every walk that gets there tests them.
template <class T>
int planeSide(T element, PlaneCollider& plane) {
    Collider* collider = boundingCollider(element);
    if (!collider || collider->kind() == kInfiniteKind || collider->kind() == kRayKind)
        return 0;
    return Collider::classifyPlane(*collider, plane);
}

// A partition whose elements are distributed into a fixed tree of planes: the tree's shape
// comes from configuration and never changes; builds only empty and refill its nodes. Walks
// start at root() and may use nodeList (every node, root first, each before its back and then
// its front subtree) to visit all nodes without recursion.
//
// What the two kinds (BSP and BSPH) share; the members are defined in plane_tree_members.h,
// which only the two kinds' source files include. A node type provides `plane`, `back` and
// `front` (both or neither), setPlane, add, keepOwned, keepShared, removeElement (every
// occurrence in its subtree), clearNode and queryOwned.
template <class T, class Node>
class PlaneTreePartition : public SpacePartition<T> {
public:
    std::vector<Node*> nodeList;

    Node& root() { return root_; }

    void clear() override;
    void build() override;
    void query(AlignedBox& box, std::vector<T>& out) override;

protected:
    void forget(T element) override;

    template <class... RootArguments>
    explicit PlaneTreePartition(RootArguments... arguments) : nodeList{&root_}, root_(arguments...) {}

    // Reads the "split" element into the root and lists the nodes again; onElement sees each
    // plane element first, in reading order.
    template <class OnElement>
    void readTree(const tinyxml2::XMLElement* split, OnElement&& onElement);

private:
    void clearNodes();

    Node root_;
};

} // namespace tq
