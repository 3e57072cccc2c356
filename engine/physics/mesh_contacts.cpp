/*
 * Finds the earliest moment in a step at which a moving sphere touches a triangle mesh.
 * sweepSphereMesh carries the sphere and its relative motion into mesh space, sweepSphereMeshNode
 * walks the box tree, and sweepSphereTriangle tries a triangle's face before its corners and
 * edges. Times are fractions of the step. contact.firstTime is the time to beat on entry and the
 * result on a hit, so the caller must set it beforehand.
 */
#include "engine/physics/mesh_contacts.h"

#include "engine/core/geometry.h"
#include "engine/physics/collisionable_interface.h"
#include "engine/physics/physics_actor.h"
#include "engine/physics/swept_contacts.h"

#include <algorithm>
#include <cmath>

namespace tq {
namespace {

constexpr float kCreep = 0.001f;

// A null item, or one without an actor, counts as standing still.
Vector3 velocityOf(CollisionableInterface* item) {
    const PhysicsActor* actor = item ? item->physicsActor() : nullptr;
    return actor ? actor->linearVelocity : Vector3{};
}

Vector3 pointThrough(const Matrix4x4& m, const Vector3& p) {
    Vector4 v{p.x, p.y, p.z, 1};
    m.transformInPlace(v);
    return {v.x, v.y, v.z};
}

// The zero w keeps the matrix's translation out, which the w of 1 in pointThrough lets in.
Vector3 directionThrough(const Matrix4x4& m, const Vector3& d) {
    Vector4 v{d.x, d.y, d.z, 0};
    m.transformInPlace(v);
    return {v.x, v.y, v.z};
}

// Applied to motion per step, not to speed: -0.0009 becomes 0, while 0.001 stays.
float creepToZero(float v) { return std::fabs(v) < kCreep ? 0 : v; }

// The earliest time within the limit at which the moving sphere reaches a corner.
bool hitCorners(const SphereSweep& sphere, const MeshTriangle& triangle, float& limit, Vector3& point) {
    const Vector3& c = sphere.centre;
    const Vector3& d = sphere.motion;
    bool found = false;
    for (const Vector3& corner : triangle.vertices) {
        const Vector3 toCorner = corner - c;
        float root = 0;
        // Solves |c + d * t - corner| = radius for t; each hit lowers the limit for the corners
        // after it.
        if (smallestPositiveRoot(dot(d, d), 2 * dot(d, c - corner),
                                 dot(toCorner, toCorner) - sphere.radius * sphere.radius, limit, root)) {
            limit = root;
            point = corner;
            found = true;
        }
    }
    return found;
}

// The earliest time within the limit at which the moving sphere reaches an edge between its ends.
bool hitEdges(const SphereSweep& sphere, const MeshTriangle& triangle, float& limit, Vector3& point) {
    const Vector3& d = sphere.motion;
    const float r2 = sphere.radius * sphere.radius;
    bool found = false;
    for (int e = 0; e < 3; ++e) {
        const Vector3& start = triangle.vertices[e];
        const Vector3 g = triangle.vertices[(e + 1) % 3] - start;
        const Vector3 h = start - sphere.centre;
        const float gg = dot(g, g);
        const float gd = dot(g, d);
        const float gh = dot(g, h);
        // Setting the squared distance from the moving centre to the edge's endless line equal to
        // r2, and scaling by -gg, gives a * t * t + b * t + c = 0. a is 0 when the sphere stands
        // still or moves along the edge.
        const float a = gd * gd - gg * dot(d, d);
        const float b = 2 * gg * dot(d, h) - 2 * gd * gh;
        const float c = gg * (r2 - dot(h, h)) + gh * gh;
        const float disc = b * b - 4 * a * c;
        if (a == 0 || disc < 0)
            continue;
        const float root = std::sqrt(disc);
        // Dividing by a negative a reverses the order of the roots, hence min and max.
        const float x1 = std::min((-b - root) / (2 * a), (-b + root) / (2 * a));
        const float x2 = std::max((-b - root) / (2 * a), (-b + root) / (2 * a));
        const float x = x1 > 0 && x1 < limit ? x1 : x2;
        if (!(x > 0 && x < limit))
            continue;
        // Where the centre projects onto the edge at time x: 0 is the start, 1 the far end. Beyond
        // them the line is touched but not the edge.
        const float f = (gd * x - gh) / gg;
        if (f < 0 || f > 1)
            continue;
        point = start + g * f;
        limit = x;
        found = true;
    }
    return found;
}

} // namespace

bool sweptBoxesOverlap(const Vector3& fixedHigh, const Vector3& fixedLow, const Vector3& movingHigh,
                       const Vector3& movingLow, const Vector3& motion) {
    // The step runs from 0 to 1; only the yes or no is returned, not the times.
    float first = 0;
    float last = 1;
    return sweptIntervals(BoxInterval{fixedLow, fixedHigh}, BoxInterval{movingLow, movingHigh}, motion, first, last);
}

int sweepSphereTriangle(const SphereSweep& sphere, const MeshTriangle& triangle, float& best, TriangleHit& hit) {
    const Vector3& n = triangle.normal;
    const Vector3& c = sphere.centre;
    const Vector3& d = sphere.motion;
    const float r = sphere.radius;
    const float k = dot(n, d);
    if (k > 0)
        return 0;
    const float s = dot(n, c) + triangle.distance;
    float t0 = 0;
    bool embedded = false;
    if (k == 0) {
        // Motion parallel to the plane leaves s unchanged, so a sphere not already across it
        // cannot reach the triangle.
        if (std::fabs(s) >= r)
            return 0;
        embedded = true;
    } else {
        // With s = 3, r = 1 and k = -4 the quotients are 1 and 0.5; after the swap t0 = 0.5 is the
        // first touch and t1 = 1 the moment the sphere has passed through.
        t0 = (-r - s) / k;
        float t1 = (r - s) / k;
        if (t0 > t1)
            std::swap(t0, t1);
        if (t0 > 1 || t1 < 0 || best <= t0)
            return 0;
        t0 = std::clamp(t0, 0.0f, 1.0f);
    }
    float time = 1;
    Vector3 point{};
    bool found = false;
    if (!embedded) {
        // Where the sphere touches the plane; a sphere already across it at the start touches it
        // at its centre's foot.
        const Vector3 face = std::fabs(s) < r && t0 == 0 ? c - n * s : c - n * r + d * t0;
        // No part of the triangle can be reached before its plane, so a face hit makes the corner
        // and edge tests needless.
        if (pointInTriangle(face, triangle.vertices[0], triangle.vertices[1], triangle.vertices[2])) {
            time = t0;
            point = face;
            found = true;
        }
    }
    if (!found) {
        found = hitCorners(sphere, triangle, time, point);
        // hitEdges stands first so that it runs even after a corner hit; time then holds the
        // corner's time, which an edge must beat.
        found = hitEdges(sphere, triangle, time, point) || found;
    }
    // On equal times the earlier triangle keeps the hit.
    if (!found || best <= time)
        return 0;
    best = time;
    hit = {point, n};
    return 1;
}

int sweepSphereMeshNode(const SphereSweep& sphere, const MeshColliderNode& node, Contact& contact) {
    if (!sweptBoxesOverlap(node.bounds.maximum(), node.bounds.minimum(), sphere.high, sphere.low, sphere.motion))
        return 0;
    float best = contact.firstTime;
    int hits = 0;
    const MeshTriangle* hitTriangle = nullptr;
    TriangleHit hit{};
    for (const MeshTriangle& triangle : node.triangles) {
        if (sweepSphereTriangle(sphere, triangle, best, hit)) {
            // Counts the triangles that lowered best, so one touched later than its predecessor
            // adds nothing.
            ++hits;
            hitTriangle = &triangle;
        }
    }
    // Must be written before the children are visited, because they read contact.firstTime as the
    // time to beat.
    if (hitTriangle) {
        contact.setPoint(0, hit.point, 0);
        contact.normal = hit.normal;
        contact.firstTime = contact.lastTime = best;
        for (int v = 0; v < 3; ++v)
            contact.setPoint(1 + v, hitTriangle->vertices[v], 0);
    }
    for (const auto& child : node.children)
        hits += sweepSphereMeshNode(sphere, *child, contact);
    return hits;
}

int sweepSphereMesh(const SurfaceSweep& sweep, Contact& contact) {
    const Matrix4x4& toWorld = sweep.mesh.worldTransform().currentMatrix();
    Matrix4x4 toMesh;
    toWorld.rigidInverse(toMesh);
    Sphere& sphere = sweep.collider.boundingSphere();
    const Vector3 centre = pointThrough(toMesh, sphere.worldTransform().position);
    // The mesh is treated as fixed and the sphere takes the relative motion: velocities 10 and 4
    // along one axis with dt 0.5 give 3.
    Vector3 motion = directionThrough(toMesh, (velocityOf(sweep.item) - velocityOf(sweep.surfaceItem)) * sweep.dt);
    motion = {creepToZero(motion.x), creepToZero(motion.y), creepToZero(motion.z)};
    // Without a hit the contact has not been written, so it goes back unchanged.
    if (sweepSphereMeshNode(SphereSweep::at(centre, sphere.radius, motion), sweep.mesh, contact) == 0)
        return 0;
    contact.normal = directionThrough(toWorld, contact.normal);
    contact.setPoint(0, pointThrough(toWorld, contact.point(0)), contact.depth(0));
    contact.itemA = sweep.item;
    contact.itemB = sweep.surfaceItem;
    combineMaterials(contact, sweep.collider, sweep.mesh);
    return 1;
}

} // namespace tq
