/*
 * Fills in contacts: their points, their items and the surface values mixed from two materials.
 * For each value, the material with the higher priority supplies the combining function, and its
 * own value goes in first. With only one material, that one's values are used unmixed.
 */
#include "engine/physics/contact.h"

#include "engine/core/assert.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_material.h"

namespace tq {
namespace {

// One value of the pair: the deciding material's function with its own value first.
float combined(const PhysicsMaterial* a, const PhysicsMaterial* b, float PhysicsMaterial::*value,
               uint32_t PhysicsMaterial::*function, int32_t PhysicsMaterial::*priority) {
    if (a && b) {
        // On equal priorities a decides; with 1 for a and 3 for b, b's function runs on b's value,
        // then a's.
        if (a->*priority < b->*priority)
            return PhysicsMaterial::combine(b->*function, b->*value, a->*value);
        return PhysicsMaterial::combine(a->*function, a->*value, b->*value);
    }
    // At least one material must be non-null, since b is read here whenever a is null.
    return a ? a->*value : b->*value;
}

} // namespace

// Copying goes through the assignment operator, so both copy the same things.
Contact::Contact(const Contact& other) { *this = other; }

void Contact::setPoint(uint64_t i, const Vector3& position, float depth) {
    TQ_ASSERT(i < kMaxPoints);
    points[i] = {position.x, position.y, position.z, depth};
    // The count only grows: setting point 3 on an empty contact makes it 4, and rewriting point 1
    // leaves it at 4.
    if (pointCount < i + 1)
        pointCount = i + 1;
}

Contact& appendContact(ContactList& out, CollisionableInterface* itemA, CollisionableInterface* itemB) {
    Contact& contact = out.emplace_back();
    contact.itemA = itemA;
    contact.itemB = itemB;
    return contact;
}

namespace detail {

void combineGivenMaterials(Contact& contact, const PhysicsMaterial* ma, const PhysicsMaterial* mb) {
    contact.restitution = combined(ma, mb, &PhysicsMaterial::restitution, &PhysicsMaterial::restitutionFunction,
                                   &PhysicsMaterial::restitutionPriority);
    // Both frictions share one function and one priority, so the same material decides them;
    // restitution has its own priority and may be decided by the other.
    contact.staticFriction = combined(ma, mb, &PhysicsMaterial::staticFriction, &PhysicsMaterial::frictionFunction,
                                      &PhysicsMaterial::frictionPriority);
    contact.dynamicFriction = combined(ma, mb, &PhysicsMaterial::dynamicFriction,
                                       &PhysicsMaterial::frictionFunction, &PhysicsMaterial::frictionPriority);
}

} // namespace detail

} // namespace tq
