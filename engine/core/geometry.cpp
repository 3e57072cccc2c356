/*
 * Closed-form solvers that work from their arguments alone and share no state. The quadratic and
 * the circumcentre test their divisor for exactly zero first, the ray divides untested, and the
 * triangle test needs no division.
 */
#include "engine/core/geometry.h"

#include <cmath>
#include <utility>

namespace tq {

bool smallestPositiveRoot(float a, float b, float c, float limit, float& out) {
    const float discriminant = b * b - 4 * a * c;
    if (a == 0 || discriminant < 0)
        return false;
    const float root = std::sqrt(discriminant);
    float r1 = (-b - root) / (2 * a);
    float r2 = (-b + root) / (2 * a);
    // A negative a reverses the order: -x^2 + 3x - 2 gives r1 = 2 and r2 = 1 before the swap.
    if (r1 > r2)
        std::swap(r1, r2);
    for (const float r : {r1, r2})
        if (r > 0 && r < limit) {
            out = r;
            return true;
        }
    return false;
}

Vector3 unprojectToGround(const Matrix4x4& inverseProjection, const Matrix4x4& inverseView, float x, float y) {
    Vector4 near{x, y, 0, 1};
    Vector4 far{x, y, 1, 1};
    inverseProjection.transformInPlace(near);
    inverseProjection.transformInPlace(far);
    near *= 1 / near.w;
    far *= 1 / far.w;
    inverseView.transformInPlace(near);
    inverseView.transformInPlace(far);
    // Steps along the line to z = 0: with near.z 10 and far.z -30 the factor is -0.25, so the hit
    // lies a quarter of the way to far.
    const Vector4 hit = near - (far - near) * (near.z / (far.z - near.z));
    return {hit.x, hit.y, hit.z};
}

Vector2 circumcenter2D(const Vector2& a, const Vector2& b, const Vector2& c) {
    const float g = 2 * ((c.y - b.y) * (b.x - a.x) - (c.x - b.x) * (b.y - a.y));
    if (g == 0)
        return a;
    // With a as the origin, g is twice the cross product of (b - a) and (c - a).
    const Vector2 ab = b - a, ac = c - a;
    const float abSq = dot(ab, ab), acSq = dot(ac, ac);
    // For (0, 0), (2, 0) and (0, 2), g is 8 and the centre (1, 1).
    return a + Vector2{(ac.y * abSq - ab.y * acSq) / g, (ab.x * acSq - ac.x * abSq) / g};
}

bool pointInTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c) {
    const Vector3 e = b - a, f = c - a, g = p - a;
    const float ee = dot(e, e), ef = dot(e, f), eg = dot(e, g), ff = dot(f, f), fg = dot(f, g);
    const float den = ee * ff - ef * ef;
    const float u = ff * eg - ef * fg;
    const float v = ee * fg - ef * eg;
    // Both u and v are barycentric weights multiplied by den, hence the comparison with den
    // instead of 1; a den of 0 admits no point.
    return u >= 0 && v >= 0 && u + v < den;
}

Vector3 triangleNormal(const Vector3& p1, const Vector3& p2, const Vector3& p3) {
    return normalize(cross(p3 - p2, p1 - p2));
}

} // namespace tq
