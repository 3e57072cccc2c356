#pragma once

#include "engine/physics/collisionable_interface.h"
#include "engine/physics/swept_contacts.h"
#include "engine/simulation/group_collision.h"

#include <cstdint>
#include <vector>

namespace tq {

// What a group's own walk kept of one item whose collider is an aligned box: what the extents'
// build would read of it (the box's world extent and centre, the material, the speed), and
// whether the group proves it current: when not, the build reads the item.
struct KeptSweptBox {
    SweptBox box;
    bool current = false;
};

// A group that keeps, by place in its items, what the extents' build reads of them. Asked once a
// step, just before the build, it brings each record's speed and material up to date and says
// which records nothing has made stale since its walk wrote them; a current record also means
// that its box's world transform and bounding sphere are current (the build refreshes them for
// the others). Null, or any group that is not one, is read item by item.
class SweptBoxKeeper {
public:
    virtual ~SweptBoxKeeper() = default;
    virtual const KeptSweptBox* keptSweptBoxes() = 0;
};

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

    // With kept records (by place in items), an item whose record is current is not read.
    void build(const std::vector<CollisionableInterface*>& items, float dt, Refresh refresh = Refresh::None,
               const KeptSweptBox* kept = nullptr);
    // By low x, then by place in the list.
    const std::vector<Extent>& sorted() const { return extents_; }
    // By place in the list: the item's extent, or null for an item left out.
    const Extent* extent(uint32_t index) const { return listed_[index] ? &byPlace_[index] : nullptr; }
    // By place in the list: what was read of the item whose collider is an aligned box, or null.
    const SweptBox* box(uint32_t index) const { return isBox_[index] ? &boxes_[index] : nullptr; }

    // The extents of finite width along x in the sorted order, with their low x and the highest
    // high x up to each; and the places of the others (endless along x), which any extent may meet.
    const std::vector<Extent>& narrow() const { return wide_.empty() ? extents_ : narrow_; }
    const std::vector<float>& narrowLows() const { return narrowLows_; }
    const std::vector<float>& highestSoFar() const { return highestSoFar_; }
    const std::vector<uint32_t>& wide() const { return wide_; }

private:
    // The item's extent and, for an aligned box, what was read of it.
    void readItem(CollisionableInterface& item, uint32_t index, float dt, Refresh refresh);
    void takeBox(const SweptBox& box, uint32_t index, float dt);

    // Units barely move between steps: the order of the build before, kept for the items still at
    // their places, is nearly sorted already. Those are sorted by insertion, the others (new, moved
    // into a gap, or given a collider) by comparison, and the two merged: the same order as a full
    // sort, which an insertion sort moving too much falls back to.
    void sortFromLastOrder(const std::vector<CollisionableInterface*>& items);
    void splitByWidth();

    std::vector<Extent> extents_;
    std::vector<SweptBox> boxes_;
    std::vector<uint8_t> isBox_;
    std::vector<Extent> byPlace_;
    std::vector<uint8_t> listed_;
    // The narrow extents when some are wide; else they are all of the sorted ones.
    std::vector<Extent> narrow_;
    std::vector<float> narrowLows_;
    std::vector<float> highestSoFar_;
    std::vector<uint32_t> wide_;
    // Scratch of the sort, by place in the list and in the two runs it merges.
    std::vector<uint8_t> hasExtent_;
    std::vector<Extent> kept_;
    std::vector<Extent> others_;
    // The list the order in extents_ was made for.
    std::vector<CollisionableInterface*> lastItems_;
};

// The swept contacts between two lists, as generateItemSweptContacts makes them for every pair
// (a[i], b[j]) in the order of the nested loops over a, then b. Each item of a, in its order,
// looks up the range of b's narrow extents along x that can reach it (by their low x and the
// highest high x before them) and meets b's wide ones; the pairs apart on some axis never reach
// a routine, and its hits are handed over by place in b. Two aligned boxes meet on what their
// extents read of them. Kept for its scratch: a finder allocates only while the lists it meets
// grow.
class SweptPairFinder {
public:
    void find(const std::vector<CollisionableInterface*>& a, const std::vector<CollisionableInterface*>& b, float dt,
              ContactList& out);
    // The same with the two lists' extents built for the step dt.
    void find(const std::vector<CollisionableInterface*>& a, const std::vector<CollisionableInterface*>& b,
              const SweptExtents& aExtents, const SweptExtents& bExtents, float dt, ContactList& out);

private:
    using Extent = SweptExtents::Extent;

    // Mark the places in b of the narrow or wide extents that overlap the given one on every axis.
    void markNarrowHits(const Extent& extent, const std::vector<Extent>& narrow, const std::vector<float>& lows,
                        const std::vector<float>& highest);
    void markWideHits(const Extent& extent, const SweptExtents& bExtents);
    void mark(uint32_t place);
    void meetHits(uint32_t i, const std::vector<CollisionableInterface*>& a, const std::vector<CollisionableInterface*>& b,
                  const SweptExtents& aExtents, const SweptExtents& bExtents, float dt, ContactList& out);

    SweptExtents own_[2];
    // A bit a place in b; the words between lowWord_ and highWord_ hold the marks of one item.
    std::vector<uint64_t> hits_;
    size_t lowWord_ = 0;
    size_t highWord_ = 0;
};

} // namespace tq
