#pragma once

#include "engine/physics/contact.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/sphere.h"

// A sphere swept over the step against a mesh collider's triangles, in the mesh's space: the
// triangle's face, then its corners, then its edges; the earliest hit within the step wins.
namespace tq {

// A sphere in mesh space: its centre, radius, motion over the step and the box around it at the
// start.
struct SphereSweep {
    Vector3 centre;
    float radius;
    Vector3 motion;
    Vector3 low;
    Vector3 high;

    static SphereSweep at(const Vector3& centre, float radius, const Vector3& motion) {
        const Vector3 reach{radius, radius, radius};
        return {centre, radius, motion, centre - reach, centre + reach};
    }
};

// Where a triangle was hit.
struct TriangleHit {
    Vector3 point;
    Vector3 normal;
};

// Whether the moving box meets the fixed box during the step (the interval test of
// sweepAlignedBoxes).
bool sweptBoxesOverlap(const Vector3& fixedHigh, const Vector3& fixedLow, const Vector3& movingHigh,
                       const Vector3& movingLow, const Vector3& motion);
// 1 when the sphere touches the triangle before best (a fraction of the step), which it then
// lowers, writing where and the triangle's normal; 0 leaves everything as it was. A sphere moving
// away from the front, or coming from behind, never hits; one lying across the plane without
// motion along the normal may hit corners and edges only. The face point is where the sphere
// touches the plane.
int sweepSphereTriangle(const SphereSweep& sphere, const MeshTriangle& triangle, float& best, TriangleHit& hit);
// The hits in the node's subtree, the earliest written to the contact (in mesh space): point 0
// the hit, points 1 to 3 the triangle's corners, its normal, firstTime = lastTime = the time.
// A node whose box the sphere's box does not meet during the step is skipped with its subtree.
int sweepSphereMeshNode(const SphereSweep& sphere, const MeshColliderNode& node, Contact& contact);

// What sweepSphereMesh sweeps: the bounding sphere of a group item's collider against an item's
// surface.
struct SurfaceSweep {
    Collider& collider;
    MeshCollider& mesh;
    // The sphere's item and the surface's; each moves by its actor's velocity (none without).
    CollisionableInterface* item;
    CollisionableInterface* surfaceItem;
    float dt;
};

// 1 when the swept sphere hits the mesh within the step: the contact then names (item, surface
// item), holds the world hit point and normal, the hit triangle's corners in mesh space and the
// time, and mixes the item's collider with the mesh. The mesh's world transform must be rigid.
int sweepSphereMesh(const SurfaceSweep& sweep, Contact& contact);

} // namespace tq
