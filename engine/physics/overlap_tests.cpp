#include "engine/physics/overlap_tests.h"

#include "engine/physics/box_frame.h"
#include "engine/physics/construct.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tq {
namespace {

// Below this a numerator or denominator counts as zero.
constexpr float kTiny = std::numeric_limits<float>::min();

float component(const Vector3& v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }

const Vector3& centreOf(Collider& collider) { return collider.worldPosition(); }

// A bounding sphere as the tests read it: plain centre and radius.
struct Ball {
    Vector3 centre;
    float radius;
};

Ball ballOf(Sphere& sphere) { return {sphere.worldPosition(), sphere.radius}; }
// A box's inner sphere sits at the box's centre: read there, no parent walk is needed.
Ball ballOf(Box& box) { return {box.worldPosition(), box.innerSphere.radius}; }
Ball ballOf(Frustum& frustum) { return ballOf(frustum.innerSphere); }

bool meet(const Ball& a, const Ball& b) {
    const Vector3 between = b.centre - a.centre;
    const float reach = a.radius + b.radius;
    return reach * reach >= dot(between, between);
}

Vector3 rowOf(const Matrix4x4& m, int r) { return {m(r, 0), m(r, 1), m(r, 2)}; }

// v * the matrix's 3x3 part: a direction through the matrix.
Vector3 turnDirection(const Matrix4x4& m, const Vector3& v) {
    return rowOf(m, 0) * v.x + rowOf(m, 1) * v.y + rowOf(m, 2) * v.z;
}

Vector3 toBoxSpace(const Matrix4x4& worldToBox, const Vector3& p) {
    return turnDirection(worldToBox, p) + rowOf(worldToBox, 3);
}

// Whether a sphere whose centre lies at offset from a box's centre (in the box's axes) clears
// one of the box's slabs.
bool sphereClearsSlabs(const Vector3& offset, float radius, const Vector3& half) {
    for (int k = 0; k < 3; ++k) {
        const float e = component(offset, k);
        const float h = component(half, k);
        if (radius < e - h || radius < -e - h)
            return true;
    }
    return false;
}

SlabCrossing crossSlabs(const Vector3& origin, const Vector3& inverse, const Vector3& low, const Vector3& high) {
    SlabCrossing crossing{-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    for (int k = 0; k < 3; ++k) {
        const float o = component(origin, k);
        const float inv = component(inverse, k);
        const float t1 = (component(low, k) - o) * inv;
        const float t2 = (component(high, k) - o) * inv;
        crossing.entry = std::max(crossing.entry, std::min(t1, t2));
        crossing.exit = std::min(crossing.exit, std::max(t1, t2));
    }
    return crossing;
}

float signedDistance(const Frustum::WorldPlane& plane, const Vector3& p) { return dot(plane.normal, p) + plane.distance; }

// The frustum's extent along the axis, measured from its apex.
void frustumInterval(const Frustum& frustum, const Vector3& axis, float& low, float& high) {
    const float middle = dot(axis, frustum.scaledAxes[2]);
    const float spread = std::fabs(dot(axis, frustum.scaledAxes[0])) + std::fabs(dot(axis, frustum.scaledAxes[1]));
    low = middle - spread;
    if (low < 0)
        low *= frustum.farNearRatio;
    high = middle + spread;
    if (high > 0)
        high *= frustum.farNearRatio;
}

bool outsideFrustumBounds(const Frustum& frustum, const AlignedBox& box) {
    return boundsApart(box.minimum(), box.maximum(), frustum.worldMinimum, frustum.worldMaximum);
}

// How far a plane test must clear a plane before the separating-axis test is skipped: the two
// measure the same distances with different roundings, so only clear answers are taken early.
float planeMargin(const Frustum::WorldPlane& plane) { return 1e-5f * (1 + std::fabs(plane.distance)); }

// Sides of a shape whose centre lies at signed distance s and whose projected radius is r; a
// shape that merely touches the plane straddles it only when touchingStraddles.
int sideOfExtent(float s, float r, bool halfSpace, bool touchingStraddles) {
    const float clearance = r - std::fabs(s);
    if (clearance > 0 || (touchingStraddles && clearance >= 0))
        return 0;
    if (s > 0)
        return 1;
    return halfSpace ? 0 : -1;
}

// The side of the plane a ball lies on, as classifySpherePlane gives it.
int sideOf(const Ball& ball, const PlaneCollider& plane) {
    const float s = plane.signedDistance(ball.centre);
    if (plane.halfSpace)
        return s > 0 && s >= ball.radius ? 1 : 0;
    if (ball.radius < std::fabs(s))
        return s >= 0 ? 1 : -1;
    return 0;
}

// Whether a plane element reaches a shape, from the shape's classification against it: the
// plane reaches what it cuts or touches and, as a half-space, what lies inside its solid, which
// the classification also calls across. A shape wholly on one side of a thin plane, or wholly in
// front of a half-space, is out of its reach, as the mirror test and the ground under the items
// of a tree both need.
int planeReaches(int side) { return side == 0 ? 1 : 0; }

// A ray that starts inside a half-space's solid is in it already; any other ray must reach the
// plane.
int planeReachesRay(PlaneCollider& plane, Ray& ray) {
    if (plane.halfSpace && plane.signedDistance(centreOf(ray)) <= 0)
        return 1;
    return intersectRayPlane(ray, plane);
}

} // namespace

int overlapBoxes(Box& a, Box& b) {
    if (!meet(ballOf(a), ballOf(b)))
        return 0;
    const BoxFrame fa(a);
    const BoxFrame fb(b);
    const Vector3 between = fb.centre - fa.centre;
    for (int i = 0; i < 3; ++i) {
        const Vector3 u = fa.axes.row(i);
        if (fb.radiusAlong(u) + component(fa.half, i) - std::fabs(dot(u, between)) < 0)
            return 0;
    }
    for (int j = 0; j < 3; ++j) {
        const Vector3 w = fb.axes.row(j);
        if (fa.radiusAlong(w) + component(fb.half, j) - std::fabs(dot(w, between)) < 0)
            return 0;
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const Vector3 c = cross(fa.axes.row(i), fb.axes.row(j));
            // Nearly parallel edges: the face axes above already cover them. The test below
            // scales with the axis, so the axis needs no normalising.
            if (dot(c, c) < 0.001f)
                continue;
            if (fa.radiusAlong(c) + fb.radiusAlong(c) - std::fabs(dot(c, between)) < 0)
                return 0;
        }
    }
    return 1;
}

