#pragma once

#include "engine/physics/aligned_box.h"
#include "engine/physics/contact.h"
#include "engine/physics/plane_collider.h"
#include "engine/physics/ray.h"
#include "engine/physics/sphere.h"

#include <algorithm>
#include <bit>
#include <cstdint>

// Contacts of shapes moving during the coming step: each item moves by its physics actor's
// linear velocity times dt (an item without an actor stands still). A swept contact records the
// fractions of the step at which the touch begins (firstTime) and ends (lastTime); its one point
// lies in the world and its depth is 0. Each routine appends at most one contact naming (itemA,
// itemB), mixes the materials of (A, B) last and returns the number of contacts appended.
namespace tq {

// The relative motion of B against A along each axis where they are apart decides when they
// meet. Normal along B's motion relative to A, (0, 1, 0) when they move alike; the point is the
// midpoint of the centres at the start.
int sweepAlignedBoxes(AlignedBox& a, AlignedBox& b, float dt, ContactList& out, CollisionableInterface* itemA,
                      CollisionableInterface* itemB);
// The moment within the step (strictly between its ends) at which the spheres meet, or part when
// they overlap at the start; spheres without relative motion make no contact. Normal from A's
// centre towards B's at the start ((0, 1, 0) for coincident centres); the point is A's surface
// towards B at that moment. firstTime = lastTime = the moment.
int sweepSpheres(Sphere& a, Sphere& b, float dt, ContactList& out, CollisionableInterface* itemA,
                 CollisionableInterface* itemB);
// When the sphere is within its radius of the plane. Normal n on the side the centre starts on,
// -n behind (a two-sided plane); the point is where the sphere touches the plane's side at the
// hit. A sphere at rest touches only within its radius of the plane; a sphere inside a
// half-space's solid is embedded from the start.
int sweepSpherePlane(Sphere& a, PlaneCollider& b, float dt, ContactList& out, CollisionableInterface* itemA,
                     CollisionableInterface* itemB);
// When the moving sphere reaches the ray: its line within the ray's length, or else one of the
// ray's two ends. Normal along the sphere's motion; the point on the ray. A sphere at rest makes
// no contact.
int sweepSphereRay(Sphere& a, Ray& b, float dt, ContactList& out, CollisionableInterface* itemA,
                   CollisionableInterface* itemB);

// An aligned box's world extent.
struct BoxInterval {
    Vector3 low;
    Vector3 high;
};

// What sweepAlignedBoxes reads of one item: its box's world extent and centre, the item's speed
// (zero without an actor) and the collider's material. Read once, it serves every pair of the
// item while nothing moves.
struct SweptBox {
    BoxInterval extent;
    Vector3 centre;
    Vector3 velocity;
    const PhysicsMaterial* material;
};

SweptBox sweptBoxOf(AlignedBox& box, const Vector3& velocity);

// The swept contact's normal for a relative motion, the last one kept: the items of a list often
// share their speed (the units of a side), so that a sweep meets one motion pair after pair and
// takes its root and quotient once. A motion is the last one only when its bits are the same, so
// the normal is the one computed afresh.
class MotionNormal {
public:
    const Vector3& of(const Vector3& motion) {
        if (!sameBits(motion, motion_))
            remember(motion);
        return normal_;
    }

private:
    static bool sameBits(const Vector3& p, const Vector3& q) {
        return std::bit_cast<uint32_t>(p.x) == std::bit_cast<uint32_t>(q.x) &&
               std::bit_cast<uint32_t>(p.y) == std::bit_cast<uint32_t>(q.y) &&
               std::bit_cast<uint32_t>(p.z) == std::bit_cast<uint32_t>(q.z);
    }
    void remember(const Vector3& motion) {
        // Boxes at rest against each other (units held in a fight) skip the root, whose length
        // of zero would give the same normal.
        const bool still = motion.x == 0 && motion.y == 0 && motion.z == 0;
        const float length = still ? 0.0f : tq::length(motion);
        motion_ = motion;
        normal_ = length > 0 ? motion * (1 / length) : Vector3{0, 1, 0};
    }

