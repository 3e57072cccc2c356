#include "engine/simulation/swept_pairs.h"

#include "engine/physics/aligned_box.h"
#include "engine/physics/physics_actor.h"

#include <algorithm>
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

bool apartAcrossX(const float aLow[3], const float aHigh[3], const float bLow[3], const float bHigh[3]) {
    return (aLow[1] > bHigh[1]) | (aLow[2] > bHigh[2]) | (aHigh[1] < bLow[1]) | (aHigh[2] < bLow[2]);
}

} // namespace

void SweptPairFinder::addExtents(const std::vector<CollisionableInterface*>& items, uint32_t list, float dt) {
    for (size_t i = 0; i < items.size(); ++i) {
        Collider* collider = items[i]->collider();
        if (!collider)
            continue;
        Extent extent{{-kInfinity, -kInfinity, -kInfinity}, {kInfinity, kInfinity, kInfinity},
                      static_cast<uint32_t>(i), list};
        if (collider->kindCode() == kAlignedBoxKind) {
            const PhysicsActor* actor = items[i]->physicsActor();
            const Vector3 motion = actor ? actor->linearVelocity * dt : Vector3{};
            if (!sweptBounds(static_cast<const AlignedBox&>(*collider), motion, extent.low, extent.high))
                extent = {{-kInfinity, -kInfinity, -kInfinity}, {kInfinity, kInfinity, kInfinity},
                          static_cast<uint32_t>(i), list};
        }
        extents_.push_back(extent);
    }
}

// Along x: each extent meets the other list's extents begun before it and not yet ended, which
// are dropped once they end before it begins (so do all later ones).
void SweptPairFinder::sweep() {
    std::sort(extents_.begin(), extents_.end(), [](const Extent& p, const Extent& q) { return p.low[0] < q.low[0]; });
    for (const Extent& extent : extents_) {
        std::vector<const Extent*>& others = active_[1 - extent.list];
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
            const Extent& first = extent.list == 0 ? extent : other;
            const Extent& second = extent.list == 0 ? other : extent;
            pairs_.push_back(static_cast<uint64_t>(first.index) << 32 | second.index);
        }
        active_[extent.list].push_back(&extent);
    }
}

void SweptPairFinder::find(const std::vector<CollisionableInterface*>& a, const std::vector<CollisionableInterface*>& b,
                           float dt, const PairCall& pairCall) {
    extents_.clear();
    pairs_.clear();
    active_[0].clear();
    active_[1].clear();
    addExtents(a, 0, dt);
    addExtents(b, 1, dt);
    sweep();
    std::sort(pairs_.begin(), pairs_.end());
    for (uint64_t pair : pairs_)
        pairCall(a[pair >> 32], b[pair & 0xffffffffu]);
}

} // namespace tq
