#pragma once

#include "engine/physics/collisionable_interface.h"
#include "engine/physics/swept_contacts.h"
#include "engine/simulation/group_collision.h"

#include <cstdint>
#include <vector>

namespace tq {

// The bounds of one list's items swept over a step, sorted along x: each item's shape swept over
// the step is bounded along the three axes (an aligned box by its corners and its motion, grown by
// a rounding margin; any other shape is unbounded; an item without a collider is left out, as the
// contact routines make nothing of it). Built once, they serve every sweep of the list against
// another over that step while nothing moves. What the aligned boxes' swept routine reads of each
// item is read with them, once. Allocates only while the lists it meets grow.
class SweptExtents {
public:
    struct Extent {
        float low[3];
        float high[3];
        // The item's place in its list.
        uint32_t index;
    };

    // Followers: each item whose collider follows a parent transform first has the collider's
    // world brought up to date (refreshForCulling), as the culling refresh of the list would; the
    // one walk reads each item once for both.
    enum class Refresh : bool { None, Followers };

    void build(const std::vector<CollisionableInterface*>& items, float dt, Refresh refresh = Refresh::None);
    // By low x, then by place in the list.
    const std::vector<Extent>& sorted() const { return extents_; }
    // By place in the list: what was read of the item whose collider is an aligned box, or null.
    const SweptBox* box(uint32_t index) const { return isBox_[index] ? &boxes_[index] : nullptr; }

private:
    // Units barely move between steps: the order of the build before, kept for the items still at
    // their places, is nearly sorted already. Those are sorted by insertion, the others (new, moved
    // into a gap, or given a collider) by comparison, and the two merged: the same order as a full
    // sort, which an insertion sort moving too much falls back to.
    void sortFromLastOrder(const std::vector<CollisionableInterface*>& items);

    std::vector<Extent> extents_;
    std::vector<SweptBox> boxes_;
    std::vector<uint8_t> isBox_;
    // Scratch of the sort, by place in the list and in the two runs it merges.
    std::vector<Extent> byPlace_;
    std::vector<uint8_t> hasExtent_;
    std::vector<Extent> kept_;
    std::vector<Extent> others_;
    // The list the order in extents_ was made for.
    std::vector<CollisionableInterface*> lastItems_;
};

// The swept contacts between two lists, as generateItemSweptContacts makes them for every pair
// (a[i], b[j]) in the order of the nested loops over a, then b. The two lists' swept extents are
// swept along x, and the pairs apart on some axis never reach a routine; two aligned boxes meet
// on what their extents read of them. Kept for its scratch: a finder allocates only while the
// lists it meets grow.
class SweptPairFinder {
public:
    void find(const std::vector<CollisionableInterface*>& a, const std::vector<CollisionableInterface*>& b, float dt,
              ContactList& out);
    // The same with the two lists' extents built for the step dt.
    void find(const std::vector<CollisionableInterface*>& a, const std::vector<CollisionableInterface*>& b,
              const SweptExtents& aExtents, const SweptExtents& bExtents, float dt, ContactList& out);

private:
    using Extent = SweptExtents::Extent;

    void sweep(const std::vector<Extent>& a, const std::vector<Extent>& b);
    void meet(const Extent& extent, int list);

    SweptExtents own_[2];
    std::vector<const Extent*> active_[2];
    std::vector<uint64_t> pairs_;
    std::vector<uint64_t> pairScratch_;
    unsigned secondBits_ = 0;
};

} // namespace tq
