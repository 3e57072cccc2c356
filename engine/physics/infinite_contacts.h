#pragma once

#include "engine/physics/aligned_box.h"
#include "engine/physics/box.h"
#include "engine/physics/contact.h"
#include "engine/physics/infinite_collider.h"
#include "engine/physics/ray.h"

// Contacts of a compound's infinite member A, which touches everything: each routine always
// appends one contact of one point naming (itemA, itemB), mixes (A, B) and returns 1.
namespace tq {

// Normal from the box's centre towards the member's position ((0, 1, 0) when they coincide),
// the point at the box's centre, the depth their distance.
int contactInfiniteBox(InfiniteCollider& a, Box& b, ContactList& out, CollisionableInterface* itemA,
                       CollisionableInterface* itemB);
int contactInfiniteAlignedBox(InfiniteCollider& a, AlignedBox& b, ContactList& out, CollisionableInterface* itemA,
                              CollisionableInterface* itemB);
// Normal along the ray, the point at its origin, depth 0.
int contactInfiniteRay(InfiniteCollider& a, Ray& b, ContactList& out, CollisionableInterface* itemA,
                       CollisionableInterface* itemB);

} // namespace tq
