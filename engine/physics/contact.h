#pragma once

#include "engine/core/vector.h"
#include "engine/physics/collider.h"

#include <cstdint>
#include <vector>

namespace tq {

class CollisionableInterface;

// A touching pair as the narrow phase reports it: the two items (not owned), up to eight points
// each with its penetration depth, a normal whose direction each producing routine states, the
// materials' combined values and, for swept contacts, the fractions of the step at which the
// touch begins and ends (1.0 for every other routine). The flag is the reader's own.
// Aligned to cache lines: a contact of one point (its items and first point, then its count,
// normal, materials and fractions) then lies on two lines rather than three or four.
struct alignas(64) Contact {
    static constexpr uint64_t kMaxPoints = 8;

    CollisionableInterface* itemA = nullptr;
    CollisionableInterface* itemB = nullptr;
    // x, y, z and the depth; only the first pointCount are meaningful.
    Vector4 points[kMaxPoints]{};
    uint64_t pointCount = 0;
    Vector3 normal{};
    float restitution = 0;
    float staticFriction = 0;
    float dynamicFriction = 0;
    float firstTime = 1.0f;
    float lastTime = 1.0f;
    bool flag = false;

    Contact() = default;
    // A contact of one point, every further point zero; the materials are still to combine.
    Contact(CollisionableInterface* itemA, CollisionableInterface* itemB, const Vector3& normal,
            const Vector3& point, float depth)
        : Contact(itemA, itemB, normal, {point.x, point.y, point.z, depth}, {}) {}
    // Copies the points in use; the copy's further points are zero.
    Contact(const Contact& other);
    // Copies the points in use; the target's further points keep their values. Inline: the
    // sorts of contacts copy each of them.
    Contact& operator=(const Contact& other) {
        itemA = other.itemA;
        itemB = other.itemB;
        pointCount = other.pointCount;
        // Most contacts hold one point: a copy of it without the call a counted copy becomes.
        if (pointCount == 1)
            points[0] = other.points[0];
        else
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

    // Stores point i (below kMaxPoints) and raises the count to i + 1 when it was lower.
    void setPoint(uint64_t i, const Vector3& position, float depth);
    Vector3 point(uint64_t i) const { return {points[i].x, points[i].y, points[i].z}; }
    float depth(uint64_t i) const { return points[i].w; }

private:
    // The further points are copies of none, spelt out one by one: a cleared array would be
    // cleared with a string store, slow to start for a contact appended among few.
    Contact(CollisionableInterface* itemA, CollisionableInterface* itemB, const Vector3& normal, const Vector4& first,
            const Vector4& none)
        : itemA(itemA),
          itemB(itemB),
          points{first, none, none, none, none, none, none, none},
          pointCount(1),
          normal(normal) {
        static_assert(kMaxPoints == 8, "one initialiser a point");
    }
};

// One rule's contacts. Routines append to it; a list cleared with its capacity kept takes the
// next frame's contacts without allocating.
using ContactList = std::vector<Contact>;

// Appends a default contact naming the two items, for a routine to fill in place.
Contact& appendContact(ContactList& out, CollisionableInterface* itemA, CollisionableInterface* itemB);

// Where a routine reports its contact: the list, the two items in the order the contact names
// them and the two colliders in the order their materials mix.
struct ContactReport {
    ContactList& out;
    CollisionableInterface* itemA;
    CollisionableInterface* itemB;
    Collider& materialA;
    Collider& materialB;

    // Appends a contact of one point and mixes the materials; returns 1, the contacts made.
    int single(const Vector3& normal, const Vector3& point, float depth) const;
};

namespace detail {
inline constexpr float kNoMaterialValue = 0.5f;
// combineMaterials for a pair of which at least one collider has a material.
void combineGivenMaterials(Contact& contact, const PhysicsMaterial* a, const PhysicsMaterial* b);
} // namespace detail

// Restitution and both frictions of the contact from the physics materials of its two
// colliders, each value by its own priority and function: the material of higher priority
// decides (a's on a tie) with its own value first; a single material gives its values as they
// are; without materials every value is 0.5. Every routine calls this last, with the colliders or
// with their materials as read before.
inline void combineMaterials(Contact& contact, const PhysicsMaterial* ma, const PhysicsMaterial* mb) {
    if (ma || mb) {
        detail::combineGivenMaterials(contact, ma, mb);
        return;
    }
    contact.restitution = detail::kNoMaterialValue;
    contact.staticFriction = detail::kNoMaterialValue;
    contact.dynamicFriction = detail::kNoMaterialValue;
}

inline void combineMaterials(Contact& contact, Collider& a, Collider& b) {
    combineMaterials(contact, a.storedMaterial(), b.storedMaterial());
}

inline int ContactReport::single(const Vector3& normal, const Vector3& point, float depth) const {
    combineMaterials(out.emplace_back(itemA, itemB, normal, point, depth), materialA, materialB);
    return 1;
}

} // namespace tq
