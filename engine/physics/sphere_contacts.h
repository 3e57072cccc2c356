#pragma once

#include "engine/physics/aligned_box.h"
#include "engine/physics/box.h"
#include "engine/physics/contact.h"
#include "engine/physics/plane_collider.h"
#include "engine/physics/ray.h"
#include "engine/physics/sphere.h"

#include <algorithm>

// Contacts of a sphere A with another shape B. Each routine appends at most one contact of one
// point naming itemA then itemB, combines the materials of (A, B) last and returns the number of
// contacts appended. Shapes are read as their last update() left them.
//
// The sphere-sphere and sphere-box rejects are inline, as the overlap tests are: most pairs a
// group walk hands over are apart, and those cost the plain reads of the centres and radii only.
namespace tq {

namespace detail {

// The parts of the routines below past their inline rejects; for those routines only.
int contactNearSpheres(Sphere& a, Sphere& b, const Vector3& offset, float squared, ContactList& out,
                       CollisionableInterface* itemA, CollisionableInterface* itemB);
int contactSphereNearBox(Sphere& a, Box& b, ContactList& out, CollisionableInterface* itemA,
                         CollisionableInterface* itemB);
int contactSphereInAlignedBox(Sphere& a, AlignedBox& b, const Vector3& offset, const Vector3& nearest,
                              float squared, ContactList& out, CollisionableInterface* itemA,
                              CollisionableInterface* itemB);

// Whether the sphere reaches the box's bounding sphere, which sits at the box's centre.
inline bool reachesBoundingSphere(Sphere& sphere, Box& box) {
    const Vector3 between = box.worldPosition() - sphere.worldPosition();
    const float reach = sphere.radius + box.innerSphere.radius;
    return reach * reach >= dot(between, between);
}

inline Vector3 clampToBox(const Vector3& q, const Vector3& h) {
    return {std::clamp(q.x, -h.x, h.x), std::clamp(q.y, -h.y, h.y), std::clamp(q.z, -h.z, h.z)};
}

} // namespace detail

// Spheres that only touch make no contact. Normal from B's centre towards A's, (0, 1, 0) for
// coincident centres (depth then rA + rB - 1); the point lies halfway along the centres' offset
// back from A's centre.
inline int contactSpheres(Sphere& a, Sphere& b, ContactList& out, CollisionableInterface* itemA,
                          CollisionableInterface* itemB) {
    const Vector3 offset = a.worldPosition() - b.worldPosition();
    const float reach = a.radius + b.radius;
    const float squared = dot(offset, offset);
    if (squared >= reach * reach)
        return 0;
    return detail::contactNearSpheres(a, b, offset, squared, out, itemA, itemB);
}
// Normal n, or -n for a centre behind a two-sided plane; the point is the centre's foot on the
// plane. A sphere that only touches (|s| = r, or s = r for a half-space) makes no contact; a
// centre inside a half-space's solid does, deeper than the radius.
int contactSpherePlane(Sphere& a, PlaneCollider& b, ContactList& out, CollisionableInterface* itemA,
                       CollisionableInterface* itemB);
// Normal from the box's nearest point towards the sphere's centre ((0, 1, 0) for a centre
// inside the box); the point is the box's nearest point.
inline int contactSphereBox(Sphere& a, Box& b, ContactList& out, CollisionableInterface* itemA,
                            CollisionableInterface* itemB) {
    if (!detail::reachesBoundingSphere(a, b))
        return 0;
    return detail::contactSphereNearBox(a, b, out, itemA, itemB);
}
// Normal from the sphere's centre towards the box's nearest point: the opposite of
// contactSphereBox ((0, 1, 0) for a centre inside the box, depth then r); the point is the box's
// nearest point.
inline int contactSphereAlignedBox(Sphere& a, AlignedBox& b, ContactList& out, CollisionableInterface* itemA,
                                   CollisionableInterface* itemB) {
    if (!detail::reachesBoundingSphere(a, b))
        return 0;
    // Measured from the box's centre, along the world axes.
    const Vector3 q = a.worldPosition() - b.worldPosition();
    const Vector3 k = detail::clampToBox(q, b.halfLengths);
    const float e = dot(k - q, k - q);
    if (e > a.radius * a.radius)
        return 0;
    return detail::contactSphereInAlignedBox(a, b, q, k, e, out, itemA, itemB);
}
// Normal along the ray; the point is where the ray first meets the sphere ahead of its origin
// (the exit for a ray starting inside), which must lie within the ray's length; depth 0.
int contactSphereRay(Sphere& a, Ray& b, ContactList& out, CollisionableInterface* itemA, CollisionableInterface* itemB);

} // namespace tq
