#pragma once

#include "engine/physics/aligned_box.h"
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
    // Per plane, which corner of an aligned box lies farthest along the normal: bit 0 the
    // maximum's x (else the minimum's), bit 1 its y, bit 2 its z. Written by update().
    uint8_t farCorner[6]{};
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

    // 0 when the box is outside, 1 when it crosses the boundary, 2 when it lies inside: the
    // world bounds reject, then the planes. Inline for the culling walks.
    int classifyAlignedBox(AlignedBox& box) const {
        if (boundsApart(box.minimum(), box.maximum(), worldMinimum, worldMaximum))
            return 0;
        return classifyBounds(box.minimum(), box.maximum());
    }
    // The same for the world box from low to high, by the planes alone: per plane the corner
    // farthest along the normal (outside when even it is behind) and the nearest one (inside
    // only when every nearest one is in front).
    int classifyBounds(const Vector3& low, const Vector3& high) const {
        const Vector3* const bounds[2] = {&low, &high};
        int result = 2;
        for (int p = 0; p < 6; ++p) {
            const unsigned far = farCorner[p];
            const unsigned near = ~far;
            const Vector3 farthest{bounds[far & 1]->x, bounds[(far >> 1) & 1]->y, bounds[(far >> 2) & 1]->z};
            const Vector3 nearest{bounds[near & 1]->x, bounds[(near >> 1) & 1]->y, bounds[(near >> 2) & 1]->z};
            if (dot(planes[p].normal, farthest) + planes[p].distance < 0)
                return 0;
            if (dot(planes[p].normal, nearest) + planes[p].distance < 0)
                result = 1;
        }
        return result;
    }
};

} // namespace tq
