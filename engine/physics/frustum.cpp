/*
 * Builds a view frustum in two stages. setPerspective() works out the corners and the bounding
 * sphere's size in view space; update() carries the corners into the world and derives from them
 * the bounds, planes and farCorner entries that the classify methods read. After a new perspective
 * or a moved transform these world values are stale until update() runs again.
 */
#include "engine/physics/frustum.h"

#include "engine/core/geometry.h"

#include <algorithm>
#include <cmath>

namespace tq {
namespace {

// The corners that span each plane, in winding order: far, near, right, left, top, bottom.
constexpr int kPlaneCorners[6][3] = {{4, 7, 6}, {2, 1, 0}, {1, 3, 7}, {2, 0, 4}, {3, 2, 7}, {0, 1, 5}};

} // namespace

Frustum::Frustum() : Collider(kFrustumKind) { setPerspective(1.0471976f, 1.7777778f, 0.1f, 100.0f); }

std::unique_ptr<Collider> Frustum::clone() const { return std::make_unique<Frustum>(*this); }

void Frustum::setPerspective(float fovY, float aspect, float near, float far) {
    minusFar = -far;
    minusNear = -near;
    // near must not be zero: it divides here and in the centre's formula below.
    farNearRatio = far / near;
    const float a = std::tan(fovY / 2) * near;
    const float b = a * aspect;
    nearHalfHeight = a;
    nearHalfWidth = b;
    for (int i = 0; i < 4; ++i) {
        viewCorners[i] = {i & 1 ? b : -b, i & 2 ? a : -a, -near};
        // Similar triangles: the far corners are the near ones scaled by far / near, 1000 for the
        // default frustum.
        viewCorners[i + 4] = {viewCorners[i].x * farNearRatio, viewCorners[i].y * farNearRatio, -far};
    }
    // The centre that makes the sphere through the near and far corners smallest, kept within
    // the far plane.
    centreZ = std::max(-((near + far) / 2) * (1 + (a / near) * (a / near) + (b / near) * (b / near)), -far);
    innerSphere.moveTo({0, innerSphere.transform().position.y, centreZ});
    // With the defaults the formula gives about -119.5, which is held at -100; the radius is then
    // the far rectangle's half-diagonal, about 117.8, and the near corners lie within it.
    innerSphere.radius = length(viewCorners[7] - Vector3{0, 0, centreZ});
}

void Frustum::update() {
    Transform& world = worldTransform();
    world.currentMatrix();
    scaledAxes[0] = world.rotationMatrix.row(0) * nearHalfWidth;
    scaledAxes[1] = world.rotationMatrix.row(1) * nearHalfHeight;
    scaledAxes[2] = world.rotationMatrix.row(2) * minusNear;
    // Corner 0 seeds both bounds, so the loop starts at 1.
    worldMinimum = worldMaximum = worldCorners[0] = world.transformPoint(viewCorners[0]);
    for (int i = 1; i < 8; ++i) {
        const Vector3 c = worldCorners[i] = world.transformPoint(viewCorners[i]);
        worldMinimum = {std::min(worldMinimum.x, c.x), std::min(worldMinimum.y, c.y), std::min(worldMinimum.z, c.z)};
        worldMaximum = {std::max(worldMaximum.x, c.x), std::max(worldMaximum.y, c.y), std::max(worldMaximum.z, c.z)};
    }
    for (int p = 0; p < 6; ++p) {
        const Vector3& first = worldCorners[kPlaneCorners[p][0]];
        planes[p].normal = triangleNormal(first, worldCorners[kPlaneCorners[p][1]], worldCorners[kPlaneCorners[p][2]]);
        // Makes n . p + d zero at the plane's first corner. The winding in kPlaneCorners decides
        // the normal's side, and classifyBounds() needs it to point inwards.
        planes[p].distance = -dot(planes[p].normal, first);
        const Vector3& n = planes[p].normal;
        // A normal of (0.5, -0.5, 0.7) gives 1 | 4 = 5: maximum x, minimum y, maximum z. A zero
        // component may take either side, as it adds nothing to the dot product.
        farCorner[p] = static_cast<uint8_t>((n.x >= 0 ? 1 : 0) | (n.y >= 0 ? 2 : 0) | (n.z >= 0 ? 4 : 0));
    }
    innerSphere.moveTo(world.position + world.rotationMatrix.row(2) * centreZ);
}

} // namespace tq