int overlapSphereBox(Sphere& sphere, Box& box) {
    if (!meet(ballOf(sphere), ballOf(box)))
        return 0;
    const Vector3 offset = toBoxSpace(box.worldToBox, centreOf(sphere));
    return sphereClearsSlabs(offset, sphere.radius, box.halfLengths) ? 0 : 1;
}

int overlapSphereAlignedBox(Sphere& sphere, AlignedBox& box) {
    if (!meet(ballOf(sphere), ballOf(box)))
        return 0;
    const Vector3 offset = centreOf(sphere) - centreOf(box);
    return sphereClearsSlabs(offset, sphere.radius, box.halfLengths) ? 0 : 1;
}

int overlapFrustumSphere(Frustum& frustum, Sphere& sphere) {
    const Ball ball = ballOf(sphere);
    if (!meet(ballOf(frustum), ball))
        return 0;
    const Vector3& centre = ball.centre;
    for (const Frustum::WorldPlane& plane : frustum.planes)
        if (signedDistance(plane, centre) < -sphere.radius)
            return 0;
    return 1;
}

int overlapFrustumBox(Frustum& frustum, Box& box) {
    if (!meet(ballOf(frustum), ballOf(box)))
        return 0;
    const BoxFrame frame(box);
    const Vector3 offset = frame.centre - centreOf(frustum);
    const auto separates = [&](const Vector3& axis) {
        float low, high;
        frustumInterval(frustum, axis, low, high);
        const float middle = dot(axis, offset);
        const float reach = frame.radiusAlong(axis);
        return !(low <= middle + reach && high >= middle - reach);
    };
    // The near plane is parallel to the far one.
    for (const int plane : {0, 2, 3, 4, 5})
        if (separates(frustum.planes[plane].normal))
            return 0;
    const Vector3& across = frustum.scaledAxes[0];
    const Vector3& up = frustum.scaledAxes[1];
    const Vector3& ahead = frustum.scaledAxes[2];
    // Two of the four side edges; the other two mirror them.
    const Vector3 edges[4] = {across, up, across + up + ahead, across - up + ahead};
    for (int j = 0; j < 3; ++j) {
        const Vector3 boxAxis = frame.axes.row(j);
        if (separates(boxAxis))
            return 0;
        for (const Vector3& edge : edges)
            if (separates(cross(edge, boxAxis)))
                return 0;
    }
    return 1;
}

