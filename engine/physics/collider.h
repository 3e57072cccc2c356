#pragma once

#include "engine/core/block_pool.h"
#include "engine/core/hierarchy_transform.h"
#include "engine/core/matrix.h"
#include "engine/core/name_id.h"

#include <cstdint>
#include <memory>

namespace tq {

class AlignedBox;
class Box;
class Frustum;
class PhysicsMaterial;
class PlaneCollider;
class Ray;
class Sphere;

// Kind codes: four characters, lowest byte first. Tests and the narrow phase dispatch on these
// values, never on the class.
inline constexpr uint32_t kSphereKind = makeTag("PSVP");
inline constexpr uint32_t kRayKind = makeTag("YRVP");
inline constexpr uint32_t kBoxKind = makeTag("BOVP");
inline constexpr uint32_t kAlignedBoxKind = makeTag("BAVP");
inline constexpr uint32_t kFrustumKind = makeTag("FPVP");
inline constexpr uint32_t kPlaneKind = makeTag("CPVP");
inline constexpr uint32_t kInfiniteKind = makeTag("CINF");
inline constexpr uint32_t kConstructKind = makeTag("CVVP");
inline constexpr uint32_t kMeshKind = makeTag("SCVP");

// The shape every collision and culling test works on: a hierarchy transform, the shape's data
// in the derived class, an inverse mass and a physics material (not owned).
//
// World data (corners, planes, bounding spheres) is valid only after update(). Shapes are moved
// by moveTo, turnTo, attachAt or setTransform, which raise the transform's version and update;
// whoever writes through transform() instead must do both. Colliders are embedded by value in
// other objects, so they are copy-constructible but not assignable.
class Collider : public PooledObject {
public:
    // Copies the kind code, the transform (with its parent), the inverse mass and the material.
    Collider(const Collider& other) = default;
    Collider& operator=(const Collider&) = delete;

    virtual uint32_t kind() const = 0;
    // The code kind() answers, stored at construction: the narrow phase's dispatchers read it as
    // plain data, without a call whose target changes from pair to pair.
    uint32_t kindCode() const { return kind_; }
    // A copy of the same class; null when the class cannot be copied.
    virtual std::unique_ptr<Collider> clone() const;
    virtual ~Collider() = default;

    // A mass of 0 or less (or not a number) makes the collider static: inverse mass 0, never an
    // infinite one. Returns the inverse mass.
    virtual float setMass(float mass);
    // Infinite for a static collider.
    virtual float mass() const;
    virtual void setInverseMass(float inverseMass);
    virtual float inverseMass() const;
    virtual void setMaterial(PhysicsMaterial* material);
    virtual PhysicsMaterial* material() const;
    // The pointer material() answers (no shape overrides it), read without a call: the contact
    // routines mix materials for every contact they make.
    PhysicsMaterial* storedMaterial() const { return material_; }
    // Identity unless the shape knows better.
    virtual Matrix3x3& inertiaTensor(Matrix3x3& out) const;

    // Re-derives the world data after the transform or the shape's parameters changed.
    virtual void update();
    // The sphere that encloses the shape in world space.
    virtual Sphere& boundingSphere() = 0;

    virtual HierarchyTransform& transform();
    // Refreshed first when the collider has a parent; the local transform when it has none.
    virtual Transform& worldTransform();
    virtual HierarchyTransform& localTransform();
    virtual HierarchyTransform& hierarchyTransform();
    // The world transform as last computed, without a refresh.
    virtual Transform& cachedWorldTransform();
    // The position of worldTransform(), read without a call for a collider without a parent,
    // whose world is its own transform: the overlap tests read centres this way.
    const Vector3& worldPosition() { return transform_.parent() ? worldTransform().position : transform_.position; }
    // Takes position, scale and rotation of t, then updates.
    virtual void setTransform(const Transform& t);
    // Makes parent (or, with null, nothing) the parent of the transform, then updates.
    virtual void attachTo(Transform* parent);

    // Takes the local position, then updates.
    void moveTo(const Vector3& position);
    // Takes the local rotation, then updates.
    void turnTo(const Quaternion& rotation);
    // Takes the local position and the parent (null for none), then updates.
    void attachAt(Transform* parent, const Vector3& position);

    // Any collider against a shape of one of the culling kinds, chosen by the collider's kind;
    // non-zero on a hit. A plane hits the shapes it cuts or touches and, as a half-space, those
    // inside its solid; a shape wholly on one side of a thin plane is no hit. Kinds without a
    // test (mesh colliders) never hit.
    static int overlapsAlignedBox(Collider& collider, AlignedBox& box);
    static int overlapsSphere(Collider& collider, Sphere& sphere);
    static int overlapsBox(Collider& collider, Box& box);
    // Of two frustums, the one with the larger bounding sphere is tested against the other's
    // bounding sphere (the shape when they are equal).
    static int overlapsFrustum(Collider& collider, Frustum& frustum);
    // A ray never hits a ray.
    static int overlapsRay(Collider& collider, Ray& ray);
    // Any collider against a plane, chosen by the collider's kind: 1 in front, -1 behind, 0 across.
    static int classifyPlane(Collider& collider, PlaneCollider& plane);

protected:
    // Each shape passes the code its kind() answers.
    explicit Collider(uint32_t kind) : kind_(kind) {}

private:
    // First, so that the kind, the material and the transform's position share a cache line.
    uint32_t kind_;
    float inverseMass_ = 1.0f;
    PhysicsMaterial* material_ = nullptr;
    HierarchyTransform transform_;
};

} // namespace tq
