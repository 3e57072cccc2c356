/*
 * Makes an infinite member's single contact from the other shape's placement, without any overlap
 * test.
 */
#include "engine/physics/infinite_contacts.h"

namespace tq {

int contactInfiniteBox(InfiniteCollider& a, Box& b, ContactList& out, CollisionableInterface* itemA,
                       CollisionableInterface* itemB) {
    const Vector3 centre = b.worldTransform().position;
    const Vector3 v = a.worldTransform().position - centre;
    const float distance = length(v);
    // Coinciding positions give no direction and would divide by zero. With the member at (0, 3,
    // 4) and the box at the origin, the distance is 5 and the normal (0, 0.6, 0.8).
    const Vector3 normal = distance > 0 ? v * (1 / distance) : Vector3{0, 1, 0};
    return ContactReport{out, itemA, itemB, a, b}.single(normal, centre, distance);
}

int contactInfiniteAlignedBox(InfiniteCollider& a, AlignedBox& b, ContactList& out, CollisionableInterface* itemA,
                              CollisionableInterface* itemB) {
    // An aligned box passes as a Box here, since only its position and material are used.
    return contactInfiniteBox(a, b, out, itemA, itemB);
}

int contactInfiniteRay(InfiniteCollider& a, Ray& b, ContactList& out, CollisionableInterface* itemA,
                       CollisionableInterface* itemB) {
    return ContactReport{out, itemA, itemB, a, b}.single(b.worldDirection, b.worldTransform().position, 0);
}

} // namespace tq
