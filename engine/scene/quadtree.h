#pragma once

#include "engine/core/assert.h"
#include "engine/core/hierarchy_transform.h"
#include "engine/physics/aligned_box.h"
#include "engine/physics/overlap_tests.h"
#include "engine/scene/space_partition.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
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

    void setBounds(int32_t newPlane, const Vector3& centre, const Vector3& halfLengths, Transform* parent) {
        plane = newPlane;
        box.attachTo(parent);
        box.setHalfLengths(halfLengths);
        box.transform().position = centre;
        ++box.transform().version;
        box.update();
    }

    // Makes (or resets) the four children, bounds them and hands them the elements. Only a node
    // that may still split (depth above 0) splits: its children take depth - 1.
    void split() {
        TQ_ASSERT(depth != 0);
        for (auto& child : children) {
            if (!child) {
                child = std::make_unique<QuadtreeNode>(leafSize, depth - 1);
                continue;
            }
            child->leafSize = leafSize;
            child->depth = depth - 1;
            child->clearNode();
        }
        placeChildren();
        isLeaf = false;
        redistribute();
    }

    void insert(T element, bool spanning) {
        if (isLeaf) {
            insertIntoLeaf(element, spanning);
            return;
        }
        std::array<bool, 4> hit{};
        const int sum = overlaps(element, hit);
        // An element that no child takes stays here rather than being lost.
        if (!spanning && sum != 1)
            owned.push_back(element);
        for (size_t i = 0; i < 4; ++i)
            if (hit[i])
                children[i]->insert(element, spanning || sum > 1);
        if (spanning)
            shared.push_back(element);
        else
            ++count;
    }

    void add(T element) { insert(element, false); }

    // Sends the owned elements that overlap one child down to it (those overlapping several
    // stay, and so do those no child takes) and the shared ones to every child they overlap.
    void redistribute() {
        for (size_t i = 0; i < owned.size();) {
            const T element = owned[i];
            std::array<bool, 4> hit{};
            const int sum = overlaps(element, hit);
            if (sum == 1) {
                owned[i] = owned.back();
                owned.pop_back();
            } else {
                ++i;
            }
            for (size_t c = 0; c < 4; ++c)
                if (hit[c])
                    children[c]->insert(element, sum > 1);
        }
        for (const T element : shared) {
            std::array<bool, 4> hit{};
            overlaps(element, hit);
            for (size_t c = 0; c < 4; ++c)
                if (hit[c])
                    children[c]->insert(element, true);
        }
    }

    // Empties the node and makes it a leaf; its children stay allocated.
    void clearNode() {
        owned.clear();
        shared.clear();
        count = 0;
        isLeaf = true;
    }

    // This node when it owns an element, then the same below it.
    void collectOwning(std::vector<QuadtreeNode*>& out) {
        if (!owned.empty())
            out.push_back(this);
        if (isLeaf)
            return;
        for (auto& child : children)
            child->collectOwning(out);
    }

    // Takes every occurrence of the element out of the subtree, lowering the counts its owned
    // entries raised; returns how many owned entries went.
    int32_t dropAll(T element) {
        int32_t dropped = eraseAll(owned, element);
        eraseAll(shared, element);
        if (!isLeaf)
            for (auto& child : children)
                dropped += child->dropAll(element);
        count -= dropped;
        return dropped;
    }

