#pragma once

#include "engine/physics/collider.h"
#include "engine/physics/sphere.h"

namespace tq {

// A view frustum looking down its transform's -z axis from its world position (the apex).
// setPerspective shapes it in view space; update() places it in the world.
class Frustum : public Collider {
public:
    // A plane with n . p + d >= 0 inside: the normals point into the frustum.
    struct WorldPlane {
        Vector3 normal{};
        float distance = 0;
    };

    float nearHalfHeight = 0;
    float nearHalfWidth = 0;
    float minusNear = 0;
    float minusFar = 0;
    // Not attached to the frustum's transform: update() places it on the view axis.
    Sphere innerSphere;
    float farNearRatio = 0;
    // Near corners 0 to 3 ((-,-), (+,-), (-,+), (+,+) in x and y), far corners 4 to 7 alike.
    Vector3 viewCorners[8]{};
    // World data derived by update().
    Vector3 worldCorners[8]{};
    // Far, near, right, left, top, bottom.
    WorldPlane planes[6]{};
    // The world rotation's rows scaled by the near half-width, the near half-height and minus
    // the near distance: the apex plus the third reaches the near plane's centre.
    Vector3 scaledAxes[3]{};
    Vector3 worldMinimum{};
    Vector3 worldMaximum{};
    // View-space z of the bounding sphere's centre.
    float centreZ = 0;

    // 60 degrees vertically, 16:9, near 0.1, far 100.
    Frustum();
    Frustum(const Frustum& other) = default;

    uint32_t kind() const override { return kFrustumKind; }
    std::unique_ptr<Collider> clone() const override;
    void update() override;
    Sphere& boundingSphere() override { return innerSphere; }

    // fovY in radians.
    void setPerspective(float fovY, float aspect, float near, float far);

    // 0 when the box is outside, 1 when it crosses the boundary, 2 when it lies inside.
    int classifyAlignedBox(AlignedBox& box);
};

} // namespace tq
