/*
 * Sorts elements into a tree of boxes, each split four ways, so that a box query tests only the
 * elements of nodes it reaches. build sizes the root box, then adds the items one by one; a leaf
 * that grows past leafSize splits and hands its elements down. An element counts once on each node
 * from the root to its owner, and queries use that count to skip empty subtrees. Clearing keeps
 * child nodes allocated, so a node's children mean something only while isLeaf is false. Boxes
 * must be placed before elements are added, because insertion tests against them.
 */
#include "engine/scene/quadtree.h"

#include "engine/core/assert.h"
#include "engine/physics/overlap_tests.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace tq {
namespace {

// A negative count would become a huge one: it is refused like an absent one.
void readCount(const tinyxml2::XMLElement& split, const char* name, uint64_t& count) {
    // A missing or unreadable attribute keeps the count as it was. Zero is accepted: depth 0 keeps
    // the root from splitting, and leafSize 0 splits a leaf at its first owned element.
    int value = 0;
    if (split.QueryIntAttribute(name, &value) == tinyxml2::XML_SUCCESS && value >= 0)
        count = static_cast<uint64_t>(value);
}

template <class T>
int32_t eraseAll(std::vector<T>& list, T element) {
    int32_t erased = 0;
    for (size_t i = 0; i < list.size();) {
        if (list[i] != element) {
            ++i;
            continue;
        }
        // The last entry fills the gap and i stays, since that entry is still untested. Removing a
        // from [a, b, a] gives [a, b], then [b], and returns 2. The order of the list is not kept.
        list[i] = list.back();
        list.pop_back();
        ++erased;
    }
    return erased;
}

template <class T>
void queryNode(QuadtreeNode<T>& node, AlignedBox& box, std::vector<T>& out, bool isRoot) {
    if (node.count == 0)
        return;
    const bool reached = overlapAlignedBoxes(node.box, box) != 0;
    // A missed root goes on to its owned elements, since it may own some outside its box, but not
    // to its children.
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

} // namespace

template <class T>
void QuadtreeNode<T>::setBounds(int32_t newPlane, const Vector3& centre, const Vector3& halfLengths,
                                Transform* parent) {
    plane = newPlane;
    box.setHalfLengths(halfLengths);
    box.attachAt(parent, centre);
    syncBounds();
}

template <class T>
void QuadtreeNode<T>::split() {
    // depth is unsigned, so depth - 1 on a node at 0 would wrap to a huge number of levels.
    TQ_ASSERT(depth != 0);
    for (auto& child : children) {
        if (!child) {
            child = std::make_unique<QuadtreeNode>(leafSize, depth - 1);
            continue;
        }
        // A reused child may date from a build with other settings, so it takes the present ones.
        // Only the child itself is emptied; nodes below it keep old contents, unreachable while it
        // is a leaf, until its own split resets them.
        child->leafSize = leafSize;
        child->depth = depth - 1;
        child->clearNode();
    }
    // The children need their boxes first: redistribute decides by them where each element goes.
    placeChildren();
    isLeaf = false;
    redistribute();
}

template <class T>
void QuadtreeNode<T>::insert(T element, bool spanning) {
    if (isLeaf) {
        insertIntoLeaf(element, spanning);
        return;
    }
    // Must start all false, because overlaps can return 0 without writing to it.
    std::array<bool, 4> hit{};
    const int sum = overlaps(element, hit);
    // An element that no child takes stays here rather than being lost.
    if (!spanning && sum != 1)
        owned.push_back(element);
    // An element over two children is owned here and listed as shared in both; one over a single
    // child moves down still unowned, to be owned further on.
    for (size_t i = 0; i < 4; ++i)
        if (hit[i])
            children[i]->insert(element, spanning || sum > 1);
    if (spanning)
        shared.push_back(element);
    else
        ++count;
}

template <class T>
void QuadtreeNode<T>::redistribute() {
    for (size_t i = 0; i < owned.size();) {
        const T element = owned[i];
        std::array<bool, 4> hit{};
        const int sum = overlaps(element, hit);
        if (sum == 1) {
            // Taken out before it is handed down, so it has one owner. The swapped-in entry is
            // examined next, hence no step of i. This node's count stays, as the element is still
            // below it.
            owned[i] = owned.back();
            owned.pop_back();
        } else {
            ++i;
        }
        for (size_t c = 0; c < 4; ++c)
            if (hit[c])
                children[c]->insert(element, sum > 1);
    }
    // Shared elements stay listed here as well, and raise no count in the children.
    for (const T element : shared) {
        std::array<bool, 4> hit{};
        overlaps(element, hit);
        for (size_t c = 0; c < 4; ++c)
            if (hit[c])
                children[c]->insert(element, true);
    }
}

template <class T>
void QuadtreeNode<T>::clearNode() {
    owned.clear();
    shared.clear();
    count = 0;
    isLeaf = true;
}

template <class T>
void QuadtreeNode<T>::collectOwning(std::vector<QuadtreeNode*>& out) {
    if (!owned.empty())
        out.push_back(this);
    if (isLeaf)
        return;
    for (auto& child : children)
        child->collectOwning(out);
}

template <class T>
int32_t QuadtreeNode<T>::dropAll(T element) {
    // Only owned entries lowered here matter to count. The children are searched without an
    // overlap test, so an element that has moved since its insertion is still found.
    int32_t dropped = eraseAll(owned, element);
    eraseAll(shared, element);
    if (!isLeaf)
        for (auto& child : children)
            dropped += child->dropAll(element);
    count -= dropped;
    return dropped;
}

template <class T>
void QuadtreeNode<T>::insertIntoLeaf(T element, bool spanning) {
    if (spanning) {
        shared.push_back(element);
        return;
    }
    owned.push_back(element);
    ++count;
    // Only owned elements trigger a split, so with leafSize 50 the 51st does. At depth 0 the leaf
    // simply keeps growing.
    if (owned.size() > leafSize && depth != 0)
        split();
}

template <class T>
void QuadtreeNode<T>::placeChildren() {
    // Centres are relative to this box. With half lengths 100, 5, 100 split in XZ, the children
    // get half lengths 50, 5, 50 and centres at x and z of plus or minus 50; the axis outside the
    // plane keeps its full extent.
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

template <class T>
int QuadtreeNode<T>::overlaps(T element, std::array<bool, 4>& hit) {
    // Answering 0 makes insert and redistribute keep the element in this node's owned list.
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

template <class T>
bool QuadtreeNode<T>::contains(T element) {
    Sphere& sphere = boundingSphereOf(element);
    const Vector3 centre = sphere.worldTransform().position;
    const float r = sphere.radius;
    const Vector3& low = box.minimum();
    const Vector3& high = box.maximum();
    // Touching a face counts as inside: with a high x of 100, a sphere at x 95 fits with radius 5
    // but not with 6. An infinite radius does not fit.
    return centre.x - r >= low.x && centre.y - r >= low.y && centre.z - r >= low.z && centre.x + r <= high.x &&
           centre.y + r <= high.y && centre.z + r <= high.z;
}

template <class T>
Quadtree<T>::Quadtree() : nodeList{&root_} {
    root_.box.attachTo(&transform_);
}

template <class T>
void Quadtree<T>::clear() {
    SpacePartition<T>::clear();
    root_.clearNode();
    refreshNodeList();
}

template <class T>
void Quadtree<T>::build() {
    if (this->count() <= this->threshold || (this->renderFlags & RenderFlag::kStatic))
        return;
    root_.clearNode();
    // A fitted root encloses the bounded elements, so only a configured size needs the containment
    // test.
    root_.keepsUncontained = !autoSize;
    if (autoSize)
        fitRoot();
    // The box is brought up to date before the first add, as insertion reads its bounds and the
    // children are placed under it.
    root_.box.update();
    root_.syncBounds();
    for (const T element : this->items)
        root_.add(element);
    refreshNodeList();
}

template <class T>
bool Quadtree<T>::readXml(const tinyxml2::XMLElement* group) {
    const tinyxml2::XMLElement* split = this->readSplit(group);
    if (!split)
        return false;
    // These reach only the root; deeper nodes receive them when their parent splits.
    readCount(*split, "depth", root_.depth);
    readCount(*split, "leafSize", root_.leafSize);
    readPlane(*split);
    const tinyxml2::XMLElement* size = group->FirstChildElement("size");
    autoSize = size == nullptr;
    if (size) {
        const Vector3 lengths{size->FloatAttribute("x"), size->FloatAttribute("y"), size->FloatAttribute("z")};
        // The file gives full lengths, so x of 200 becomes a half length of 100.
        root_.box.setHalfLengths(lengths * 0.5f);
    }
    return true;
}

template <class T>
void Quadtree<T>::query(AlignedBox& box, std::vector<T>& out) {
    if (this->isSmall()) {
        this->scan(box, out);
        return;
    }
    queryNode(root_, box, out, true);
}

template <class T>
void Quadtree<T>::forget(T element) {
    root_.dropAll(element);
    // dropAll removed every occurrence, so the copies that remain in the partition are put back
    // one by one.
    for (size_t n = this->copiesLeft(element); n > 0; --n)
        root_.add(element);
    refreshNodeList();
}

template <class T>
void Quadtree<T>::readPlane(const tinyxml2::XMLElement& split) {
    const char* type = split.Attribute("type");
    // A string_view must not be built from a null pointer. A missing or unknown type leaves the
    // plane unchanged.
    const std::string_view name = type ? type : "";
    if (name == "XY")
        root_.plane = QuadtreeNode<T>::kXY;
    else if (name == "XZ")
        root_.plane = QuadtreeNode<T>::kXZ;
    else if (name == "YZ")
        root_.plane = QuadtreeNode<T>::kYZ;
}

template <class T>
void Quadtree<T>::fitRoot() {
    constexpr float big = std::numeric_limits<float>::max();
    Vector3 low{big, big, big};
    Vector3 high{-big, -big, -big};
    for (const T element : this->items) {
        Sphere& sphere = boundingSphereOf(element);
        const Vector3 c = sphere.worldTransform().position;
        const float r = sphere.radius;
        // One infinite or NaN value would spoil the whole box.
        if (!std::isfinite(r) || !std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z))
            continue;
        low = {std::min(low.x, c.x - r), std::min(low.y, c.y - r), std::min(low.z, c.z - r)};
        high = {std::max(high.x, c.x + r), std::max(high.y, c.y + r), std::max(high.z, c.z + r)};
    }
    // Still the starting values, so no bounded element was found and the root keeps its box.
    if (low.x > high.x)
        return;
    // Spheres at x 0 with radius 1 and at x 10 with radius 2 span -1 to 12: length 13, centre 5.5.
    root_.box.setLengths(high - low);
    root_.box.moveTo((low + high) * 0.5f);
}

template <class T>
void Quadtree<T>::refreshNodeList() {
    // The root comes first even when it owns nothing, so collecting starts at its children to
    // avoid listing it twice.
    nodeList.assign(1, &root_);
    if (!root_.isLeaf)
        for (auto& child : root_.children)
            child->collectOwning(nodeList);
}

#define TQ_MAKE_QUADTREE(T) \
    template class QuadtreeNode<T>; \
    template class Quadtree<T>;
// The header declares these instantiations extern for the same element list, so the definitions
// must be made here.
TQ_PARTITION_ELEMENTS(TQ_MAKE_QUADTREE)

} // namespace tq
