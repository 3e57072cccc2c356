#pragma once

#include "engine/physics/overlap_tests.h"
#include "engine/physics/sphere.h"
#include "engine/scene/space_partition.h"

#include <algorithm>
#include <cmath>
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
    // Standalone, never parented.
    Sphere sphere;
    T element = nullptr;
    std::unique_ptr<BVHNode> left;
    std::unique_ptr<BVHNode> right;
    BVHNode* parent = nullptr;
    int32_t count = 0;

    BVHNode() = default;
    BVHNode(BVHNode* parent, T element) { setElement(parent, element); }
    BVHNode(const BVHNode&) = delete;
    BVHNode& operator=(const BVHNode&) = delete;

    bool isLeaf() const { return element != nullptr; }

    // Makes the node a leaf of the element (or, for null, an empty node) under the parent.
    void setElement(BVHNode* newParent, T newElement) {
        parent = newParent;
        element = newElement;
        count = 0;
        if (!element)
            return;
        Sphere& bounds = boundingSphereOf(element);
        sphere.radius = bounds.radius;
        sphere.setTransform(bounds.worldTransform());
        count = 1;
    }

    // Recounts the subtree from its leaves up: a leaf 1, an inner node the sum of its children.
    void refreshCounts() {
        std::vector<BVHNode*> nodes;
        collectSubtree(nodes);
        for (auto n = nodes.rbegin(); n != nodes.rend(); ++n) {
            BVHNode& node = **n;
            node.count = node.isLeaf() ? 1 : node.left && node.right ? node.left->count + node.right->count : 0;
        }
    }

    // This node and everything below it, parents before children.
    void collectSubtree(std::vector<BVHNode*>& out) {
        const size_t first = out.size();
        out.push_back(this);
        for (size_t i = first; i < out.size(); ++i) {
            if (out[i]->left)
                out.push_back(out[i]->left.get());
            if (out[i]->right)
                out.push_back(out[i]->right.get());
        }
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
    void reset() {
        recycle(std::move(root.left));
        recycle(std::move(root.right));
        root.setElement(nullptr, nullptr);
        lastBuildRadius = 0;
    }

    void insert(T element) {
        if (root.count == 0) {
            root.setElement(nullptr, element);
            return;
        }
        Sphere& bounds = boundingSphereOf(element);
        BVHNode<T>* node = &root;
        while (!node->isLeaf()) {
            ++node->count;
            node = growth(node->left->sphere, bounds) > growth(node->right->sphere, bounds) ? node->right.get()
                                                                                           : node->left.get();
        }
        node->left = take(node, node->element);
        node->right = take(node, element);
        node->element = nullptr;
        node->count = 2;
        encloseUpwards(node);
    }

    // Takes every leaf of the element out, each leaf's sibling moving into their parent.
    void dropAll(T element) {
        while (BVHNode<T>* leaf = findLeaf(element))
            dropLeaf(*leaf);
    }

    // Leaves take their elements' current bounding spheres, centre and radius; inner nodes
    // enclose their children again.
    void refit() {
        scratch_.clear();
        root.collectSubtree(scratch_);
        for (auto n = scratch_.rbegin(); n != scratch_.rend(); ++n) {
            BVHNode<T>& node = **n;
            if (node.isLeaf()) {
                Sphere& bounds = boundingSphereOf(node.element);
                placeSphere(node.sphere, bounds.worldTransform().position, bounds.radius);
            } else if (node.left && node.right) {
                Sphere::enclose(node.sphere, node.left->sphere, node.right->sphere);
            }
        }
    }

    // Appends every element that touches the box; inner nodes are tested by their spheres
    // against the box's bounding sphere.
    void query(AlignedBox& box, std::vector<T>& out) {
        Sphere& bounds = box.boundingSphere();
        std::vector<BVHNode<T>*> pending{&root};
        while (!pending.empty()) {
            BVHNode<T>& node = *pending.back();
            pending.pop_back();
            if (node.count == 0)
                continue;
            if (node.isLeaf()) {
                if (touches(node.element, box))
                    out.push_back(node.element);
            } else if (overlapSpheres(node.sphere, bounds)) {
                pending.push_back(node.right.get());
                pending.push_back(node.left.get());
            }
        }
    }

private:
    // How much the node's sphere must grow to take in the other.
    static float growth(Sphere& node, Sphere& other) {
        const Vector3 between = other.worldTransform().position - node.worldTransform().position;
        const float d2 = dot(between, between);
        const float ra = node.radius;
        const float rb = other.radius;
        if ((rb - ra) * (rb - ra) >= d2)
            return std::max(ra, rb) - ra;
        return (std::sqrt(d2) + ra + rb) * 0.5f - ra;
    }

    static void placeSphere(Sphere& sphere, const Vector3& centre, float radius) {
        sphere.transform().position = centre;
        ++sphere.transform().version;
        sphere.radius = radius;
        sphere.update();
    }

    static void encloseUpwards(BVHNode<T>* node) {
        for (; node; node = node->parent)
            Sphere::enclose(node->sphere, node->left->sphere, node->right->sphere);
    }

    BVHNode<T>* findLeaf(T element) {
        scratch_.clear();
        root.collectSubtree(scratch_);
        const auto found = std::find_if(scratch_.begin(), scratch_.end(),
                                        [element](const BVHNode<T>* node) { return node->element == element; });
        return found == scratch_.end() ? nullptr : *found;
    }

    void dropLeaf(BVHNode<T>& leaf) {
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
        placeSphere(parent->sphere, sibling->sphere.worldTransform().position, sibling->sphere.radius);
        parent->left = std::move(sibling->left);
        parent->right = std::move(sibling->right);
        if (parent->left) {
            parent->left->parent = parent;
            parent->right->parent = parent;
        }
        recycle(std::move(gone));
        recycle(std::move(sibling));
        for (BVHNode<T>* above = parent->parent; above; above = above->parent)
            --above->count;
        if (parent->parent)
            encloseUpwards(parent->parent);
    }

    std::unique_ptr<BVHNode<T>> take(BVHNode<T>* parent, T element) {
        if (idle_.empty())
            return std::make_unique<BVHNode<T>>(parent, element);
        std::unique_ptr<BVHNode<T>> node = std::move(idle_.back());
        idle_.pop_back();
        node->setElement(parent, element);
        return node;
    }

    // Keeps the subtree's nodes, each on its own, for later insertions.
    void recycle(std::unique_ptr<BVHNode<T>> node) {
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

    std::vector<std::unique_ptr<BVHNode<T>>> idle_;
    std::vector<BVHNode<T>*> scratch_;
};

// The bounding-volume hierarchy partition. Its build refits the tree while the element count
// stays the same and the root sphere stays within (1 + decayThreshold) times the radius of the
// last full build; otherwise it builds the tree again. Configured by a "group" element:
//   <group type="bvh" name="props"><split decayThreshold="0.25"/></group>
// The threshold is consulted by isSmall only: a small BVH is still built.
template <class T>
class BVH : public SpacePartition<T> {
public:
    BVHTree<T> tree;

    PartitionKind kind() const override { return PartitionKind::BVH; }
    BVHNode<T>& root() { return tree.root; }

    void clear() override {
        this->items.clear();
        tree.reset();
    }

    // The tree never holds an element the flat list lacks (removals take it out at once), so
    // equal counts mean the same members and a refit keeps the tree exact.
    void build() override {
        if (this->renderFlags & RenderFlag::kStatic)
            return;
        tree.root.refreshCounts();
        const bool sameMembers = static_cast<uint64_t>(tree.count()) == this->items.size();
        if (sameMembers && tree.root.sphere.radius < (1 + tree.decayThreshold) * tree.lastBuildRadius) {
            tree.refit();
            return;
        }
        tree.reset();
        for (const T element : this->items)
            tree.insert(element);
        tree.lastBuildRadius = tree.root.sphere.radius;
    }

    bool readXml(const tinyxml2::XMLElement* group) override {
        const tinyxml2::XMLElement* split = group ? group->FirstChildElement("split") : nullptr;
        if (!split)
            return false;
        this->renderFlags = readRenderFlags(group);
        split->QueryFloatAttribute("decayThreshold", &tree.decayThreshold);
        return true;
    }

    void query(AlignedBox& box, std::vector<T>& out) override {
        if (this->isSmall())
            this->scan(box, out);
        else
            tree.query(box, out);
    }

protected:
    void forget(T element) override {
        tree.dropAll(element);
        for (size_t n = this->copiesLeft(element); n > 0; --n)
            tree.insert(element);
    }
};

#define TQ_EXTERN_BVH(T) extern template class BVH<T>;
TQ_PARTITION_ELEMENTS(TQ_EXTERN_BVH)
#undef TQ_EXTERN_BVH

} // namespace tq
