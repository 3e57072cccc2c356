#pragma once

#include "engine/physics/collider.h"
#include "engine/physics/sphere.h"

namespace tq {

// A ray from its world position along its direction, for `length` directions' worth; a
// negative length leaves it unbounded. The direction is not normalised: the length counts in
// multiples of it.
class Ray : public Collider {
public:
    // Set these, then update().
    Vector3 direction{0, 0, 1};
    float length = -1;
    // World data derived by update().
    Vector3 worldDirection{};
    // Each component 1 / (direction + the smallest normal float): huge for a zero component,
    // never infinite.
    Vector3 inverseDirection{};
    Vector3 endPoint{};

    Ray() : Collider(kRayKind) {}
    Ray(const Vector3& direction, float length) : Collider(kRayKind), direction(direction), length(length) {}
    Ray(const Ray& other) = default;

    uint32_t kind() const override { return kRayKind; }
    std::unique_ptr<Collider> clone() const override;
    void update() override;
    Sphere& boundingSphere() override { return rayBoundingSphere(); }

    Vector3 pointAt(float t) { return worldTransform().position + worldDirection * t; }
};

} // namespace tq