// A box clearly outside one plane is apart, and one clearly inside all six overlaps, as the
// separating axes would find; only a box near the boundary takes the full test.
int overlapFrustumAlignedBox(Frustum& frustum, AlignedBox& box) {
    if (outsideFrustumBounds(frustum, box))
        return 0;
    const Vector3* const bounds[2] = {&box.minimum(), &box.maximum()};
    bool inside = true;
    for (int p = 0; p < 6; ++p) {
        const Frustum::WorldPlane& plane = frustum.planes[p];
        const unsigned far = frustum.farCorner[p];
        const Vector3 farthest{bounds[far & 1]->x, bounds[(far >> 1) & 1]->y, bounds[(far >> 2) & 1]->z};
        const Vector3 nearest{bounds[~far & 1]->x, bounds[(~far >> 1) & 1]->y, bounds[(~far >> 2) & 1]->z};
        const float margin = planeMargin(plane);
        if (signedDistance(plane, farthest) < -margin)
            return 0;
        inside = inside && signedDistance(plane, nearest) > margin;
    }
    return inside ? 1 : overlapFrustumBox(frustum, box);
}

int overlapFrustumRay(Frustum& frustum, Ray& ray) {
    const Vector3 origin = centreOf(ray);
    const Vector3& direction = ray.worldDirection;
    float distances[6];
    bool inside = true;
    for (int p = 0; p < 6; ++p) {
        distances[p] = signedDistance(frustum.planes[p], origin);
        inside = inside && distances[p] >= 0;
    }
    if (inside)
        return 1;
    for (int p = 0; p < 6; ++p) {
        if (distances[p] >= 0)
            continue;
        const float num = -distances[p];
        if (std::fabs(num) < kTiny)
            continue;
        const float den = dot(frustum.planes[p].normal, direction);
        // Outside this plane and running along it or away from it: the ray never gets in.
        if (den <= 0)
            return 0;
        const float t = num / den;
        if (ray.length >= 0 && t > ray.length)
            return 0;
        const Vector3 point = origin + direction * t;
        bool hit = true;
        for (int q = 0; q < 6 && hit; ++q)
            hit = q == p || signedDistance(frustum.planes[q], point) >= 0;
        if (hit)
            return 1;
    }
    return 0;
}

int intersectRaySphere(Sphere& sphere, Ray& ray) {
    const Vector3 offset = centreOf(ray) - centreOf(sphere);
    const Vector3& v = ray.worldDirection;
    const float a = 2 * dot(v, v);
    const float b = 2 * dot(v, offset);
    const float c = dot(offset, offset) - sphere.radius * sphere.radius;
    if (a == 0)
        return c <= 0 ? 1 : 0;
    const float disc = b * b - 2 * a * c;
    if (disc < 0)
        return 0;
    const float root = std::sqrt(disc);
    const float t1 = (-b - root) / a;
    const float t2 = (root - b) / a;
    if (t2 < 0)
        return 0;
    const float t = t1 >= 0 ? t1 : t2;
    return ray.length < 0 || t <= ray.length ? 1 : 0;
}

int intersectRayPlane(Ray& ray, PlaneCollider& plane) {
    const float num = -plane.signedDistance(centreOf(ray));
    const float den = dot(plane.normal, ray.worldDirection);
    if (std::fabs(num) < kTiny)
        return std::fabs(den) < kTiny ? 1 : 0;
    // Parallel to the plane and off it: never reaches it, however long.
    if (std::fabs(den) < kTiny)
        return 0;
    const float t = num / den;
    if (!(t >= 0))
        return 0;
    return ray.length >= 0 && t > ray.length ? 0 : 1;
}

