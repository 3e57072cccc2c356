#pragma once

#include "engine/physics/aligned_box.h"
#include "engine/physics/plane_collider.h"
#include "engine/scene/partition_element.h"
#include "engine/scene/space_partition.h"

#include <tinyxml2.h>

#include <vector>

namespace tq {

// What the two plane-tree partitions (BSP and BSPH) share: the side an element lies on, the
// insertion walk, the query walk, the reading of the tree from XML and the partition itself. A
// node type provides `plane`, `back` and `front` (both or neither), setPlane, add, keepOwned,
// keepShared, removeElement (every occurrence in its subtree), clearNode and queryOwned.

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

// Down to the side the element lies on; an element across a plane is owned by the first such
// node and passed to both its sides as shared copies, which every later node on the way lists.
template <class Node, class T>
void insertIntoPlaneTree(Node& node, T element, bool spanning) {
    if (!node.back) {
        if (spanning)
            node.keepShared(element);
        else
            node.keepOwned(element);
        return;
    }
    const int side = planeSide(element, node.plane);
    if (side > 0) {
        insertIntoPlaneTree(*node.front, element, spanning);
    } else if (side < 0) {
        insertIntoPlaneTree(*node.back, element, spanning);
    } else {
        if (!spanning)
            node.keepOwned(element);
        insertIntoPlaneTree(*node.front, element, true);
        insertIntoPlaneTree(*node.back, element, true);
    }
    if (spanning)
        node.keepShared(element);
}

// Calls visit on every node whose region the box may reach: both sides of a plane the box lies
// across, else the side it lies on.
template <class Node, class Visit>
void walkPlaneTree(Node& root, AlignedBox& box, Visit&& visit) {
    std::vector<Node*> pending{&root};
    while (!pending.empty()) {
        Node& node = *pending.back();
        pending.pop_back();
        visit(node);
        if (!node.back)
            continue;
        const int side = Collider::classifyPlane(box, node.plane);
        if (side >= 0)
            pending.push_back(node.front.get());
        if (side <= 0)
            pending.push_back(node.back.get());
    }
}

// Reads a plane element into the node ("x", "y", "z" the normal, "d" the distance, each 0 when
// absent; kept as read, not normalised), then its "back" and "front" children into the node's
// children; onElement sees each plane element first, in reading order.
template <class Node, class OnElement>
void readPlaneTree(Node& node, const tinyxml2::XMLElement& element, OnElement&& onElement) {
    onElement(element);
    node.setPlane({element.FloatAttribute("x"), element.FloatAttribute("y"), element.FloatAttribute("z")},
                  element.FloatAttribute("d"));
    if (const tinyxml2::XMLElement* back = element.FirstChildElement("back"))
        readPlaneTree(*node.back, *back, onElement);
    if (const tinyxml2::XMLElement* front = element.FirstChildElement("front"))
        readPlaneTree(*node.front, *front, onElement);
}

// The node and its descendants, each node before its back subtree and that before its front one.
template <class Node>
void collectPlaneTreeNodes(Node& node, std::vector<Node*>& out) {
    out.push_back(&node);
    if (!node.back)
        return;
    collectPlaneTreeNodes(*node.back, out);
    collectPlaneTreeNodes(*node.front, out);
}

// A partition whose elements are distributed into a fixed tree of planes: the tree's shape
// comes from configuration and never changes; builds only empty and refill its nodes. Walks
// start at root() and may use nodeList (every node, root first, each before its back and then
// its front subtree) to visit all nodes without recursion.
template <class T, class Node>
class PlaneTreePartition : public SpacePartition<T> {
public:
    std::vector<Node*> nodeList;

    Node& root() { return root_; }

    void clear() override {
        this->items.clear();
        clearNodes();
    }

    void build() override {
        if (this->count() <= this->threshold || (this->renderFlags & RenderFlag::kStatic))
            return;
        clearNodes();
        for (const T element : this->items)
            root_.add(element);
    }

    void query(AlignedBox& box, std::vector<T>& out) override {
        if (this->isSmall())
            this->scan(box, out);
        else
            walkPlaneTree(root_, box, [&box, &out](Node& node) { node.queryOwned(box, out); });
    }

protected:
    void forget(T element) override {
        root_.removeElement(element);
        for (size_t n = this->copiesLeft(element); n > 0; --n)
            root_.add(element);
    }

    template <class... RootArguments>
    explicit PlaneTreePartition(RootArguments... arguments) : nodeList{&root_}, root_(arguments...) {}

    // Reads the "split" element into the root and lists the nodes again.
    template <class OnElement>
    void readTree(const tinyxml2::XMLElement* split, OnElement&& onElement) {
        if (split)
            readPlaneTree(root_, *split, onElement);
        nodeList.clear();
        collectPlaneTreeNodes(root_, nodeList);
    }

private:
    void clearNodes() {
        for (Node* node : nodeList)
            node->clearNode();
    }

    Node root_;
};

} // namespace tq
