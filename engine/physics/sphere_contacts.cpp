#include "engine/physics/sphere_contacts.h"

#include "engine/physics/box_frame.h"
#include "engine/physics/overlap_tests.h"

#include <algorithm>
#include <cmath>

namespace tq {
namespace {

constexpr Vector3 kUp{0, 1, 0};

Vector3 centreOf(Collider& collider) { return collider.worldTransform().position; }

Vector3 clampToBox(const Vector3& q, const Vector3& h) {
    return {std::clamp(q.x, -h.x, h.x), std::clamp(q.y, -h.y, h.y), std::clamp(q.z, -h.z, h.z)};
}

} // namespace

int contactSpheres(Sphere& a, Sphere& b, ContactList& out, CollisionableInterface* itemA,
                   CollisionableInterface* itemB) {
    const Vector3 ca = centreOf(a);
    Vector3 v = ca - centreOf(b);
    const float reach = a.radius + b.radius;
    const float squared = dot(v, v);
    // Squared first: most pairs a group walk hands over are apart.
    if (squared >= reach * reach)
        return 0;
    float distance = std::sqrt(squared);
    if (distance == 0) {
        v = kUp;
        distance = 1;
    }
    return ContactReport{out, itemA, itemB, a, b}.single(v * (1 / distance), ca - v * 0.5f, reach - distance);
}

int contactSpherePlane(Sphere& a, PlaneCollider& b, ContactList& out, CollisionableInterface* itemA,
                       CollisionableInterface* itemB) {
    const Vector3 c = centreOf(a);
    const float s = b.signedDistance(c);
    const float r = a.radius;
    if (b.halfSpace ? s >= r : std::fabs(s) >= r)
        return 0;
    const Vector3 point = c - b.normal * s;
    if (b.halfSpace || s >= 0)
        return ContactReport{out, itemA, itemB, a, b}.single(b.normal, point, r - s);
    return ContactReport{out, itemA, itemB, a, b}.single(-b.normal, point, r + s);
}

int contactSphereBox(Sphere& a, Box& b, ContactList& out, CollisionableInterface* itemA, CollisionableInterface* itemB) {
    if (!overlapSpheres(a, b.boundingSphere()))
        return 0;
    const BoxFrame frame(b);
    const Vector3 c = centreOf(a);
    const Vector3 q = frame.toBox(c);
    const Vector3 k = clampToBox(q, frame.half);
    const float e = dot(k - q, k - q);
    if (e > a.radius * a.radius)
        return 0;
    const Vector3 nearest = frame.toWorld(k);
    const Vector3 normal = e == 0 ? kUp : normalize(c - nearest);
    return ContactReport{out, itemA, itemB, a, b}.single(normal, nearest, a.radius - std::sqrt(e));
}

int contactSphereAlignedBox(Sphere& a, AlignedBox& b, ContactList& out, CollisionableInterface* itemA,
                            CollisionableInterface* itemB) {
    if (!overlapSpheres(a, b.boundingSphere()))
        return 0;
    const Vector3 centre = centreOf(b);
    const Vector3 q = centreOf(a) - centre;
    const Vector3 k = clampToBox(q, b.halfLengths);
    const float e = dot(k - q, k - q);
    if (e > a.radius * a.radius)
        return 0;
    const float distance = std::sqrt(e);
    const Vector3 normal = e == 0 ? kUp : (k - q) * (1 / distance);
    return ContactReport{out, itemA, itemB, a, b}.single(normal, centre + k, a.radius - distance);
}

int contactSphereRay(Sphere& a, Ray& b, ContactList& out, CollisionableInterface* itemA, CollisionableInterface* itemB) {
    const Vector3 o = centreOf(b);
    const Vector3& u = b.worldDirection;
    const Vector3 w = o - centreOf(a);
    const float a2 = 2 * dot(u, u);
    const float half = 2 * dot(u, w);
    const float disc = half * half - 2 * a2 * (dot(w, w) - a.radius * a.radius);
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
