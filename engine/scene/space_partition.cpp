/*
 * Keeps the flat element list that the partition kinds share and, derived from it, the list of
 * elements whose colliders have a parent transform. Changes to the flat list only mark the derived
 * list stale, and followers works it out again when next asked. The trees belong to the kinds and
 * are reached through virtual calls: build after a lowered threshold or a forced rebuild, forget
 * after a removal.
 */
#include "engine/scene/space_partition.h"

#include "engine/core/assert.h"

#include <algorithm>

namespace tq {

template <class T>
void SpacePartition<T>::add(T element) {
    items.push_back(element);
    followersKnown_ = false;
}

template <class T>
void SpacePartition<T>::clear() {
    items.clear();
    followersKnown_ = false;
}

template <class T>
uint64_t SpacePartition<T>::count() const {
    return items.size();
}

template <class T>
bool SpacePartition<T>::remove(T element) {
    const auto found = std::find(items.begin(), items.end(), element);
    if (found == items.end())
        return false;
    *found = items.back();
    items.pop_back();
    followersKnown_ = false;
    // Called once the list has shrunk, so that copiesLeft counts only the entries that stay:
    // removing a from {a, b, a} leaves one copy for the tree to keep.
    forget(element);
    return true;
}

template <class T>
const tinyxml2::XMLElement* SpacePartition<T>::readSplit(const tinyxml2::XMLElement* group) {
    const tinyxml2::XMLElement* split = group ? group->FirstChildElement("split") : nullptr;
    if (split)
        renderFlags = readRenderFlags(group);
    return split;
}

template <class T>
bool SpacePartition<T>::contains(T element) const {
    return std::find(items.begin(), items.end(), element) != items.end();
}

template <class T>
bool SpacePartition<T>::isSmall() const {
    return count() <= threshold;
}

template <class T>
void SpacePartition<T>::setThreshold(uint64_t n) {
    const bool smaller = n < threshold;
    threshold = n;
    if (smaller)
        build();
}

template <class T>
void SpacePartition<T>::rebuild() {
    const RenderFlags wasStatic = renderFlags & RenderFlag::kStatic;
    // The bit is lifted for this one call because build does nothing while it is set. wasStatic
    // holds the bit or zero, so a partition that was not static does not become so.
    renderFlags &= ~RenderFlag::kStatic;
    build();
    renderFlags |= wasStatic;
}

template <class T>
void SpacePartition<T>::query(AlignedBox& box, std::vector<T>& out) {
    scan(box, out);
}

namespace {

bool follows(Collider* collider) { return collider && collider->transform().parent(); }

} // namespace

template <class T>
const std::vector<T>& SpacePartition<T>::followers() {
    // The first call after a change writes the cached list, so it must not run beside parallel
    // readers.
    if (!followersKnown_) {
        followers_.clear();
        for (T element : items)
            if (follows(boundingCollider(element)))
                followers_.push_back(element);
        followersKnown_ = true;
    }
    TQ_ASSERT(followersCurrent());
    return followers_;
}

template <class T>
bool SpacePartition<T>::followersCurrent() const {
    const auto following = std::count_if(items.begin(), items.end(), [](T e) { return follows(boundingCollider(e)); });
    return static_cast<size_t>(following) == followers_.size();
}

template <class T>
size_t SpacePartition<T>::copiesLeft(T element) const {
    return static_cast<size_t>(std::count(items.begin(), items.end(), element));
}

template <class T>
void SpacePartition<T>::scan(AlignedBox& box, std::vector<T>& out) const {
    for (T element : items)
        if (touches(element, box))
            out.push_back(element);
}

#define TQ_MAKE_SPACE_PARTITION(T) template class SpacePartition<T>;
TQ_PARTITION_ELEMENTS(TQ_MAKE_SPACE_PARTITION)

} // namespace tq
