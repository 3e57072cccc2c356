#include "engine/simulation/swept_pairs.h"

#include "engine/core/assert.h"
#include "engine/physics/aligned_box.h"
#include "engine/physics/contact_dispatch.h"
#include "engine/physics/physics_actor.h"
#include "engine/scene/partition_culling.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace tq {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Relative to the largest coordinate or motion: far above the rounding of the routines' sums and
// quotients, so that no pair they would find touching is left out.
constexpr float kSweptMargin = 1e-5f;
// The routines move one box against the other by the difference of their speeds times the step:
// past this speed or move on an axis, that difference may overflow to an endless motion, which
// meets a box from anywhere. Such a box is unbounded, as one with a NaN is.
constexpr float kFastest = std::numeric_limits<float>::max() / 4;
// Up to this many extents along x, a lookup of their range costs more than testing each.
constexpr size_t kTestedEach = 8;

float component(const Vector3& v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }

// The aligned box from its corners at the start of the step to its corners at the end, grown by
// the margin; false for a NaN anywhere (such a box is unbounded: the routines' comparisons with a
// NaN never part) or a speed too fast to bound.
bool sweptBounds(const BoxInterval& box, const Vector3& velocity, float dt, float low[3], float high[3]) {
    float largest = 1;
    for (int k = 0; k < 3; ++k) {
        const float v = component(velocity, k);
        const float m = v * dt;
        const float lo = component(box.low, k);
        const float hi = component(box.high, k);
        if (std::isnan(lo) || std::isnan(hi) || !(std::fabs(v) <= kFastest && std::fabs(m) <= kFastest))
            return false;
        low[k] = std::min(lo, lo + m);
        high[k] = std::max(hi, hi + m);
        largest = std::max({largest, std::fabs(lo), std::fabs(hi), std::fabs(m)});
    }
    const float margin = kSweptMargin * largest;
    for (int k = 0; k < 3; ++k) {
        low[k] -= margin;
        high[k] += margin;
        if (std::isnan(low[k]) || std::isnan(high[k]))
            return false;
    }
    return true;
}

// The extents' one order: ties on low x, -0 and +0 among them, go by place in the list.
bool precedes(const SweptExtents::Extent& p, const SweptExtents::Extent& q) {
    return p.low[0] < q.low[0] || (p.low[0] == q.low[0] && p.index < q.index);
}

// Sorts by insertion while it moves at most `budget` extents in all; false, the list still a
// permutation of what it was, once it would move more.
bool insertionSort(std::vector<SweptExtents::Extent>& list, size_t budget) {
    for (size_t i = 1; i < list.size(); ++i) {
        if (!precedes(list[i], list[i - 1]))
            continue;
        const SweptExtents::Extent moving = list[i];
        size_t j = i;
        while (j > 0 && precedes(moving, list[j - 1])) {
            if (budget == 0) {
                list[j] = moving;
                return false;
            }
            --budget;
            list[j] = list[j - 1];
            --j;
        }
        list[j] = moving;
    }
    return true;
}

// Endless along x: an unbounded shape, or a box with an endless speed.
bool isWide(const SweptExtents::Extent& extent) { return !(extent.high[0] - extent.low[0] < kInfinity); }

bool apartAcrossX(const float aLow[3], const float aHigh[3], const float bLow[3], const float bHigh[3]) {
    return (aLow[1] > bHigh[1]) | (aLow[2] > bHigh[2]) | (aHigh[1] < bLow[1]) | (aHigh[2] < bLow[2]);
}

SweptExtents::Extent unbounded(uint32_t index) {
    return {{-kInfinity, -kInfinity, -kInfinity}, {kInfinity, kInfinity, kInfinity}, index};
}

// The box's bounds over the step; endless when they cannot be bounded.
SweptExtents::Extent boundsOf(const SweptBox& box, float dt, uint32_t index) {
    SweptExtents::Extent extent{{}, {}, index};
    if (!sweptBounds(box.extent, box.velocity, dt, extent.low, extent.high))
        extent = unbounded(index);
    return extent;
}

// What the aligned boxes' routine reads of the item whose collider the box is.
SweptBox readBox(CollisionableInterface& item, Collider& box) {
    const PhysicsActor* actor = item.physicsActor();
    return sweptBoxOf(static_cast<AlignedBox&>(box), actor ? actor->linearVelocity : Vector3{});
}

