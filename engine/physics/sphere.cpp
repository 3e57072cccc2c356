#include "engine/physics/sphere.h"

#include <cmath>
#include <limits>

namespace tq {

std::unique_ptr<Collider> Sphere::clone() const { return std::make_unique<Sphere>(*this); }

void Sphere::moveTo(const Vector3& centre, float newRadius) {
    radius = newRadius;
    moveTo(centre);
}

Matrix3x3& Sphere::inertiaTensor(Matrix3x3& out) const {
    const float moment = 0.4f * mass() * radius * radius;
    out = Matrix3x3{{moment, 0, 0, 0, moment, 0, 0, 0, moment}};
    return out;
}

void Sphere::enclose(Sphere& out, Sphere& a, Sphere& b) {
    const Vector3 ca = a.worldTransform().position;
    const Vector3 cb = b.worldTransform().position;
    const float ra = a.radius;
    const float rb = b.radius;
    const Vector3 between = cb - ca;
    const float d2 = dot(between, between);
    // Negated so that two infinite radii (a difference that is not a number) count as one
    // sphere holding the other instead of spreading NaN into the centre.
    if (!((rb - ra) * (rb - ra) < d2)) {
        // The larger sphere's centre, not its transform: out keeps its own parent.
        const bool aLarger = rb < ra;
        out.moveTo(aLarger ? ca : cb, aLarger ? ra : rb);
        return;
    }
    const float d = std::sqrt(d2);
    const float r = (ra + d + rb) * 0.5f;
    out.moveTo(ca + between * ((r - ra) / d), r);
}

Sphere& rayBoundingSphere() {
    static Sphere sphere(std::numeric_limits<float>::infinity());
    return sphere;
}

Sphere& planeBoundingSphere() {
    static Sphere sphere(std::numeric_limits<float>::infinity());
    return sphere;
}

Sphere& infiniteBoundingSphere() {
    static Sphere sphere(std::numeric_limits<float>::infinity());
    return sphere;
}

} // namespace tq
