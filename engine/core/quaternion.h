#pragma once

#include "engine/core/matrix.h"
#include "engine/core/vector.h"

namespace tq {

// A rotation as a quaternion, stored w, x, y, z. Products are Hamilton products: rotating by
// a * b turns by b first, then by a.
struct Quaternion {
    float w = 1;
    float x = 0;
    float y = 0;
    float z = 0;

    // this = this * q.
    void multiply(const Quaternion& q);
    // Scales to unit length; a quaternion of length 0 becomes the identity.
    void normalize();

    // Angle in radians; the axis is normalised first only when asked.
    static Quaternion fromAxisAngle(float angle, const Vector3& axis, bool normalizeAxis);
    // qx * qy * qz of the three axis rotations (radians), normalised.
    static Quaternion fromEuler(float x, float y, float z);
    // From a rotation matrix whose rows are the rotated axes; normalised.
    static Quaternion fromMatrix3x3(const Matrix3x3& m);
    // Writes the rotation into the upper 3x3 of out (rows are the rotated axes); the rest of out
    // is left as it is.
    void toRotationMatrix(Matrix4x4& out) const;

    // q * (0, v) * conjugate(q), the vector part (scaled by the squared length of a non-unit q).
    Vector3 rotate(const Vector3& v) const;
    // this = fromAxisAngle(angle, normalised axis) * this: a turn about a fixed (world) axis.
    void rotateAbout(float angle, const Vector3& axis);

    // Normalised linear interpolation along the shorter way.
    static Quaternion nlerp(const Quaternion& a, const Quaternion& b, float t);
    // Spherical interpolation along the shorter way at constant angular speed; falls back to
    // nlerp where the inputs are (nearly) equal or a quarter turn apart in four dimensions.
    static Quaternion slerp(const Quaternion& a, const Quaternion& b, float t);
    // Weighted sum of three rotations, each turned to the side of the sum so far, normalised.
    static Quaternion blend3(const Quaternion& a, const Quaternion& b, const Quaternion& c, float wa,
                             float wb, float wc);

    friend constexpr bool operator==(const Quaternion&, const Quaternion&) = default;
};

// Component-wise arithmetic, for blending.
constexpr Quaternion operator+(const Quaternion& a, const Quaternion& b) {
    return {a.w + b.w, a.x + b.x, a.y + b.y, a.z + b.z};
}
constexpr Quaternion operator*(const Quaternion& q, float s) { return {q.w * s, q.x * s, q.y * s, q.z * s}; }
constexpr float dot(const Quaternion& a, const Quaternion& b) {
    return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
}
// The Hamilton product.
constexpr Quaternion operator*(const Quaternion& a, const Quaternion& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

} // namespace tq