// Whether a kept record says, bit for bit, what reading its item says now.
[[maybe_unused]] bool readsAsKept(CollisionableInterface& item, const SweptBox& kept) {
    Collider* collider = item.collider();
    if (!collider || collider->kindCode() != kAlignedBoxKind)
        return false;
    const SweptBox read = readBox(item, *collider);
    return std::memcmp(&read, &kept, sizeof read) == 0;
}

} // namespace

void SweptExtents::build(const std::vector<CollisionableInterface*>& items, float dt, Refresh refresh,
                         const KeptSweptBox* kept) {
    byPlace_.resize(items.size());
    hasExtent_.assign(items.size(), 0);
    boxes_.resize(items.size());
    isBox_.assign(items.size(), 0);
    for (size_t i = 0; i < items.size(); ++i) {
        const auto index = static_cast<uint32_t>(i);
        if (kept && kept[i].current) {
            TQ_ASSERT(readsAsKept(*items[i], kept[i].box));
            takeBox(kept[i].box, index, dt);
        } else {
            readItem(*items[i], index, dt, refresh);
        }
    }
    listed_ = hasExtent_;
    sortFromLastOrder(items);
    splitByWidth();
}

void SweptExtents::readItem(CollisionableInterface& item, uint32_t index, float dt, Refresh refresh) {
    Collider* collider = item.collider();
    if (!collider)
        return;
    if (refresh == Refresh::Followers && collider->transform().parent())
        refreshForCulling(*collider);
    if (collider->kindCode() == kAlignedBoxKind) {
        takeBox(readBox(item, *collider), index, dt);
        return;
    }
    byPlace_[index] = unbounded(index);
    hasExtent_[index] = 1;
}

void SweptExtents::takeBox(const SweptBox& box, uint32_t index, float dt) {
    boxes_[index] = box;
    isBox_[index] = 1;
    byPlace_[index] = boundsOf(box, dt, index);
    hasExtent_[index] = 1;
}

// An extent endless along x would widen the reach of every lookup: it is met apart instead.
void SweptExtents::splitByWidth() {
    narrow_.clear();
    narrowLows_.clear();
    highestSoFar_.clear();
    wide_.clear();
    float highest = -kInfinity;
    for (const Extent& extent : extents_) {
        if (isWide(extent)) {
            wide_.push_back(extent.index);
            continue;
        }
        highest = std::max(highest, extent.high[0]);
        narrowLows_.push_back(extent.low[0]);
        highestSoFar_.push_back(highest);
    }
    if (wide_.empty())
        return;
    for (const Extent& extent : extents_)
        if (!isWide(extent))
            narrow_.push_back(extent);
}

void SweptExtents::sortFromLastOrder(const std::vector<CollisionableInterface*>& items) {
    kept_.clear();
    others_.clear();
    const size_t lastCount = std::min(items.size(), lastItems_.size());
    for (const Extent& last : extents_) {
        const uint32_t i = last.index;
        if (i < lastCount && items[i] == lastItems_[i] && hasExtent_[i]) {
            kept_.push_back(byPlace_[i]);
            hasExtent_[i] = 0;
        }
    }
    for (size_t i = 0; i < items.size(); ++i)
        if (hasExtent_[i])
            others_.push_back(byPlace_[i]);
    // A few moves an extent sort a list of units walking; a list shuffled costs no more than a sort.
    if (!insertionSort(kept_, 8 * kept_.size() + 64))
        std::sort(kept_.begin(), kept_.end(), precedes);
    std::sort(others_.begin(), others_.end(), precedes);
    extents_.resize(kept_.size() + others_.size());
    std::merge(kept_.begin(), kept_.end(), others_.begin(), others_.end(), extents_.begin(), precedes);
    lastItems_.assign(items.begin(), items.end());
}

void SweptPairFinder::mark(uint32_t place) {
    const size_t word = place / 64;
    hits_[word] |= uint64_t{1} << (place % 64);
    lowWord_ = std::min(lowWord_, word);
    highWord_ = std::max(highWord_, word);
}

