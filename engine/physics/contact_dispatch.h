#pragma once

#include "engine/physics/aligned_box.h"
#include "engine/physics/box.h"
#include "engine/physics/construct.h"
#include "engine/physics/contact.h"
#include "engine/physics/plane_collider.h"
#include "engine/physics/ray.h"
#include "engine/physics/sphere.h"

// The narrow phase's two dispatchers: any pair of colliders goes to the routine for their kinds,
// chosen by kind code, in either order. A routine names the items in the order of its own shapes,
// so a pair handed over the other way round (a box and then a sphere, say) makes the contact the
// routine makes, naming the sphere's item first; compounds go member by member, each member's
// item being the compound's. Kinds without a routine (frustums, mesh colliders, an infinite
// collider outside a compound, two planes, two rays) make nothing. Each returns the number of
// contacts appended, or of points for a box on a plane, summed over a compound's members.
namespace tq {

class CollisionableInterface;

namespace detail {

using PairRoutine = int (*)(Collider&, Collider&, ContactList&, CollisionableInterface*, CollisionableInterface*);

// The low three bits of a kind code's second character tell the routed kinds apart: a slot
// costs a mask, so a mispredicted jump to the routine waits little after the kinds arrive.
inline constexpr int kKindSlots = 8;
constexpr uint32_t kindSlot(uint32_t kind) { return (kind >> 8) & (kKindSlots - 1); }

// The contact family's routines by the slots of the two kinds (null: none), and the routed kind
// of each slot (0: none).
struct ContactSlotTable {
    PairRoutine routes[kKindSlots][kKindSlots];
    uint32_t kinds[kKindSlots];
};
extern const ContactSlotTable kContactSlots;

} // namespace detail

// The contact family: contacts from the colliders' present placement. Inline: the group walks
// call it for every pair.
inline int generateContacts(Collider& a, Collider& b, ContactList& out, CollisionableInterface* itemA,
                            CollisionableInterface* itemB) {
    const uint32_t kindA = a.kindCode();
    const uint32_t kindB = b.kindCode();
    const uint32_t slotA = detail::kindSlot(kindA);
    const uint32_t slotB = detail::kindSlot(kindB);
    const detail::PairRoutine routine = detail::kContactSlots.routes[slotA][slotB];
    // A kind without routines may share a routed kind's slot.
    if (!routine || detail::kContactSlots.kinds[slotA] != kindA || detail::kContactSlots.kinds[slotB] != kindB)
        return 0;
    return routine(a, b, out, itemA, itemB);
}

// The swept family, for particle groups: contacts from the items' motion during the step dt.
// Only sphere-sphere, sphere-plane, sphere-ray, ray-plane and aligned box pairs have routines.
int generateSweptContacts(Collider& a, Collider& b, float dt, ContactList& out, CollisionableInterface* itemA,
                          CollisionableInterface* itemB);

// The items' colliders through the dispatchers; nothing for an item paired with itself or an item
// without a collider.
int generateItemContacts(CollisionableInterface* a, CollisionableInterface* b, ContactList& out);
int generateItemSweptContacts(CollisionableInterface* a, CollisionableInterface* b, float dt, ContactList& out);

// A compound against a shape, member by member in order, with no bounds test of its own (the
// group walks have made theirs). Infinite members touch boxes and rays only.
int contactCompound(Construct& c, Sphere& x, ContactList& out, CollisionableInterface* itemC,
                    CollisionableInterface* itemX);
int contactCompound(Construct& c, Box& x, ContactList& out, CollisionableInterface* itemC,
                    CollisionableInterface* itemX);
int contactCompound(Construct& c, AlignedBox& x, ContactList& out, CollisionableInterface* itemC,
                    CollisionableInterface* itemX);
int contactCompound(Construct& c, Ray& x, ContactList& out, CollisionableInterface* itemC,
                    CollisionableInterface* itemX);
// Nothing unless the compound's bounding sphere lies across the plane (not wholly in front of a
// half-space, not wholly on one side of a two-sided plane); then its oriented-box and sphere
// members against the plane.
int contactCompound(Construct& c, PlaneCollider& x, ContactList& out, CollisionableInterface* itemC,
                    CollisionableInterface* itemX);
// Nothing unless the bounding spheres overlap; then each oriented-box, plane and sphere member of
// c against the compound x (x's item first), and compound members recursively.
int contactCompound(Construct& c, Construct& x, ContactList& out, CollisionableInterface* itemC,
                    CollisionableInterface* itemX);

} // namespace tq
