#pragma once

#include "engine/physics/aligned_box.h"
#include "engine/physics/box.h"
#include "engine/physics/contact.h"
#include "engine/physics/plane_collider.h"
#include "engine/physics/ray.h"
#include "engine/physics/sphere.h"

// Contacts of a sphere A with another shape B. Each routine appends at most one contact of one
// point naming itemA then itemB, combines the materials of (A, B) last and returns the number of
// contacts appended. Shapes are read as their last update() left them.
namespace tq {

// Spheres that only touch make no contact. Normal from B's centre towards A's, (0, 1, 0) for
// coincident centres (depth then rA + rB - 1); the point lies halfway along the centres' offset
// back from A's centre.
int contactSpheres(Sphere& a, Sphere& b, ContactList& out, CollisionableInterface* itemA,
                   CollisionableInterface* itemB);
// Normal n, or -n for a centre behind a two-sided plane; the point is the centre's foot on the
// plane. A sphere that only touches (|s| = r, or s = r for a half-space) makes no contact; a
// centre inside a half-space's solid does, deeper than the radius.
int contactSpherePlane(Sphere& a, PlaneCollider& b, ContactList& out, CollisionableInterface* itemA,
                       CollisionableInterface* itemB);
// Normal from the box's nearest point towards the sphere's centre ((0, 1, 0) for a centre
// inside the box); the point is the box's nearest point.
int contactSphereBox(Sphere& a, Box& b, ContactList& out, CollisionableInterface* itemA, CollisionableInterface* itemB);
// Normal from the sphere's centre towards the box's nearest point: the opposite of
// contactSphereBox ((0, 1, 0) for a centre inside the box, depth then r); the point is the box's
// nearest point.
int contactSphereAlignedBox(Sphere& a, AlignedBox& b, ContactList& out, CollisionableInterface* itemA,
                            CollisionableInterface* itemB);
// Normal along the ray; the point is where the ray first meets the sphere ahead of its origin
// (the exit for a ray starting inside), which must lie within the ray's length; depth 0.
int contactSphereRay(Sphere& a, Ray& b, ContactList& out, CollisionableInterface* itemA, CollisionableInterface* itemB);

} // namespace tq
