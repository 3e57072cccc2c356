/*
 * Runs the fixed plane tree with a pair of sphere trees at each node in place of lists. Placement
 * goes through insertIntoPlaneTree() as in the BSP partition, while storage, removal and emptying
 * are handed to the node's two trees. The decay threshold is kept equal in both trees of a node.
 */
#include "engine/scene/bsph.h"

#include "engine/scene/plane_tree_members.h"

namespace tq {

template <class T>
BSPHNode<T>::BSPHNode(float decayThreshold) {
    setDecayThreshold(decayThreshold);
}

template <class T>
void BSPHNode<T>::setPlane(const Vector3& normal, float distance) {
    plane.normal = normal;
    plane.distance = distance;
    // A node that already has children only gets its plane changed; the children and what they
    // hold are kept.
    if (back)
        return;
    // New children take over this node's threshold.
    back = std::make_unique<BSPHNode>(ownedTree.decayThreshold);
    front = std::make_unique<BSPHNode>(ownedTree.decayThreshold);
}

template <class T>
void BSPHNode<T>::insert(T element, bool spanning) {
    insertIntoPlaneTree(*this, element, spanning);
}

// The two trees are searched in full at every node below, as copies may lie on both sides of a
// plane.
template <class T>
void BSPHNode<T>::removeElement(T element) {
    ownedTree.dropAll(element);
    sharedTree.dropAll(element);
    if (back) {
        back->removeElement(element);
        front->removeElement(element);
    }
}

template <class T>
void BSPHNode<T>::clearNode() {
    ownedTree.reset();
    sharedTree.reset();
}

template <class T>
void BSPHNode<T>::setDecayThreshold(float decayThreshold) {
    ownedTree.decayThreshold = decayThreshold;
    sharedTree.decayThreshold = decayThreshold;
}

template <class T>
BSPH<T>::BSPH() : PlaneTreePartition<T, BSPHNode<T>>(0.5f) {}

template <class T>
bool BSPH<T>::readXml(const tinyxml2::XMLElement* group) {
    const tinyxml2::XMLElement* split = this->readSplit(group);
    // Leaves before readTree(), so the present planes and elements survive a group without
    // "split".
    if (!split)
        return false;
    // The callback is empty because this partition takes no render flags from its plane elements.
    this->readTree(split, [](const tinyxml2::XMLElement&) {});
    // Applied once the planes are read, to the listed nodes, since nodes made during the read
    // merely inherited the threshold of their parent.
    const float decayThreshold = split->FloatAttribute("decayThreshold", 0.5f);
    for (BSPHNode<T>* node : this->nodeList)
        node->setDecayThreshold(decayThreshold);
    return true;
}

#define TQ_MAKE_BSPH(T) \
    template class BSPHNode<T>; \
    template class PlaneTreePartition<T, BSPHNode<T>>; \
    template class BSPH<T>;
TQ_PARTITION_ELEMENTS(TQ_MAKE_BSPH)

} // namespace tq
