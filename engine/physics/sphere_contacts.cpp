/*
 * Works out the single contact of a sphere with another sphere, a box, a plane or a ray. The
 * functions in detail run after the inline rejects of the header and take over the offsets and
 * squared distances computed there, so they rely on those tests having passed. Positions are world
 * positions, so colliders must be updated first.
 */
#include "engine/physics/sphere_contacts.h"

#include "engine/physics/box_frame.h"

#include <algorithm>
#include <cmath>

namespace tq {
namespace {

constexpr Vector3 kUp{0, 1, 0};

Vector3 centreOf(Collider& collider) { return collider.worldPosition(); }

} // namespace

namespace detail {

int contactNearSpheres(Sphere& a, Sphere& b, const Vector3& offset, float squared, ContactList& out,
                       CollisionableInterface* itemA, CollisionableInterface* itemB) {
    Vector3 v = offset;
    float distance = std::sqrt(squared);
    // Coincident centres give no direction, and dividing by their distance would spoil the normal;
    // up and a distance of 1 stand in. Otherwise, centres 3 apart with radii 2 and 2 give depth 1.
    if (distance == 0) {
        v = kUp;
        distance = 1;
    }
    return ContactReport{out, itemA, itemB, a, b}.single(v * (1 / distance), centreOf(a) - v * 0.5f,
                                                         a.radius + b.radius - distance);
}

int contactSphereNearBox(Sphere& a, Box& b, ContactList& out, CollisionableInterface* itemA,
                         CollisionableInterface* itemB) {
    const BoxFrame frame(b);
    const Vector3 c = centreOf(a);
    const Vector3 q = frame.toBox(c);
    const Vector3 k = clampToBox(q, frame.half);
    const float e = dot(k - q, k - q);
    // The bounding sphere test lets through spheres near a corner or face that still miss the box,
    // so the true nearest point decides.
    if (e > a.radius * a.radius)
        return 0;
    const Vector3 nearest = frame.toWorld(k);
    // A zero distance means the centre is in the box or on its surface; there is nothing to
    // normalise, and the depth is the full radius.
    const Vector3 normal = e == 0 ? kUp : normalize(c - nearest);
    return ContactReport{out, itemA, itemB, a, b}.single(normal, nearest, a.radius - std::sqrt(e));
}

int contactSphereInAlignedBox(Sphere& a, AlignedBox& b, const Vector3& offset, const Vector3& nearest,
                              float squared, ContactList& out, CollisionableInterface* itemA,
                              CollisionableInterface* itemB) {
    const float distance = std::sqrt(squared);
    const Vector3 normal = squared == 0 ? kUp : (nearest - offset) * (1 / distance);
    // The nearest point is relative to the box's centre, which is added back to reach world space.
    return ContactReport{out, itemA, itemB, a, b}.single(normal, centreOf(b) + nearest, a.radius - distance);
}

} // namespace detail

int contactSpherePlane(Sphere& a, PlaneCollider& b, ContactList& out, CollisionableInterface* itemA,
                       CollisionableInterface* itemB) {
    const Vector3 c = centreOf(a);
    const float s = b.signedDistance(c);
    const float r = a.radius;
    if (b.halfSpace ? s >= r : std::fabs(s) >= r)
        return 0;
    const Vector3 point = c - b.normal * s;
    // With radius 1, s = -3 in a half-space gives depth 4 along n, while s = -0.25 behind a
    // two-sided plane gives 0.75 along -n.
    if (b.halfSpace || s >= 0)
        return ContactReport{out, itemA, itemB, a, b}.single(b.normal, point, r - s);
    return ContactReport{out, itemA, itemB, a, b}.single(-b.normal, point, r + s);
}

int contactSphereRay(Sphere& a, Ray& b, ContactList& out, CollisionableInterface* itemA, CollisionableInterface* itemB) {
    const Vector3 o = centreOf(b);
    const Vector3& u = b.worldDirection;
    const Vector3 w = o - centreOf(a);
    const float a2 = 2 * dot(u, u);
    const float half = 2 * dot(u, w);
    // Discriminant of |w + t u| = r, with a2 already twice the square coefficient. A unit ray
    // starting 5 before the centre of a sphere of radius 1 has disc = 100 - 96 = 4, so it enters
    // at t = 4 and leaves at 6.
    const float disc = half * half - 2 * a2 * (dot(w, w) - a.radius * a.radius);
    // A zero direction is turned away here, before the divisions by a2.
    if (disc < 0 || a2 == 0)
        return 0;
    const float root = std::sqrt(disc);
    const float low = (-half - root) / a2;
    const float high = (-half + root) / a2;
    if (high < 0)
        return 0;
    const float t = low >= 0 ? low : high;
    if (b.length >= 0 && b.length < t)
        return 0;
    return ContactReport{out, itemA, itemB, a, b}.single(u, o + u * t, 0);
}

} // namespace tq
