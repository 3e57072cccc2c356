#include "engine/physics/contact.h"

#include "engine/core/assert.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_material.h"

namespace tq {
namespace {

constexpr float kNoMaterialValue = 0.5f;

// One value of the pair: the deciding material's function with its own value first.
float combined(const PhysicsMaterial* a, const PhysicsMaterial* b, float PhysicsMaterial::*value,
               uint32_t PhysicsMaterial::*function, int32_t PhysicsMaterial::*priority) {
    if (a && b) {
        if (a->*priority < b->*priority)
            return PhysicsMaterial::combine(b->*function, b->*value, a->*value);
        return PhysicsMaterial::combine(a->*function, a->*value, b->*value);
    }
    if (a)
        return a->*value;
    if (b)
        return b->*value;
    return kNoMaterialValue;
}

} // namespace

Contact::Contact(CollisionableInterface* itemA, CollisionableInterface* itemB, const Vector3& normal,
                 const Vector3& point, float depth)
    : itemA(itemA), itemB(itemB), pointCount(1), normal(normal) {
    points[0] = {point.x, point.y, point.z, depth};
    // Point by point: a whole-array clear becomes a string store, slow to start for a few lines.
    for (uint64_t i = 1; i < kMaxPoints; ++i)
        points[i] = {};
}

Contact::Contact(const Contact& other) { *this = other; }

Contact& Contact::operator=(const Contact& other) {
    itemA = other.itemA;
    itemB = other.itemB;
    pointCount = other.pointCount;
    for (uint64_t i = 0; i < pointCount; ++i)
        points[i] = other.points[i];
    normal = other.normal;
    restitution = other.restitution;
    staticFriction = other.staticFriction;
    dynamicFriction = other.dynamicFriction;
    firstTime = other.firstTime;
    lastTime = other.lastTime;
    flag = other.flag;
    return *this;
}

void Contact::setPoint(uint64_t i, const Vector3& position, float depth) {
    TQ_ASSERT(i < kMaxPoints);
    points[i] = {position.x, position.y, position.z, depth};
    if (pointCount < i + 1)
        pointCount = i + 1;
}

Contact& appendContact(ContactList& out, CollisionableInterface* itemA, CollisionableInterface* itemB) {
    Contact& contact = out.emplace_back();
    contact.itemA = itemA;
    contact.itemB = itemB;
    return contact;
}

int ContactReport::single(const Vector3& normal, const Vector3& point, float depth) const {
    Contact& contact = out.emplace_back(itemA, itemB, normal, point, depth);
    combineMaterials(contact, materialA, materialB);
    return 1;
}

void combineMaterials(Contact& contact, Collider& a, Collider& b) {
    const PhysicsMaterial* ma = a.material();
    const PhysicsMaterial* mb = b.material();
    contact.restitution = combined(ma, mb, &PhysicsMaterial::restitution, &PhysicsMaterial::restitutionFunction,
                                   &PhysicsMaterial::restitutionPriority);
    contact.staticFriction = combined(ma, mb, &PhysicsMaterial::staticFriction, &PhysicsMaterial::frictionFunction,
                                      &PhysicsMaterial::frictionPriority);
    contact.dynamicFriction = combined(ma, mb, &PhysicsMaterial::dynamicFriction,
                                       &PhysicsMaterial::frictionFunction, &PhysicsMaterial::frictionPriority);
}

} // namespace tq
