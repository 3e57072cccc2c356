#pragma once

#include "engine/physics/collider.h"
#include "engine/physics/sphere.h"

namespace tq {

// The plane n . x + d = 0. update() moves it through the collider's world position; the normal
// stays as written (the transform's rotation does not turn it). Partitions that keep fixed
// planes write normal and distance directly and never update.
class PlaneCollider : public Collider {
public:
    Vector3 normal{};
    float distance = 0;
    // Set: the plane bounds a solid half-space behind it, so nothing is ever classified behind.
    bool halfSpace = false;

    PlaneCollider() : Collider(kPlaneKind) {}
    PlaneCollider(const Vector3& normal, float distance, bool halfSpace)
        : Collider(kPlaneKind), normal(normal), distance(distance), halfSpace(halfSpace) {}
    PlaneCollider(const PlaneCollider& other) = default;

    uint32_t kind() const override { return kPlaneKind; }
    std::unique_ptr<Collider> clone() const override;
    void update() override;
    Sphere& boundingSphere() override { return planeBoundingSphere(); }

    // Signed distance: positive in front (where the normal points).
    float signedDistance(const Vector3& point) const { return dot(normal, point) + distance; }
};

} // namespace tq
