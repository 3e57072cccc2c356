#include "engine/simulation/swept_pairs.h"

#include "engine/core/key_sort.h"
#include "engine/physics/aligned_box.h"
#include "engine/physics/contact_dispatch.h"
#include "engine/physics/physics_actor.h"
#include "engine/scene/partition_culling.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace tq {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Relative to the largest coordinate or motion: far above the rounding of the routines' sums and
// quotients, so that no pair they would find touching is left out.
constexpr float kSweptMargin = 1e-5f;

float component(const Vector3& v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }

// The aligned box from its corners at the start of the step to its corners at the end, grown by
// the margin; false for a NaN anywhere (such a box is unbounded: the routines' comparisons with a
// NaN never part).
bool sweptBounds(const AlignedBox& box, const Vector3& motion, float low[3], float high[3]) {
    float largest = 1;
    for (int k = 0; k < 3; ++k) {
        const float m = component(motion, k);
        const float lo = component(box.minimum(), k);
        const float hi = component(box.maximum(), k);
        if (std::isnan(lo) || std::isnan(hi) || std::isnan(m))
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

bool apartAcrossX(const float aLow[3], const float aHigh[3], const float bLow[3], const float bHigh[3]) {
    return (aLow[1] > bHigh[1]) | (aLow[2] > bHigh[2]) | (aHigh[1] < bLow[1]) | (aHigh[2] < bLow[2]);
}

} // namespace

void SweptExtents::build(const std::vector<CollisionableInterface*>& items, float dt, Refresh refresh) {
    byPlace_.resize(items.size());
    hasExtent_.assign(items.size(), 0);
    boxes_.resize(items.size());
    isBox_.assign(items.size(), 0);
    for (size_t i = 0; i < items.size(); ++i) {
        Collider* collider = items[i]->collider();
        if (!collider)
            continue;
        if (refresh == Refresh::Followers && collider->transform().parent())
            refreshForCulling(*collider);
        Extent extent{{-kInfinity, -kInfinity, -kInfinity}, {kInfinity, kInfinity, kInfinity}, static_cast<uint32_t>(i)};
        if (collider->kindCode() == kAlignedBoxKind) {
            auto& box = static_cast<AlignedBox&>(*collider);
            const PhysicsActor* actor = items[i]->physicsActor();
            const Vector3 motion = actor ? actor->linearVelocity * dt : Vector3{};
            boxes_[i] = sweptBoxOf(box, actor ? actor->linearVelocity : Vector3{});
            isBox_[i] = 1;
            if (!sweptBounds(box, motion, extent.low, extent.high))
                extent = {{-kInfinity, -kInfinity, -kInfinity}, {kInfinity, kInfinity, kInfinity}, static_cast<uint32_t>(i)};
        }
        byPlace_[i] = extent;
        hasExtent_[i] = 1;
    }
    sortFromLastOrder(items);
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

// The extent meets the other list's extents begun before it and not yet ended, which are dropped
// once they end before it begins (so do all later ones).
void SweptPairFinder::meet(const Extent& extent, int list) {
    std::vector<const Extent*>& others = active_[1 - list];
    for (size_t k = 0; k < others.size();) {
        const Extent& other = *others[k];
        if (other.high[0] < extent.low[0]) {
            others[k] = others.back();
            others.pop_back();
            continue;
        }
        ++k;
        if (apartAcrossX(extent.low, extent.high, other.low, other.high))
            continue;
        const Extent& first = list == 0 ? extent : other;
        const Extent& second = list == 0 ? other : extent;
        pairs_.push_back(static_cast<uint64_t>(first.index) << secondBits_ | second.index);
    }
    active_[list].push_back(&extent);
}

// The two sorted lists merged along x; whichever order ties take, every pair that overlaps along
// x is met once. Once a list is done and none of its extents is still open, the rest of the other
// meets nothing.
void SweptPairFinder::sweep(const std::vector<Extent>& a, const std::vector<Extent>& b) {
    active_[0].clear();
    active_[1].clear();
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() || j < b.size()) {
        if ((i == a.size() && active_[0].empty()) || (j == b.size() && active_[1].empty()))
            return;
        if (j == b.size() || (i < a.size() && !(b[j].low[0] < a[i].low[0])))
            meet(a[i++], 0);
        else
            meet(b[j++], 1);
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
    pairs_.clear();
    // The pairs' keys take the second index's bits alone below the first's: the fewer bits they
    // span, the fewer passes their sort makes.
    secondBits_ = static_cast<unsigned>(std::bit_width(b.size()));
    sweep(aExtents.sorted(), bExtents.sorted());
    sortKeys(pairs_, pairScratch_);
    const uint64_t secondMask = (uint64_t{1} << secondBits_) - 1;
    for (uint64_t pair : pairs_) {
        const auto i = static_cast<uint32_t>(pair >> secondBits_);
        const auto j = static_cast<uint32_t>(pair & secondMask);
        const SweptBox* boxA = aExtents.box(i);
        const SweptBox* boxB = bExtents.box(j);
        if (boxA && boxB && a[i] != b[j])
            sweepAlignedBoxes(*boxA, *boxB, dt, out, a[i], b[j]);
        else
            generateItemSweptContacts(a[i], b[j], dt, out);
    }
}

} // namespace tq
