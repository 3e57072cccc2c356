#pragma once

#include "engine/physics/aligned_box.h"
#include "engine/render/render_flags.h"
#include "engine/scene/partition_element.h"
#include "engine/scene/rtti.h"

#include <tinyxml2.h>

#include <cstdint>
#include <vector>

namespace tq {

// The flags byte of a partition used as a collision group.
using PartitionFlags = uint8_t;
namespace PartitionFlag {
// The integrator steps the group's actors; set at construction.
inline constexpr PartitionFlags kIntegrated = 1;
// Velocities are integrated before collision detection and positions after it, and collision
// rules sweep the group's items over the step.
inline constexpr PartitionFlags kParticle = 2;
} // namespace PartitionFlag

// Pointers to scene elements of one type (T is one of the four of partition_element.h) with
// what a query volume may touch among them. Every partition keeps the flat list `items`; the
// tree kinds also keep a tree derived from it by build. Queries and culling scan the flat list
// while the partition is small (isSmall), and walk the tree otherwise.
//
// The tree reflects `items` as of its last build, with one exception: remove and clear take
// the element out of the tree at once, so a removed element is never found again. Elements
// added since the last build are in the flat list only.
//
// A partition owns its tree, never its elements. It has no lock: one thread changes it, and
// parallel readers only read it.
template <class T>
class SpacePartition : public RTTI {
public:
    SpacePartition() = default;
    // Trees point into themselves.
    SpacePartition(const SpacePartition&) = delete;
    SpacePartition& operator=(const SpacePartition&) = delete;

    // Every element added and not removed; a removal moves the last entry into the gap.
    std::vector<T> items;
    // While count() is at most this, queries scan `items` and most kinds skip their build.
    uint64_t threshold = 30;
    // The render passes the partition takes part in. Bit static (0x8) says every member is
    // static: build then does nothing, and only rebuild refreshes the tree.
    RenderFlags renderFlags = 0xFFFFFFFF;
    PartitionFlags flags = PartitionFlag::kIntegrated;

    // Appends, without a duplicate check.
    virtual void add(T element);
    virtual void clear();
    virtual uint64_t count() const;
    // Takes out the first entry equal to the element (and the element out of the tree); false
    // when absent.
    virtual bool remove(T element);
    virtual bool contains(T element) const;
    virtual bool isSmall() const;
    // A smaller threshold builds at once; a larger one waits for the next build.
    virtual void setThreshold(uint64_t n);
    // Builds even a static partition, keeping its static bit as it was.
    virtual void rebuild();
    // Refreshes the kind's tree from `items` by the kind's policy.
    virtual void build() = 0;
    // Configures the partition from its "group" element; false when the kind's configuration
    // is missing (the partition keeps its defaults).
    virtual bool readXml(const tinyxml2::XMLElement*) { return false; }
    // Appends every element that touches the box (an element without a bounding collider
    // touches everything), each entry once: from `items` while small, else from the tree.
    virtual void query(AlignedBox& box, std::vector<T>& out);

    // The elements whose bounding colliders follow a parent transform: the only ones whose world
    // data can change without their own update(), so the only ones culling refreshes before a
    // pass. Worked out again after add, remove and clear, so a collider takes or leaves its
    // parent before its element is added (asserted).
    const std::vector<T>& followers();

protected:
    // Tree kinds take every entry of a removed element out of their tree and put back as many
    // as the flat list still holds, so the tree never holds what the list lacks.
    virtual void forget(T) {}
    size_t copiesLeft(T element) const;
    void scan(AlignedBox& box, std::vector<T>& out) const;
    // The group's "split" element, once the group's render flags are read; null, flags kept,
    // when the group has none.
    const tinyxml2::XMLElement* readSplit(const tinyxml2::XMLElement* group);

private:
    bool followersCurrent() const;

    std::vector<T> followers_;
    bool followersKnown_ = false;
};

#define TQ_EXTERN_SPACE_PARTITION(T) extern template class SpacePartition<T>;
TQ_PARTITION_ELEMENTS(TQ_EXTERN_SPACE_PARTITION)
#undef TQ_EXTERN_SPACE_PARTITION

} // namespace tq