// Two extents overlap along x unless one ends before the other begins. A narrow extent of b
// before the first whose highest high x so far reaches the low x ends before it; one whose low x
// lies past its high x begins after it.
void SweptPairFinder::markNarrowHits(const Extent& extent, const std::vector<Extent>& narrow,
                                     const std::vector<float>& lows, const std::vector<float>& highest) {
    // A few extents (a tower, the checkpoints) are each tested rather than looked up.
    if (narrow.size() <= kTestedEach) {
        for (const Extent& other : narrow) {
            if (!(other.high[0] < extent.low[0]) && !(extent.high[0] < other.low[0]) &&
                !apartAcrossX(extent.low, extent.high, other.low, other.high))
                mark(other.index);
        }
        return;
    }
    const auto first = static_cast<size_t>(std::lower_bound(highest.begin(), highest.end(), extent.low[0]) - highest.begin());
    const auto last = static_cast<size_t>(std::upper_bound(lows.begin() + static_cast<std::ptrdiff_t>(first), lows.end(),
                                                           extent.high[0]) - lows.begin());
    for (size_t k = first; k < last; ++k) {
        const Extent& other = narrow[k];
        if (!(other.high[0] < extent.low[0]) && !apartAcrossX(extent.low, extent.high, other.low, other.high))
            mark(other.index);
    }
}

void SweptPairFinder::markWideHits(const Extent& extent, const SweptExtents& bExtents) {
    for (uint32_t place : bExtents.wide()) {
        const Extent& other = *bExtents.extent(place);
        if (!(other.high[0] < extent.low[0]) && !(extent.high[0] < other.low[0]) &&
            !apartAcrossX(extent.low, extent.high, other.low, other.high))
            mark(place);
    }
}

// The pairs of item i of a with its marked hits, in their order in b; the marks are cleared.
void SweptPairFinder::meetHits(uint32_t i, const std::vector<CollisionableInterface*>& a,
                               const std::vector<CollisionableInterface*>& b, const SweptExtents& aExtents,
                               const SweptExtents& bExtents, float dt, ContactList& out) {
    CollisionableInterface* itemA = a[i];
    const SweptBox* boxA = aExtents.box(i);
    // Item i meets the items of b at their shared speeds: the normal of each motion is kept.
    MotionNormal normals;
    for (size_t w = lowWord_; w <= highWord_; ++w) {
        for (uint64_t bits = hits_[w]; bits != 0; bits &= bits - 1) {
            const auto j = static_cast<uint32_t>(w * 64 + static_cast<size_t>(std::countr_zero(bits)));
            const SweptBox* boxB = bExtents.box(j);
            if (boxA && boxB && itemA != b[j])
                sweepAlignedBoxes(*boxA, *boxB, dt, out, itemA, b[j], normals);
            else
                generateItemSweptContacts(itemA, b[j], dt, out);
        }
        hits_[w] = 0;
    }
}

void SweptPairFinder::find(const std::vector<CollisionableInterface*>& a, const std::vector<CollisionableInterface*>& b,
                           float dt, ContactList& out) {
    own_[0].build(a, dt);
    own_[1].build(b, dt);
    find(a, b, own_[0], own_[1], dt, out);
}

void SweptPairFinder::find(const std::vector<CollisionableInterface*>& a, const std::vector<CollisionableInterface*>& b,
                           const SweptExtents& aExtents, const SweptExtents& bExtents, float dt, ContactList& out) {
    hits_.resize(b.size() / 64 + 1);
    const std::vector<Extent>& narrow = bExtents.narrow();
    const std::vector<float>& lows = bExtents.narrowLows();
    const std::vector<float>& highest = bExtents.highestSoFar();
    // Past either end of b's narrow extents, an extent meets none of them.
    const float lowest = lows.empty() ? kInfinity : lows.front();
    const float reach = highest.empty() ? -kInfinity : highest.back();
    const bool anyWide = !bExtents.wide().empty();
    for (uint32_t i = 0; i < a.size(); ++i) {
        const Extent* extent = aExtents.extent(i);
        if (!extent)
            continue;
        const bool reachesNarrow = !(extent->high[0] < lowest) && !(reach < extent->low[0]);
        if (!reachesNarrow && !anyWide)
            continue;
        lowWord_ = hits_.size();
        highWord_ = 0;
        if (reachesNarrow)
            markNarrowHits(*extent, narrow, lows, highest);
        if (anyWide)
            markWideHits(*extent, bExtents);
        if (lowWord_ <= highWord_)
            meetHits(i, a, b, aExtents, bExtents, dt, out);
    }
}

} // namespace tq