SlabCrossing crossBox(Ray& ray, Box& box) {
    const Matrix4x4& toBox = box.worldToBox;
    const Vector3 origin = toBoxSpace(toBox, centreOf(ray));
    const Vector3 direction = turnDirection(toBox, ray.worldDirection);
    const Vector3 inverse{1 / (direction.x + kTiny), 1 / (direction.y + kTiny), 1 / (direction.z + kTiny)};
    return crossSlabs(origin, inverse, -box.halfLengths, box.halfLengths);
}

SlabCrossing crossAlignedBox(Ray& ray, AlignedBox& box) {
    return crossSlabs(centreOf(ray), ray.inverseDirection, box.minimum(), box.maximum());
}

int intersectRayBox(Ray& ray, Box& box) { return crossBox(ray, box).reachedWithin(ray.length) ? 1 : 0; }

int intersectRayAlignedBox(Ray& ray, AlignedBox& box) {
    return crossAlignedBox(ray, box).reachedWithin(ray.length) ? 1 : 0;
}

int classifySpherePlane(Sphere& sphere, PlaneCollider& plane) { return sideOf(ballOf(sphere), plane); }

int classifyAlignedBoxPlane(AlignedBox& box, PlaneCollider& plane) {
    if (const int side = sideOf(ballOf(box), plane))
        return side;
    const Vector3& n = plane.normal;
    const Vector3& h = box.halfLengths;
    const float reach = std::fabs(h.x * n.x) + std::fabs(h.y * n.y) + std::fabs(h.z * n.z);
    return sideOfExtent(plane.signedDistance(centreOf(box)), reach, plane.halfSpace, false);
}

int classifyBoxPlane(Box& box, PlaneCollider& plane) {
    if (const int side = sideOf(ballOf(box), plane))
        return side;
    const BoxFrame frame(box);
    return sideOfExtent(plane.signedDistance(frame.centre), frame.radiusAlong(plane.normal), plane.halfSpace, true);
}

int classifyFrustumPlane(Frustum& frustum, PlaneCollider& plane) {
    Sphere& bounds = frustum.innerSphere;
    const float s = plane.signedDistance(centreOf(bounds));
    const float r = bounds.radius;
    if (plane.halfSpace) {
        if (s <= 0)
            return 0;
        if (s > r)
            return 1;
    } else if (r < std::fabs(s)) {
        return s >= 0 ? 1 : -1;
    }
    float low, high;
    frustumInterval(frustum, plane.normal, low, high);
    const float crossing = -plane.signedDistance(centreOf(frustum));
    if (low <= crossing && crossing <= high)
        return 0;
    if (plane.halfSpace)
        return 1;
    return s >= 0 ? 1 : -1;
}

int Collider::overlapsAlignedBox(Collider& collider, AlignedBox& box) {
    switch (collider.kind()) {
    case kInfiniteKind:
        return 1;
    case kAlignedBoxKind:
        return overlapAlignedBoxes(static_cast<AlignedBox&>(collider), box);
    case kBoxKind:
        return overlapBoxes(static_cast<Box&>(collider), box);
    case kPlaneKind:
        // Read as a box along the world axes, so that touching counts, as in every overlap test.
        return planeReaches(classifyBoxPlane(box, static_cast<PlaneCollider&>(collider)));
    case kFrustumKind:
        return overlapFrustumAlignedBox(static_cast<Frustum&>(collider), box);
    case kRayKind:
        return intersectRayAlignedBox(static_cast<Ray&>(collider), box);
    case kSphereKind:
        return overlapSphereAlignedBox(static_cast<Sphere&>(collider), box);
    case kConstructKind:
        return Construct::intersects(static_cast<Construct&>(collider), box);
    default:
        return 0;
    }
}

