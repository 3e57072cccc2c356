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

// The contact family: contacts from the colliders' present placement.
int generateContacts(Collider& a, Collider& b, ContactList& out, CollisionableInterface* itemA,
                     CollisionableInterface* itemB);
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
