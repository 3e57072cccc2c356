#pragma once

#include "engine/physics/aligned_box.h"
#include "engine/physics/box.h"
#include "engine/physics/frustum.h"
#include "engine/physics/plane_collider.h"
#include "engine/physics/ray.h"
#include "engine/physics/sphere.h"

// Overlap tests and plane classifications between collider shapes, for partition queries,
// culling and the narrow phase. Overlap and intersection tests give 1 when the shapes touch or
// overlap and 0 when they are apart. Plane classifications give 1 when the shape lies entirely
// in front of the plane (n . x + d > 0 side), -1 entirely behind and 0 when it straddles or
// touches it; against a half-space plane nothing is behind, so -1 becomes 0.
//
// The shapes are read as their last update() left them; the tests write nothing but the lazy
// refresh of world transforms, allocate nothing and take no lock. Every exact test is preceded
// by the bounding-sphere reject (the world-bounds reject for a frustum against an aligned box).
namespace tq {

// Inline, as the pair loops of the broad phase and the culling walks want them: plain reads of
// the centres, radii and corners that update() wrote, no branch on the outcome.
inline int overlapSpheres(Sphere& a, Sphere& b) {
    const Vector3 between = b.worldPosition() - a.worldPosition();
    const float reach = a.radius + b.radius;
    return reach * reach >= dot(between, between) ? 1 : 0;
}

inline int overlapAlignedBoxes(AlignedBox& a, AlignedBox& b) {
    return boundsApart(a.minimum(), a.maximum(), b.minimum(), b.maximum()) ? 0 : 1;
}
// Separating axes. An aligned box counts as a box along the world axes.
int overlapBoxes(Box& a, Box& b);
// Per-axis slab tests: near an edge or a corner they also report spheres that only reach the
// slabs' crossing, not the box.
int overlapSphereBox(Sphere& sphere, Box& box);
int overlapSphereAlignedBox(Sphere& sphere, AlignedBox& box);
int overlapFrustumSphere(Frustum& frustum, Sphere& sphere);
int overlapFrustumBox(Frustum& frustum, Box& box);
int overlapFrustumAlignedBox(Frustum& frustum, AlignedBox& box);
// 1 when the ray starts inside or enters the frustum within its length.
int overlapFrustumRay(Frustum& frustum, Ray& ray);

// The nearest point of the sphere's surface ahead of the origin (its exit for a ray that starts
// inside) must lie within the ray's length. A ray without direction is a point: a hit when it
// lies in the sphere.
int intersectRaySphere(Sphere& sphere, Ray& ray);
// 1 when the ray reaches the plane ahead of its origin within its length; a ray lying in the
// plane reaches it, a ray parallel to it elsewhere never does. No side is given.
int intersectRayPlane(Ray& ray, PlaneCollider& plane);
// 1 when some point of the ray within its length lies in the box: a ray starting inside hits.
int intersectRayBox(Ray& ray, Box& box);
int intersectRayAlignedBox(Ray& ray, AlignedBox& box);

// The stretch of a ray's line (parameters along its direction) that lies inside a box's three
// slabs; the line misses the box when exit < entry.
struct SlabCrossing {
    float entry;
    float exit;

    // Some point from the origin to the length (any when the length is negative) is inside.
    bool reachedWithin(float length) const { return entry <= exit && exit >= 0 && (length < 0 || entry <= length); }
    // Where the ray first meets the box's surface ahead of its origin: the exit for a ray that
    // starts inside, never a point behind the origin.
    float firstSurfacePoint() const { return entry >= 0 ? entry : exit; }
};
SlabCrossing crossBox(Ray& ray, Box& box);
SlabCrossing crossAlignedBox(Ray& ray, AlignedBox& box);

int classifySpherePlane(Sphere& sphere, PlaneCollider& plane);
int classifyAlignedBoxPlane(AlignedBox& box, PlaneCollider& plane);
int classifyBoxPlane(Box& box, PlaneCollider& plane);
int classifyFrustumPlane(Frustum& frustum, PlaneCollider& plane);

} // namespace tq
