#pragma once

#include "engine/physics/aligned_box.h"
#include "engine/physics/box.h"
#include "engine/physics/contact.h"
#include "engine/physics/plane_collider.h"
#include "engine/physics/ray.h"

// Contacts of a ray with a plane or a box. Each routine appends at most one contact of one point
// of depth 0 whose normal is the ray's world direction, and returns the number appended. The
// ray's length counts in multiples of its direction; a negative length is unbounded.
namespace tq {

// Where the ray reaches the plane ahead of its origin within its length; a ray from a point of
// the plane makes a contact at its origin only when it lies in the plane. Names (rayItem,
// planeItem) and mixes the materials with the plane's first.
int contactRayPlane(Ray& a, PlaneCollider& b, ContactList& out, CollisionableInterface* rayItem,
                    CollisionableInterface* planeItem);
// Box A and ray B: the point is where the ray first meets the box's surface ahead of its
// origin (the exit for a ray starting inside), which must lie within the ray's length. Names
// (itemA, itemB), mixes (A, B).
int contactBoxRay(Box& a, Ray& b, ContactList& out, CollisionableInterface* itemA, CollisionableInterface* itemB);
int contactAlignedBoxRay(AlignedBox& a, Ray& b, ContactList& out, CollisionableInterface* itemA,
                         CollisionableInterface* itemB);

} // namespace tq