    // A zero motion's normal, which the starting state holds.
    Vector3 motion_{};
    Vector3 normal_{0, 1, 0};
};

// sweepAlignedBoxes on what was read of the two items: the same contact. Inline below, for the
// sweeps that call it for every pair they find; those keep the normal of the last motion.
int sweepAlignedBoxes(const SweptBox& a, const SweptBox& b, float dt, ContactList& out, CollisionableInterface* itemA,
                      CollisionableInterface* itemB, MotionNormal& normals);
int sweepAlignedBoxes(const SweptBox& a, const SweptBox& b, float dt, ContactList& out, CollisionableInterface* itemA,
                      CollisionableInterface* itemB);

// The fractions of the step during which the moving box, moving by motion, overlaps the fixed
// one on every axis, within [first, last] as given (0 and 1 for the whole step); false when they
// do not meet within the step.
bool sweptIntervals(const BoxInterval& fixed, const BoxInterval& moving, const Vector3& motion, float& first,
                    float& last);

// The first time at which p0 + t (p1 - p0) has length r: the smaller root when it is not
// negative, else the larger (the exit of a point starting inside); -1 when the segment's line
// never comes that near, or p1 = p0. Not limited to [0, 1].
float sweepPointTime(const Vector3& p0, const Vector3& p1, float r);

namespace detail {

// Entry and exit of the relative motion v on one axis where the boxes are apart; false when
// they never meet on it.
inline bool axisTimes(float aLow, float aHigh, float bLow, float bHigh, float v, float& entry, float& exit) {
    if (v == 0)
        return false;
    if (bLow > aHigh)
        entry = (aHigh - bLow) / v;
    else if (bHigh < aLow)
        entry = (aLow - bHigh) / v;
    if (bHigh > aLow)
        exit = (aLow - bHigh) / v;
    else if (aHigh > bLow)
        exit = (aHigh - bLow) / v;
    return true;
}

inline bool axisInterval(float aLow, float aHigh, float bLow, float bHigh, float v, float& first, float& last) {
    if (!(bHigh < aLow || aHigh < bLow))
        return true;
    float entry = 0;
    float exit = 1;
    if (!axisTimes(aLow, aHigh, bLow, bHigh, v, entry, exit))
        return false;
    first = std::max(first, entry);
    last = std::min(last, exit);
    return true;
}

} // namespace detail

inline bool sweptIntervals(const BoxInterval& fixed, const BoxInterval& moving, const Vector3& motion, float& first,
                           float& last) {
    if (!detail::axisInterval(fixed.low.x, fixed.high.x, moving.low.x, moving.high.x, motion.x, first, last) ||
        !detail::axisInterval(fixed.low.y, fixed.high.y, moving.low.y, moving.high.y, motion.y, first, last) ||
        !detail::axisInterval(fixed.low.z, fixed.high.z, moving.low.z, moving.high.z, motion.z, first, last))
        return false;
    return !(last < first || first > 1 || last < 0);
}

inline int sweepAlignedBoxes(const SweptBox& a, const SweptBox& b, float dt, ContactList& out,
                             CollisionableInterface* itemA, CollisionableInterface* itemB, MotionNormal& normals) {
    const Vector3 v = (b.velocity - a.velocity) * dt;
    float first = 0;
    float last = 1;
    if (!sweptIntervals(a.extent, b.extent, v, first, last))
        return 0;
    const Vector3 midpoint = (a.centre + b.centre) * 0.5f;
    // The contact is made with its normal and its one point rather than made empty and filled.
    Contact& contact = out.emplace_back(itemA, itemB, normals.of(v), midpoint, 0.0f);
    contact.firstTime = first;
    contact.lastTime = last;
    combineMaterials(contact, a.material, b.material);
    return 1;
}

inline int sweepAlignedBoxes(const SweptBox& a, const SweptBox& b, float dt, ContactList& out,
                             CollisionableInterface* itemA, CollisionableInterface* itemB) {
    MotionNormal normals;
    return sweepAlignedBoxes(a, b, dt, out, itemA, itemB, normals);
}

} // namespace tq
