/*
 * Tests a ray against a plane by solving for the ray parameter directly, and against both box
 * kinds through a slab crossing that reportCrossing turns into a contact. The ray must have been
 * updated first, since its world direction is read as stored.
 */
#include "engine/physics/ray_contacts.h"

#include "engine/physics/overlap_tests.h"

#include <cmath>
#include <limits>

namespace tq {
namespace {

constexpr float kTiny = std::numeric_limits<float>::min();

int reportCrossing(const SlabCrossing& crossing, Ray& ray, const ContactReport& report) {
    if (!crossing.reachedWithin(ray.length))
        return 0;
    const float t = crossing.firstSurfacePoint();
    // For a ray starting inside the box the point is the exit, which can lie past the ray's end.
    if (ray.length >= 0 && t > ray.length)
        return 0;
    return report.single(ray.worldDirection, ray.pointAt(t), 0);
}

} // namespace

int contactRayPlane(Ray& a, PlaneCollider& b, ContactList& out, CollisionableInterface* rayItem,
                    CollisionableInterface* planeItem) {
    const Vector3 origin = a.worldTransform().position;
    const float num = -b.signedDistance(origin);
    const float den = dot(b.normal, a.worldDirection);
    float t = 0;
    // An origin off the plane needs a crossing: 4 in front with n . u = -2 gives t = -4 / -2 = 2.
    // An origin on it counts only when the ray runs along the plane.
    if (std::fabs(num) >= kTiny) {
        if (den == 0)
            return 0;
        t = num / den;
        if (t < 0 || (a.length >= 0 && t > a.length))
            return 0;
    } else if (std::fabs(den) >= kTiny) {
        return 0;
    }
    return ContactReport{out, rayItem, planeItem, b, a}.single(a.worldDirection, origin + a.worldDirection * t, 0);
}

int contactBoxRay(Box& a, Ray& b, ContactList& out, CollisionableInterface* itemA, CollisionableInterface* itemB) {
    return reportCrossing(crossBox(b, a), b, ContactReport{out, itemA, itemB, a, b});
}

int contactAlignedBoxRay(AlignedBox& a, Ray& b, ContactList& out, CollisionableInterface* itemA,
                         CollisionableInterface* itemB) {
    return reportCrossing(crossAlignedBox(b, a), b, ContactReport{out, itemA, itemB, a, b});
}

} // namespace tq
