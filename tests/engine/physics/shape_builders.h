#pragma once

// Shapes placed and updated in one call, for the physics tests.

#include "engine/physics/aligned_box.h"
#include "engine/physics/box.h"
#include "engine/physics/frustum.h"
#include "engine/physics/plane_collider.h"
#include "engine/physics/ray.h"
#include "engine/physics/sphere.h"

namespace tq::test {

inline Transform placement(const Vector3& position, const Quaternion& rotation = {}, const Vector3& scale = {1, 1, 1}) {
    Transform t;
    t.position = position;
    t.rotation = rotation;
    t.scale = scale;
    return t;
}

inline Sphere sphereAt(const Vector3& centre, float radius) {
    Sphere s(radius);
    s.setTransform(placement(centre));
    return s;
}

inline Box boxAt(const Vector3& centre, const Vector3& half, const Quaternion& rotation = {}) {
    Box b;
    b.setHalfLengths(half);
    b.setTransform(placement(centre, rotation));
    return b;
}

inline AlignedBox alignedBoxAt(const Vector3& centre, const Vector3& half, const Quaternion& rotation = {}) {
    AlignedBox b;
    b.setHalfLengths(half);
    b.setTransform(placement(centre, rotation));
    return b;
}

inline Ray rayFrom(const Vector3& origin, const Vector3& direction, float length) {
    Ray r(direction, length);
    r.setTransform(placement(origin));
    return r;
}

// The plane n . x + d = 0 as partitions keep it: written directly, never updated.
inline PlaneCollider plane(const Vector3& normal, float distance, bool halfSpace = false) {
    return PlaneCollider(normal, distance, halfSpace);
}

// The default frustum (60 degrees, 16:9, near 0.1, far 100) at the origin, looking down -z.
inline Frustum defaultFrustum() {
    Frustum f;
    f.update();
    return f;
}

} // namespace tq::test