int Collider::overlapsSphere(Collider& collider, Sphere& sphere) {
    switch (collider.kind()) {
    case kInfiniteKind:
        return 1;
    case kAlignedBoxKind:
        return overlapSphereAlignedBox(sphere, static_cast<AlignedBox&>(collider));
    case kBoxKind:
        return overlapSphereBox(sphere, static_cast<Box&>(collider));
    case kPlaneKind:
        return planeReaches(classifySpherePlane(sphere, static_cast<PlaneCollider&>(collider)));
    case kFrustumKind:
        return overlapFrustumSphere(static_cast<Frustum&>(collider), sphere);
    case kRayKind:
        return intersectRaySphere(sphere, static_cast<Ray&>(collider));
    case kSphereKind:
        return overlapSpheres(static_cast<Sphere&>(collider), sphere);
    case kConstructKind:
        return Construct::intersects(static_cast<Construct&>(collider), sphere);
    default:
        return 0;
    }
}

int Collider::overlapsBox(Collider& collider, Box& box) {
    switch (collider.kind()) {
    case kInfiniteKind:
        return 1;
    case kAlignedBoxKind:
    case kBoxKind:
        return overlapBoxes(static_cast<Box&>(collider), box);
    case kPlaneKind:
        return planeReaches(classifyBoxPlane(box, static_cast<PlaneCollider&>(collider)));
    case kFrustumKind:
        return overlapFrustumBox(static_cast<Frustum&>(collider), box);
    case kRayKind:
        return intersectRayBox(static_cast<Ray&>(collider), box);
    case kSphereKind:
        return overlapSphereBox(static_cast<Sphere&>(collider), box);
    case kConstructKind:
        return Construct::intersects(static_cast<Construct&>(collider), box);
    default:
        return 0;
    }
}

int Collider::overlapsFrustum(Collider& collider, Frustum& frustum) {
    switch (collider.kind()) {
    case kInfiniteKind:
        return 1;
    case kAlignedBoxKind:
        return overlapFrustumAlignedBox(frustum, static_cast<AlignedBox&>(collider));
    case kBoxKind:
        return overlapFrustumBox(frustum, static_cast<Box&>(collider));
    case kPlaneKind:
        return planeReaches(classifyFrustumPlane(frustum, static_cast<PlaneCollider&>(collider)));
    case kFrustumKind: {
        Frustum& other = static_cast<Frustum&>(collider);
        if (other.boundingSphere().radius > frustum.boundingSphere().radius)
            return overlapFrustumSphere(other, frustum.boundingSphere());
        return overlapFrustumSphere(frustum, other.boundingSphere());
    }
    case kRayKind:
        return overlapFrustumRay(frustum, static_cast<Ray&>(collider));
    case kSphereKind:
        return overlapFrustumSphere(frustum, static_cast<Sphere&>(collider));
    case kConstructKind:
        return Construct::intersects(static_cast<Construct&>(collider), frustum);
    default:
        return 0;
    }
}

int Collider::overlapsRay(Collider& collider, Ray& ray) {
    switch (collider.kind()) {
    case kInfiniteKind:
        return 1;
    case kAlignedBoxKind:
        return intersectRayAlignedBox(ray, static_cast<AlignedBox&>(collider));
    case kBoxKind:
        return intersectRayBox(ray, static_cast<Box&>(collider));
    case kPlaneKind:
        return planeReachesRay(static_cast<PlaneCollider&>(collider), ray);
    case kFrustumKind:
        return overlapFrustumRay(static_cast<Frustum&>(collider), ray);
    case kSphereKind:
        return intersectRaySphere(static_cast<Sphere&>(collider), ray);
    case kConstructKind:
        return Construct::intersects(static_cast<Construct&>(collider), ray);
    default:
        return 0;
    }
}

int Collider::classifyPlane(Collider& collider, PlaneCollider& plane) {
    switch (collider.kind()) {
    case kInfiniteKind:
        return 1;
    case kAlignedBoxKind:
        return classifyAlignedBoxPlane(static_cast<AlignedBox&>(collider), plane);
    case kBoxKind:
        return classifyBoxPlane(static_cast<Box&>(collider), plane);
    case kFrustumKind:
        return classifyFrustumPlane(static_cast<Frustum&>(collider), plane);
    case kRayKind:
        return intersectRayPlane(static_cast<Ray&>(collider), plane);
    case kSphereKind:
        return classifySpherePlane(static_cast<Sphere&>(collider), plane);
    case kConstructKind:
        return Construct::classifyPlane(static_cast<Construct&>(collider), plane);
    default:
        return 0;
    }
}

} // namespace tq
