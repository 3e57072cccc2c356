/*
 * Distributes elements over a fixed tree of planes, holding them in plain lists at the nodes.
 * Reading the group element builds the tree; add() then sends an element down through
 * insertIntoPlaneTree(), which files it by the node's keep functions. Removal and collection walk
 * the whole subtree, relying on a node having both children or neither.
 */
#include "engine/scene/bsp.h"

#include "engine/scene/plane_tree_members.h"

namespace tq {
namespace {

// Fills each gap with the last element, so the order of the list is not kept.
template <class T>
void eraseAll(std::vector<T>& list, T element) {
    for (size_t i = 0; i < list.size();) {
        if (list[i] == element) {
            // The index stays put, because the element moved in has not been tested yet. Erasing a
            // from [a, b, a, c] gives [c, b, a], then [c, b].
            list[i] = list.back();
            list.pop_back();
        } else {
            ++i;
        }
    }
}

} // namespace

template <class T>
void BSPNode<T>::setPlane(const Vector3& normal, float distance) {
    plane.normal = normal;
    plane.distance = distance;
    // The elements are taken out into a separate list first, because add() writes to the very
    // lists they came from.
    std::vector<T> moved;
    collect(moved, true);
    if (!back) {
        back = std::make_unique<BSPNode>();
        front = std::make_unique<BSPNode>();
    }
    for (const T element : moved)
        add(element);
}

template <class T>
void BSPNode<T>::insert(T element, bool spanning) {
    insertIntoPlaneTree(*this, element, spanning);
}

template <class T>
void BSPNode<T>::add(T element) {
    insert(element, false);
    ++count;
}

template <class T>
void BSPNode<T>::queryOwned(AlignedBox& box, std::vector<T>& out) {
    for (const T element : owned)
        if (touches(element, box))
            out.push_back(element);
}

// Both sides are searched whatever the plane says, since an element lying across it can have
// copies on either side. The count is left alone: it tells how many were added, not how many are
// held.
template <class T>
void BSPNode<T>::removeElement(T element) {
    eraseAll(owned, element);
    eraseAll(shared, element);
    if (back) {
        back->removeElement(element);
        front->removeElement(element);
    }
}

template <class T>
void BSPNode<T>::collect(std::vector<T>& out, bool remove) {
    out.insert(out.end(), owned.begin(), owned.end());
    if (remove) {
        owned.clear();
        shared.clear();
    }
    if (back) {
        back->collect(out, remove);
        front->collect(out, remove);
    }
}

// Clears this node alone; its plane and children stay, so the tree can be filled again.
template <class T>
void BSPNode<T>::clearNode() {
    owned.clear();
    shared.clear();
    count = 0;
}

template <class T>
BSP<T>::BSP() = default;

template <class T>
bool BSP<T>::readXml(const tinyxml2::XMLElement* group) {
    // A null group is treated like one without "split": readTree() then gets a null element.
    const tinyxml2::XMLElement* split = group ? group->FirstChildElement("split") : nullptr;
    this->readTree(split, [this](const tinyxml2::XMLElement& plane) { this->renderFlags = readRenderFlags(&plane); });
    return split != nullptr;
}

#define TQ_MAKE_BSP(T) \
    template class BSPNode<T>; \
    template class PlaneTreePartition<T, BSPNode<T>>; \
    template class BSP<T>;
TQ_PARTITION_ELEMENTS(TQ_MAKE_BSP)

} // namespace tq
