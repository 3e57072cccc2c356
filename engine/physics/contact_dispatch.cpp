/*
 * Sends a pair of colliders to the contact routine for their two kinds. For present placements the
 * choice is a table: kContactRoutes is written by kind, slotTable() rearranges it by slot at
 * compile time, and generateContacts() reads the result through kContactSlots. Swept pairs and the
 * members of compounds are chosen by branches on kindCode() instead. Whichever way round a pair
 * arrives, colliders and items are exchanged together, so an item stays with its own shape.
 * Contacts are appended to the caller's list, and the counts are added up on the way back.
 */
#include "engine/physics/contact_dispatch.h"

#include "engine/physics/box_contacts.h"
#include "engine/physics/collisionable_interface.h"
#include "engine/physics/infinite_collider.h"
#include "engine/physics/infinite_contacts.h"
#include "engine/physics/overlap_tests.h"
#include "engine/physics/ray_contacts.h"
#include "engine/physics/sphere_contacts.h"
#include "engine/physics/swept_contacts.h"

namespace tq {
namespace {

using Item = CollisionableInterface*;
using detail::PairRoutine;

// The cast is unchecked, so the kind code must have been compared first. An aligned box may also
// be taken as a Box, which is how it reaches the routines for oriented boxes.
template <class T>
T& as(Collider& collider) {
    return static_cast<T&>(collider);
}

// A pair routine for the table: the routine's shapes from the two colliders, in the order given
// (straight) or the other way round with the items likewise (swapped).
template <class A, class B, int (*Routine)(A&, B&, ContactList&, Item, Item)>
int straight(Collider& a, Collider& b, ContactList& out, Item ia, Item ib) {
    return Routine(as<A>(a), as<B>(b), out, ia, ib);
}

// A and B are the routine's parameter types, not the types of a and b. For a box a and a sphere b,
// swapped<Sphere, Box, contactSphereBox> calls contactSphereBox(b, a, out, ib, ia).
template <class A, class B, int (*Routine)(A&, B&, ContactList&, Item, Item)>
int swapped(Collider& a, Collider& b, ContactList& out, Item ia, Item ib) {
    return Routine(as<A>(b), as<B>(a), out, ib, ia);
}

// The kinds with contact routines, in the table's order.
enum Routed { kNone, kS, kB, kAB, kP, kR, kC, kRoutedKinds };

// The routed kinds' codes in the table's order, from kS on.
constexpr uint32_t kRoutedCodes[kRoutedKinds - 1] = {kSphereKind, kBoxKind,  kAlignedBoxKind,
                                                     kPlaneKind,  kRayKind, kConstructKind};

// Rows: the first collider's kind; columns: the second's. Null: no routine.
constexpr PairRoutine kContactRoutes[kRoutedKinds][kRoutedKinds] = {
    {},
    {nullptr, straight<Sphere, Sphere, contactSpheres>, straight<Sphere, Box, contactSphereBox>,
     straight<Sphere, AlignedBox, contactSphereAlignedBox>, straight<Sphere, PlaneCollider, contactSpherePlane>,
     straight<Sphere, Ray, contactSphereRay>, swapped<Construct, Sphere, contactCompound>},
    {nullptr, swapped<Sphere, Box, contactSphereBox>, straight<Box, Box, contactBoxes>, straight<Box, Box, contactBoxes>,
     straight<Box, PlaneCollider, contactBoxPlane>, straight<Box, Ray, contactBoxRay>,
     swapped<Construct, Box, contactCompound>},
    {nullptr, swapped<Sphere, AlignedBox, contactSphereAlignedBox>, swapped<Box, Box, contactBoxes>,
     straight<AlignedBox, AlignedBox, contactAlignedBoxes>, straight<Box, PlaneCollider, contactBoxPlane>,
     straight<AlignedBox, Ray, contactAlignedBoxRay>, swapped<Construct, AlignedBox, contactCompound>},
    {nullptr, swapped<Sphere, PlaneCollider, contactSpherePlane>, swapped<Box, PlaneCollider, contactBoxPlane>,
     swapped<Box, PlaneCollider, contactBoxPlane>, nullptr, swapped<Ray, PlaneCollider, contactRayPlane>,
     swapped<Construct, PlaneCollider, contactCompound>},
    {nullptr, swapped<Sphere, Ray, contactSphereRay>, swapped<Box, Ray, contactBoxRay>,
     swapped<AlignedBox, Ray, contactAlignedBoxRay>, straight<Ray, PlaneCollider, contactRayPlane>, nullptr,
     swapped<Construct, Ray, contactCompound>},
    {nullptr, straight<Construct, Sphere, contactCompound>, straight<Construct, Box, contactCompound>,
     straight<Construct, AlignedBox, contactCompound>, straight<Construct, PlaneCollider, contactCompound>,
     straight<Construct, Ray, contactCompound>, straight<Construct, Construct, contactCompound>},
};

// The table above by the slots of the two kinds, with the routed kind of each slot.
constexpr detail::ContactSlotTable slotTable() {
    // Value-initialised, so a slot that no routed kind takes keeps null routes and kind 0, which
    // generateContacts() turns into no contact.
    detail::ContactSlotTable table{};
    for (int i = kS; i < kRoutedKinds; ++i) {
        // i counts from kS while kRoutedCodes starts at 0: row kB (2) reads entry 1, kBoxKind. The
        // enum, the codes and the table's rows and columns must therefore change order together.
        const uint32_t slot = detail::kindSlot(kRoutedCodes[i - kS]);
        table.kinds[slot] = kRoutedCodes[i - kS];
        for (int j = kS; j < kRoutedKinds; ++j)
            table.routes[slot][detail::kindSlot(kRoutedCodes[j - kS])] = kContactRoutes[i][j];
    }
    return table;
}

// If two routed codes fell into one slot, the later one would overwrite the earlier one's entry in
// kinds, and reading the earlier one back would give a different code. The earlier kind's pairs
// would then make no contacts at all, so the build stops here instead.
static_assert(
    [] {
        const detail::ContactSlotTable table = slotTable();
        for (uint32_t code : kRoutedCodes)
            if (table.kinds[detail::kindSlot(code)] != code)
                return false;
        return true;
    }(),
    "two routed kinds share a slot");

} // namespace

// The header's extern declaration gives this constant external linkage, which constexpr alone
// would not. Being computed at compile time, it is ready before any start-up code runs.
constexpr detail::ContactSlotTable detail::kContactSlots = slotTable();

namespace {

// Every member of the compound through the routine for its kind; compound members recurse.
template <class Member>
int eachMember(Construct& c, Member member) {
    // A compound without members gives 0. Since a box on a plane counts its points, a box member
    // with four points and a sphere member with one contact give 5.
    int made = 0;
    for (const auto& m : c.members())
        made += member(*m);
    return made;
}

// Here a is the sphere whichever side of the pair it came from, and ia is its item. Kinds without
// a case, boxes and compounds among them, give 0 and leave the list as it was.
int sweptSphereAgainst(Sphere& a, Collider& b, float dt, ContactList& out, Item ia, Item ib) {
    switch (b.kindCode()) {
    case kSphereKind:
        return sweepSpheres(a, as<Sphere>(b), dt, out, ia, ib);
    case kPlaneKind:
        return sweepSpherePlane(a, as<PlaneCollider>(b), dt, out, ia, ib);
    case kRayKind:
        return sweepSphereRay(a, as<Ray>(b), dt, out, ia, ib);
    default:
        return 0;
    }
}

} // namespace

int generateSweptContacts(Collider& a, Collider& b, float dt, ContactList& out, CollisionableInterface* itemA,
                          CollisionableInterface* itemB) {
    const uint32_t kindA = a.kindCode();
    const uint32_t kindB = b.kindCode();
    // A sphere in front settles the pair here, whatever b is, so the tests below can take a to be
    // something else.
    if (kindA == kSphereKind)
        return sweptSphereAgainst(as<Sphere>(a), b, dt, out, itemA, itemB);
    // The reversed sphere pair. Only planes and rays need it, since two spheres have been handled
    // above.
    if (kindB == kSphereKind && (kindA == kPlaneKind || kindA == kRayKind))
        return sweptSphereAgainst(as<Sphere>(b), a, dt, out, itemB, itemA);
    // contactRayPlane takes no dt: even in a swept step the ray is tested against the plane where
    // it stands.
    if (kindA == kRayKind && kindB == kPlaneKind)
        return contactRayPlane(as<Ray>(a), as<PlaneCollider>(b), out, itemA, itemB);
    if (kindA == kPlaneKind && kindB == kRayKind)
        return contactRayPlane(as<Ray>(b), as<PlaneCollider>(a), out, itemB, itemA);
    // Both boxes must be aligned; an oriented box on either side falls through to 0.
    if (kindA == kAlignedBoxKind && kindB == kAlignedBoxKind)
        return sweepAlignedBoxes(as<AlignedBox>(a), as<AlignedBox>(b), dt, out, itemA, itemB);
    return 0;
}

// Two different items must both be valid pointers, since collider() is called on each before
// anything else is checked.
int generateItemContacts(CollisionableInterface* a, CollisionableInterface* b, ContactList& out) {
    if (a == b)
        return 0;
    Collider* ca = a->collider();
    Collider* cb = b->collider();
    return ca && cb ? generateContacts(*ca, *cb, out, a, b) : 0;
}

// The same guards as in generateItemContacts(), with dt handed on unchanged.
int generateItemSweptContacts(CollisionableInterface* a, CollisionableInterface* b, float dt, ContactList& out) {
    if (a == b)
        return 0;
    Collider* ca = a->collider();
    Collider* cb = b->collider();
    return ca && cb ? generateSweptContacts(*ca, *cb, dt, out, a, b) : 0;
}

// The item order changes from case to case because it follows the parameter order of each routine:
// for a box member the sphere x comes first, for a sphere member the compound does. A reader of
// the contacts must look at itemA and itemB rather than assume that the compound is first.
int contactCompound(Construct& c, Sphere& x, ContactList& out, CollisionableInterface* itemC,
                    CollisionableInterface* itemX) {
    return eachMember(c, [&](Collider& m) {
        switch (m.kindCode()) {
        case kBoxKind:
            return contactSphereBox(x, as<Box>(m), out, itemX, itemC);
        case kAlignedBoxKind:
            return contactSphereAlignedBox(x, as<AlignedBox>(m), out, itemX, itemC);
        case kPlaneKind:
            return contactSpherePlane(x, as<PlaneCollider>(m), out, itemX, itemC);
        case kRayKind:
            return contactSphereRay(x, as<Ray>(m), out, itemX, itemC);
        case kSphereKind:
            return contactSpheres(as<Sphere>(m), x, out, itemC, itemX);
        case kConstructKind:
            // A nested compound is walked with the outer compound's item, so contacts of its
            // members name itemC too.
            return contactCompound(as<Construct>(m), x, out, itemC, itemX);
        default:
            return 0;
        }
    });
}

int contactCompound(Construct& c, Box& x, ContactList& out, CollisionableInterface* itemC,
                    CollisionableInterface* itemX) {
    return eachMember(c, [&](Collider& m) {
        switch (m.kindCode()) {
        case kInfiniteKind:
            // The table has no entry for infinite colliders; their contacts arise only in member
            // switches such as this one.
            return contactInfiniteBox(as<InfiniteCollider>(m), x, out, itemC, itemX);
        case kBoxKind:
            return contactBoxes(as<Box>(m), x, out, itemC, itemX);
        case kAlignedBoxKind:
            // The oriented box x goes first, as in the table's entry for this pair, and the
            // aligned member goes in as a Box.
            return contactBoxes(x, as<Box>(m), out, itemX, itemC);
        case kPlaneKind:
            return contactBoxPlane(x, as<PlaneCollider>(m), out, itemX, itemC);
        case kRayKind:
            return contactBoxRay(x, as<Ray>(m), out, itemX, itemC);
        case kSphereKind:
            return contactSphereBox(as<Sphere>(m), x, out, itemC, itemX);
        case kConstructKind:
            return contactCompound(as<Construct>(m), x, out, itemC, itemX);
        default:
            return 0;
        }
    });
}

int contactCompound(Construct& c, AlignedBox& x, ContactList& out, CollisionableInterface* itemC,
                    CollisionableInterface* itemX) {
    return eachMember(c, [&](Collider& m) {
        switch (m.kindCode()) {
        case kInfiniteKind:
            return contactInfiniteAlignedBox(as<InfiniteCollider>(m), x, out, itemC, itemX);
        case kBoxKind:
            return contactBoxes(as<Box>(m), x, out, itemC, itemX);
        case kAlignedBoxKind:
            // Two aligned boxes have a routine of their own, while an oriented member goes through
            // contactBoxes with x as a Box.
            return contactAlignedBoxes(as<AlignedBox>(m), x, out, itemC, itemX);
        case kPlaneKind:
            return contactBoxPlane(x, as<PlaneCollider>(m), out, itemX, itemC);
        case kRayKind:
            return contactAlignedBoxRay(x, as<Ray>(m), out, itemX, itemC);
        case kSphereKind:
            return contactSphereAlignedBox(as<Sphere>(m), x, out, itemC, itemX);
        case kConstructKind:
            return contactCompound(as<Construct>(m), x, out, itemC, itemX);
        default:
            return 0;
        }
    });
}

int contactCompound(Construct& c, Ray& x, ContactList& out, CollisionableInterface* itemC,
                    CollisionableInterface* itemX) {
    return eachMember(c, [&](Collider& m) {
        switch (m.kindCode()) {
        case kInfiniteKind:
            return contactInfiniteRay(as<InfiniteCollider>(m), x, out, itemC, itemX);
        case kBoxKind:
            return contactBoxRay(as<Box>(m), x, out, itemC, itemX);
        case kAlignedBoxKind:
            return contactAlignedBoxRay(as<AlignedBox>(m), x, out, itemC, itemX);
        case kPlaneKind:
            // contactRayPlane wants the ray first, so this is the one case here that puts the
            // ray's item in front.
            return contactRayPlane(x, as<PlaneCollider>(m), out, itemX, itemC);
        case kSphereKind:
            return contactSphereRay(as<Sphere>(m), x, out, itemC, itemX);
        case kConstructKind:
            return contactCompound(as<Construct>(m), x, out, itemC, itemX);
        // A ray member ends here and adds 0, just as the table has no entry for two rays.
        default:
            return 0;
        }
    });
}

int contactCompound(Construct& c, PlaneCollider& x, ContactList& out, CollisionableInterface* itemC,
                    CollisionableInterface* itemX) {
    // 0 means that the sphere lies across the plane. A nested compound repeats the test with its
    // own sphere, so a nested group clear of the plane is skipped whole. The bounding sphere must
    // enclose the members as they are now placed, or touching ones are missed.
    if (classifySpherePlane(c.boundingSphere(), x) != 0)
        return 0;
    return eachMember(c, [&](Collider& m) {
        switch (m.kindCode()) {
        case kBoxKind:
            return contactBoxPlane(as<Box>(m), x, out, itemC, itemX);
        case kSphereKind:
            return contactSpherePlane(as<Sphere>(m), x, out, itemC, itemX);
        case kConstructKind:
            return contactCompound(as<Construct>(m), x, out, itemC, itemX);
        default:
            return 0;
        }
    });
}

// Walks c first and x second: a single shape of c goes to the overload that walks x, with x in the
// compound's place and the items exchanged to match. Two boxes in c and three spheres in x make
// six calls of contactSphereBox, each naming x's item first.
int contactCompound(Construct& c, Construct& x, ContactList& out, CollisionableInterface* itemC,
                    CollisionableInterface* itemX) {
    if (!overlapSpheres(c.boundingSphere(), x.boundingSphere()))
        return 0;
    return eachMember(c, [&](Collider& m) {
        switch (m.kindCode()) {
        case kBoxKind:
            return contactCompound(x, as<Box>(m), out, itemX, itemC);
        case kPlaneKind:
            // This overload tests x's bounding sphere against the plane before it walks x.
            return contactCompound(x, as<PlaneCollider>(m), out, itemX, itemC);
        case kSphereKind:
            return contactCompound(x, as<Sphere>(m), out, itemX, itemC);
        case kConstructKind:
            // Here c goes down one level while x stays whole, and the overlap test is repeated
            // with the nested compound's sphere. The recursion ends as long as no compound
            // contains itself.
            return contactCompound(as<Construct>(m), x, out, itemC, itemX);
        default:
            return 0;
        }
    });
}

} // namespace tq
