#pragma once

#include "engine/physics/collider.h"

namespace tq {

// A sphere centred on its world position.
class Sphere : public Collider {
public:
    float radius = 1.0f;

    Sphere() : Collider(kSphereKind) {}
    explicit Sphere(float radius) : Collider(kSphereKind), radius(radius) {}
    Sphere(const Sphere& other) = default;

    uint32_t kind() const override { return kSphereKind; }
    std::unique_ptr<Collider> clone() const override;
    Matrix3x3& inertiaTensor(Matrix3x3& out) const override;
    Sphere& boundingSphere() override { return *this; }

    using Collider::moveTo;
    // Takes the centre as local position and the radius, then updates.
    void moveTo(const Vector3& centre, float newRadius);

    // Makes out the smallest sphere enclosing a and b. out may be a or b. The centre is written
    // as out's local position (out keeps its parent), so out must have no parent, or one at the
    // identity, meanwhile.
    static void enclose(Sphere& out, Sphere& a, Sphere& b);
};

// The bounding spheres of the unbounded shapes: infinite radius at the origin. One each, so that
// nothing done to one can reach another kind's.
Sphere& rayBoundingSphere();
Sphere& planeBoundingSphere();
Sphere& infiniteBoundingSphere();

} // namespace tq
