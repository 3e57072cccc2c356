/*
 * Keeps elements in a binary tree of bounding spheres, where an inner node's sphere is computed
 * from its two children. Insertion walks down by least growth and splits the leaf it reaches;
 * removal lets the parent take over the sibling; both then enclose the ancestors again. build()
 * either refits the existing tree or empties it and inserts the items anew, and query() prunes by
 * sphere before testing elements against the box. Discarded nodes wait in idle_ for take(), and
 * scratch_ is a work list that findLeaf() and refit() both overwrite.
 */
#include "engine/scene/bvh.h"

#include "engine/physics/overlap_tests.h"

#include <algorithm>
#include <cmath>

namespace tq {
namespace {

// How much the node's sphere must grow to take in the other.
float growth(Sphere& node, Sphere& other) {
    const Vector3 between = other.worldTransform().position - node.worldTransform().position;
    const float d2 = dot(between, between);
    const float ra = node.radius;
    const float rb = other.radius;
    // One sphere lies inside the other when the radii differ by at least the distance of the
    // centres; comparing squares saves the root. The growth is then 0 if the node is the larger,
    // else rb - ra.
    if ((rb - ra) * (rb - ra) >= d2)
        return std::max(ra, rb) - ra;
    // The enclosing sphere's diameter is the distance plus both radii. Two spheres of radius 1 at
    // distance 4 need radius 3, a growth of 2.
    return (std::sqrt(d2) + ra + rb) * 0.5f - ra;
}

// The node must have both children. syncBounds() has to follow every change of a node's sphere.
template <class T>
void encloseChildren(BVHNode<T>& node) {
    Sphere::enclose(node.sphere, node.left->sphere, node.right->sphere);
    node.syncBounds();
}

// Starts with the given node and goes up to the root, because a parent's sphere is computed from
// spheres that must already be right.
template <class T>
void encloseUpwards(BVHNode<T>* node) {
    for (; node; node = node->parent)
        encloseChildren(*node);
}

} // namespace

template <class T>
void BVHNode<T>::setElement(BVHNode* newParent, T newElement) {
    parent = newParent;
    element = newElement;
    count = 0;
    // A null element makes the node empty: count 0, with the old sphere left in place. Users must
    // therefore look at the count before the sphere.
    if (!element)
        return;
    Sphere& bounds = boundingSphereOf(element);
    sphere.radius = bounds.radius;
    sphere.setTransform(bounds.worldTransform());
    syncBounds();
    count = 1;
}

template <class T>
void BVHNode<T>::refreshCounts() {
    std::vector<BVHNode*> nodes;
    collectSubtree(nodes);
    // The list has parents before their children, so walking it backwards finds both child counts
    // ready. Two leaves give 1 + 1 = 2, and a third beside them makes 3 above.
    for (auto n = nodes.rbegin(); n != nodes.rend(); ++n) {
        BVHNode& node = **n;
        node.count = node.isLeaf() ? 1 : node.left && node.right ? node.left->count + node.right->count : 0;
    }
}

// Breadth-first, with the output list serving as its own queue. The loop goes by index since
// push_back() may move the storage, and starts at the old size so that entries already in the list
// are not expanded.
template <class T>
void BVHNode<T>::collectSubtree(std::vector<BVHNode*>& out) {
    const size_t first = out.size();
    out.push_back(this);
    for (size_t i = first; i < out.size(); ++i) {
        if (out[i]->left)
            out.push_back(out[i]->left.get());
        if (out[i]->right)
            out.push_back(out[i]->right.get());
    }
}

template <class T>
void BVHTree<T>::reset() {
    recycle(std::move(root.left));
    recycle(std::move(root.right));
    root.setElement(nullptr, nullptr);
    // With 0 here the radius test in build() cannot pass, so the next build of a non-static
    // partition inserts everything again.
    lastBuildRadius = 0;
}

template <class T>
void BVHTree<T>::insert(T element) {
    // The root is a member that always exists; an empty tree stores its first element right in it.
    if (root.count == 0) {
        root.setElement(nullptr, element);
        return;
    }
    Sphere& bounds = boundingSphereOf(element);
    BVHNode<T>* node = &root;
    while (!node->isLeaf()) {
        // Counts are raised on the way down, as each inner node passed will hold one more leaf.
        ++node->count;
        // Goes to the child whose sphere grows less; a tie goes left.
        node = growth(node->left->sphere, bounds) > growth(node->right->sphere, bounds) ? node->right.get()
                                                                                       : node->left.get();
    }
    // The leaf becomes an inner node: its old element moves to a new left child and the new one
    // goes right. The old element must be handed on before it is set to null.
    node->left = take(node, node->element);
    node->right = take(node, element);
    node->element = nullptr;
    node->count = 2;
    encloseUpwards(node);
}

// An element may be in the tree more than once, and dropping a leaf rearranges nodes, so the
// search starts over after each drop.
template <class T>
void BVHTree<T>::dropAll(T element) {
    while (BVHNode<T>* leaf = findLeaf(element))
        dropLeaf(*leaf);
}

// Follows moved elements without changing the tree's shape or counts. The backward walk updates
// the leaves before the parents that enclose them.
template <class T>
void BVHTree<T>::refit() {
    scratch_.clear();
    root.collectSubtree(scratch_);
    for (auto n = scratch_.rbegin(); n != scratch_.rend(); ++n) {
        BVHNode<T>& node = **n;
        if (node.isLeaf()) {
            Sphere& bounds = boundingSphereOf(node.element);
            node.sphere.moveTo(bounds.worldTransform().position, bounds.radius);
            node.syncBounds();
        } else if (node.left && node.right) {
            encloseChildren(node);
        }
    }
}

template <class T>
void BVHTree<T>::query(AlignedBox& box, std::vector<T>& out) {
    Sphere& bounds = box.boundingSphere();
    std::vector<BVHNode<T>*> pending{&root};
    while (!pending.empty()) {
        BVHNode<T>& node = *pending.back();
        pending.pop_back();
        // Tested first, because an empty root has neither an element to test nor children to push.
        if (node.count == 0)
            continue;
        if (node.isLeaf()) {
            if (touches(node.element, box))
                out.push_back(node.element);
        } else if (overlapSpheres(node.sphere, bounds)) {
            // The right child is pushed first so that the left one is popped first, which gives
            // results in left-to-right order.
            pending.push_back(node.right.get());
            pending.push_back(node.left.get());
        }
    }
}

// The argument must not be null, since inner nodes and an empty root hold a null element and would
// match. The result is valid only until the tree changes.
template <class T>
BVHNode<T>* BVHTree<T>::findLeaf(T element) {
    scratch_.clear();
    root.collectSubtree(scratch_);
    const auto found = std::find_if(scratch_.begin(), scratch_.end(),
                                    [element](const BVHNode<T>* node) { return node->element == element; });
    return found == scratch_.end() ? nullptr : *found;
}

// Removes the leaf by copying its sibling into the parent. The parent is overwritten in place
// because it may be the root, which cannot be replaced. Dropping A from (A, (B, C)) leaves the
// root holding B and C, with count 2.
template <class T>
void BVHTree<T>::dropLeaf(BVHNode<T>& leaf) {
    BVHNode<T>* parent = leaf.parent;
    if (!parent) {
        root.setElement(nullptr, nullptr);
        return;
    }
    const bool leafOnLeft = parent->left.get() == &leaf;
    std::unique_ptr<BVHNode<T>> gone = std::move(leafOnLeft ? parent->left : parent->right);
    std::unique_ptr<BVHNode<T>> sibling = std::move(leafOnLeft ? parent->right : parent->left);
    parent->element = sibling->element;
    parent->count = sibling->count;
    parent->sphere.moveTo(sibling->sphere.worldTransform().position, sibling->sphere.radius);
    parent->syncBounds();
    // The sibling's children move up before it is recycled; otherwise recycle() would put them on
    // the idle list too.
    parent->left = std::move(sibling->left);
    parent->right = std::move(sibling->right);
    if (parent->left) {
        parent->left->parent = parent;
        parent->right->parent = parent;
    }
    recycle(std::move(gone));
    recycle(std::move(sibling));
    // The parent already has the sibling's count, so only the nodes above it lose one.
    for (BVHNode<T>* above = parent->parent; above; above = above->parent)
        --above->count;
    // The parent's sphere is the sibling's and already right; enclosing starts one level higher.
    if (parent->parent)
        encloseUpwards(parent->parent);
}

template <class T>
std::unique_ptr<BVHNode<T>> BVHTree<T>::take(BVHNode<T>* parent, T element) {
    if (idle_.empty())
        return std::make_unique<BVHNode<T>>(parent, element);
    // An idle node has no children, as recycle() moved them out, so setElement() is enough to make
    // it new.
    std::unique_ptr<BVHNode<T>> node = std::move(idle_.back());
    idle_.pop_back();
    node->setElement(parent, element);
    return node;
}

// Takes a whole subtree apart with its own stack, so a deep, unbalanced tree does not cost call
// depth. A null node is accepted and does nothing.
template <class T>
void BVHTree<T>::recycle(std::unique_ptr<BVHNode<T>> node) {
    std::vector<std::unique_ptr<BVHNode<T>>> pending;
    if (node)
        pending.push_back(std::move(node));
    while (!pending.empty()) {
        std::unique_ptr<BVHNode<T>> next = std::move(pending.back());
        pending.pop_back();
        if (next->left)
            pending.push_back(std::move(next->left));
        if (next->right)
            pending.push_back(std::move(next->right));
        idle_.push_back(std::move(next));
    }
}

template <class T>
void BVH<T>::clear() {
    SpacePartition<T>::clear();
    tree.reset();
}

template <class T>
void BVH<T>::build() {
    // A static partition keeps the tree it has, whatever its elements do.
    if (this->renderFlags & RenderFlag::kStatic)
        return;
    tree.root.refreshCounts();
    // Compares numbers only, not which elements they are.
    const bool sameMembers = static_cast<uint64_t>(tree.count()) == this->items.size();
    // Refits while the root has not outgrown the last build too far. With a threshold of 0.5 and a
    // built radius of 10, a radius below 15 is refitted and 15 or more is rebuilt. The radius
    // tested is the one from before this refit.
    if (sameMembers && tree.root.sphere.radius < (1 + tree.decayThreshold) * tree.lastBuildRadius) {
        tree.refit();
        return;
    }
    tree.reset();
    for (const T element : this->items)
        tree.insert(element);
    tree.lastBuildRadius = tree.root.sphere.radius;
}

template <class T>
bool BVH<T>::readXml(const tinyxml2::XMLElement* group) {
    const tinyxml2::XMLElement* split = this->readSplit(group);
    if (!split)
        return false;
    // Without the attribute the threshold keeps its present value.
    split->QueryFloatAttribute("decayThreshold", &tree.decayThreshold);
    return true;
}

template <class T>
void BVH<T>::query(AlignedBox& box, std::vector<T>& out) {
    // A small set is scanned directly from the items, without the tree.
    if (this->isSmall())
        this->scan(box, out);
    else
        tree.query(box, out);
}

template <class T>
void BVH<T>::forget(T element) {
    tree.dropAll(element);
    // dropAll() took out every copy, so the ones still held are put back: with one copy left of
    // two, the element is inserted once.
    for (size_t n = this->copiesLeft(element); n > 0; --n)
        tree.insert(element);
}

// The template bodies are in this source file, so each element type has to be instantiated here
// for other sources to link.
#define TQ_MAKE_BVH(T) \
    template class BVHNode<T>; \
    template class BVHTree<T>; \
    template class BVH<T>;
TQ_PARTITION_ELEMENTS(TQ_MAKE_BVH)

} // namespace tq
