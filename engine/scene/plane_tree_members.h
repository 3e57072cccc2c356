#pragma once

// The members of the plane-tree partitions and the walks they share. Included by the source
// files of the two kinds only, which instantiate them for their node types.

#include "engine/physics/plane_collider.h"
#include "engine/scene/partition_element.h"
#include "engine/scene/plane_tree.h"

namespace tq {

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

template <class T, class Node>
void PlaneTreePartition<T, Node>::clear() {
    SpacePartition<T>::clear();
    clearNodes();
}

template <class T, class Node>
void PlaneTreePartition<T, Node>::build() {
    if (this->count() <= this->threshold || (this->renderFlags & RenderFlag::kStatic))
        return;
    clearNodes();
    for (const T element : this->items)
        root_.add(element);
}

template <class T, class Node>
void PlaneTreePartition<T, Node>::query(AlignedBox& box, std::vector<T>& out) {
    if (this->isSmall())
        this->scan(box, out);
    else
        walkPlaneTree(root_, box, [&box, &out](Node& node) { node.queryOwned(box, out); });
}

template <class T, class Node>
void PlaneTreePartition<T, Node>::forget(T element) {
    root_.removeElement(element);
    for (size_t n = this->copiesLeft(element); n > 0; --n)
        root_.add(element);
}

template <class T, class Node>
template <class OnElement>
void PlaneTreePartition<T, Node>::readTree(const tinyxml2::XMLElement* split, OnElement&& onElement) {
    if (split)
        readPlaneTree(root_, *split, onElement);
    nodeList.clear();
    collectPlaneTreeNodes(root_, nodeList);
}

template <class T, class Node>
void PlaneTreePartition<T, Node>::clearNodes() {
    for (Node* node : nodeList)
        node->clearNode();
}

} // namespace tq