private:
    void insertIntoLeaf(T element, bool spanning) {
        if (spanning) {
            shared.push_back(element);
            return;
        }
        owned.push_back(element);
        ++count;
        if (owned.size() > leafSize && depth != 0)
            split();
    }

    void placeChildren() {
        const Vector3 h = box.givenHalfLengths;
        const float x = h.x * 0.5f;
        const float y = h.y * 0.5f;
        const float z = h.z * 0.5f;
        Vector3 half;
        std::array<Vector3, 4> centres;
        switch (plane) {
        case kXY:
            half = {x, y, h.z};
            centres = {{{-x, y, 0}, {x, y, 0}, {-x, -y, 0}, {x, -y, 0}}};
            break;
        case kXZ:
            half = {x, h.y, z};
            centres = {{{-x, 0, z}, {x, 0, z}, {-x, 0, -z}, {x, 0, -z}}};
            break;
        case kYZ:
            half = {h.x, y, z};
            centres = {{{0, y, -z}, {0, y, z}, {0, -y, -z}, {0, -y, z}}};
            break;
        default:
            return;
        }
        for (size_t i = 0; i < 4; ++i)
            children[i]->setBounds(plane, centres[i], half, &box.transform());
    }

    // Which children the element overlaps, and how many; none when this node keeps it. An
    // element without a collider overlaps them all.
    int overlaps(T element, std::array<bool, 4>& hit) {
        if (keepsUncontained && !contains(element))
            return 0;
        Collider* collider = boundingCollider(element);
        int sum = 0;
        for (size_t i = 0; i < 4; ++i) {
            hit[i] = !collider || Collider::overlapsAlignedBox(*collider, children[i]->box) != 0;
            sum += hit[i] ? 1 : 0;
        }
        return sum;
    }

    bool contains(T element) {
        Sphere& sphere = boundingSphereOf(element);
        const Vector3 centre = sphere.worldTransform().position;
        const float r = sphere.radius;
        const Vector3& low = box.minimum();
        const Vector3& high = box.maximum();
        return centre.x - r >= low.x && centre.y - r >= low.y && centre.z - r >= low.z && centre.x + r <= high.x &&
               centre.y + r <= high.y && centre.z + r <= high.z;
    }

    static int32_t eraseAll(std::vector<T>& list, T element) {
        int32_t erased = 0;
        for (size_t i = 0; i < list.size();) {
            if (list[i] != element) {
                ++i;
                continue;
            }
            list[i] = list.back();
            list.pop_back();
            ++erased;
        }
        return erased;
    }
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

    Quadtree() : nodeList{&root_} { root_.box.attachTo(&transform_); }

    PartitionKind kind() const override { return PartitionKind::Quadtree; }
    QuadtreeNode<T>& root() { return root_; }
    // Moving it moves the whole tree (the boxes follow at their next update).
    HierarchyTransform& transform() { return transform_; }

    void clear() override {
        this->items.clear();
        root_.clearNode();
        refreshNodeList();
    }

    void build() override {
        if (this->count() <= this->threshold || (this->renderFlags & RenderFlag::kStatic))
            return;
        root_.clearNode();
        root_.keepsUncontained = !autoSize;
        if (autoSize)
            fitRoot();
        root_.box.update();
        for (const T element : this->items)
            root_.add(element);
        refreshNodeList();
    }

    bool readXml(const tinyxml2::XMLElement* group) override {
        const tinyxml2::XMLElement* split = group ? group->FirstChildElement("split") : nullptr;
        if (!split)
            return false;
        this->renderFlags = readRenderFlags(group);
        readCount(*split, "depth", root_.depth);
        readCount(*split, "leafSize", root_.leafSize);
        readPlane(*split);
        const tinyxml2::XMLElement* size = group->FirstChildElement("size");
        autoSize = size == nullptr;
        if (size) {
            const Vector3 lengths{size->FloatAttribute("x"), size->FloatAttribute("y"), size->FloatAttribute("z")};
            root_.box.setHalfLengths(lengths * 0.5f);
        }
        return true;
    }

    void query(AlignedBox& box, std::vector<T>& out) override {
        if (this->isSmall()) {
            this->scan(box, out);
            return;
        }
        queryNode(root_, box, out, true);
    }

protected:
    void forget(T element) override {
        root_.dropAll(element);
        for (size_t n = this->copiesLeft(element); n > 0; --n)
            root_.add(element);
        refreshNodeList();
    }

private:
    // A negative count would become a huge one: it is refused like an absent one.
    static void readCount(const tinyxml2::XMLElement& split, const char* name, uint64_t& count) {
        int value = 0;
        if (split.QueryIntAttribute(name, &value) == tinyxml2::XML_SUCCESS && value >= 0)
            count = static_cast<uint64_t>(value);
    }

    void readPlane(const tinyxml2::XMLElement& split) {
        const char* type = split.Attribute("type");
        const std::string_view name = type ? type : "";
        if (name == "XY")
            root_.plane = QuadtreeNode<T>::kXY;
        else if (name == "XZ")
            root_.plane = QuadtreeNode<T>::kXZ;
        else if (name == "YZ")
            root_.plane = QuadtreeNode<T>::kYZ;
    }

    // The smallest box around every element's bounding sphere. Unbounded elements are left
    // out: the root owns them whatever its size, as they overlap every child.
    void fitRoot() {
        constexpr float big = std::numeric_limits<float>::max();
        Vector3 low{big, big, big};
        Vector3 high{-big, -big, -big};
        for (const T element : this->items) {
            Sphere& sphere = boundingSphereOf(element);
            const Vector3 c = sphere.worldTransform().position;
            const float r = sphere.radius;
            if (!std::isfinite(r) || !std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z))
                continue;
            low = {std::min(low.x, c.x - r), std::min(low.y, c.y - r), std::min(low.z, c.z - r)};
            high = {std::max(high.x, c.x + r), std::max(high.y, c.y + r), std::max(high.z, c.z + r)};
        }
        if (low.x > high.x)
            return;
        root_.box.transform().position = (low + high) * 0.5f;
        ++root_.box.transform().version;
        root_.box.setLengths(high - low);
    }

    void refreshNodeList() {
        nodeList.assign(1, &root_);
        if (!root_.isLeaf)
            for (auto& child : root_.children)
                child->collectOwning(nodeList);
    }

    static void queryNode(QuadtreeNode<T>& node, AlignedBox& box, std::vector<T>& out, bool isRoot) {
        if (node.count == 0)
            return;
        const bool reached = overlapAlignedBoxes(node.box, box) != 0;
        if (!reached && !isRoot)
            return;
        for (const T element : node.owned)
            if (touches(element, box))
                out.push_back(element);
        if (!reached || node.isLeaf)
            return;
        for (auto& child : node.children)
            queryNode(*child, box, out, false);
    }

    HierarchyTransform transform_;
    QuadtreeNode<T> root_{50, 4};
};

#define TQ_EXTERN_QUADTREE(T) extern template class Quadtree<T>;
TQ_PARTITION_ELEMENTS(TQ_EXTERN_QUADTREE)
#undef TQ_EXTERN_QUADTREE

} // namespace tq
