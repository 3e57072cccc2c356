#include "engine/core/quaternion.h"

#include <cmath>

namespace tq {
namespace {

// The largest diagonal element of m, ties going to the later one.
int largestDiagonal(const Matrix3x3& m) {
    int best = 0;
    for (int i = 1; i < 3; ++i)
        if (m(i, i) >= m(best, best))
            best = i;
    return best;
}

// Where the trace is too small for a stable w, solve for the component of the largest diagonal
// axis first; the components are addressed as x, y, z rotated to start at that axis.
Quaternion fromDominantAxis(const Matrix3x3& m, int i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    const float s = 2 * std::sqrt(1 + m(i, i) - m(j, j) - m(k, k));
    float v[3];
    v[i] = s / 4;
    v[j] = (m(j, i) + m(i, j)) / s;
    v[k] = (m(k, i) + m(i, k)) / s;
    return {(m(j, k) - m(k, j)) / s, v[0], v[1], v[2]};
}

} // namespace

void Quaternion::multiply(const Quaternion& q) { *this = *this * q; }

void Quaternion::normalize() {
    const float len = std::sqrt(dot(*this, *this));
    if (len > 0)
        *this = *this * (1 / len);
    else
        *this = Quaternion{};
}

Quaternion Quaternion::fromAxisAngle(float angle, const Vector3& axis, bool normalizeAxis) {
    const Vector3 a = normalizeAxis ? tq::normalize(axis) : axis;
    const float s = std::sin(angle / 2);
    return {std::cos(angle / 2), a.x * s, a.y * s, a.z * s};
}

Quaternion Quaternion::fromEuler(float x, float y, float z) {
    Quaternion q = fromAxisAngle(x, {1, 0, 0}, false) * fromAxisAngle(y, {0, 1, 0}, false) *
                   fromAxisAngle(z, {0, 0, 1}, false);
    q.normalize();
    return q;
}

Quaternion Quaternion::fromMatrix3x3(const Matrix3x3& m) {
    // w is solved for directly only while the trace is positive (|w| above 1/2): nearer a half
    // turn, dividing by a small w would magnify the rounding of the matrix into a wrong rotation.
    const float trace = m(0, 0) + m(1, 1) + m(2, 2);
    Quaternion q;
    if (trace > 0) {
        const float s = 2 * std::sqrt(trace + 1);
        q = {s / 4, (m(1, 2) - m(2, 1)) / s, (m(2, 0) - m(0, 2)) / s, (m(0, 1) - m(1, 0)) / s};
    } else {
        q = fromDominantAxis(m, largestDiagonal(m));
    }
    q.normalize();
    return q;
}

void Quaternion::toRotationMatrix(Matrix4x4& out) const {
    out(0, 0) = 1 - 2 * (y * y + z * z);
    out(0, 1) = 2 * (x * y + w * z);
    out(0, 2) = 2 * (x * z - w * y);
    out(1, 0) = 2 * (x * y - w * z);
    out(1, 1) = 1 - 2 * (x * x + z * z);
    out(1, 2) = 2 * (y * z + w * x);
    out(2, 0) = 2 * (x * z + w * y);
    out(2, 1) = 2 * (y * z - w * x);
    out(2, 2) = 1 - 2 * (x * x + y * y);
}

Vector3 Quaternion::rotate(const Vector3& v) const {
    const Vector3 u{x, y, z};
    return v * (w * w - tq::dot(u, u)) + u * (2 * tq::dot(u, v)) + cross(u, v) * (2 * w);
}

void Quaternion::rotateAbout(float angle, const Vector3& axis) {
    *this = fromAxisAngle(angle, axis, true) * *this;
}

Quaternion Quaternion::nlerp(const Quaternion& a, const Quaternion& b, float t) {
    const float sign = dot(a, b) > 0 ? 1.0f : -1.0f;
    Quaternion q = a * (1 - t) + b * (t * sign);
    q.normalize();
    return q;
}

Quaternion Quaternion::slerp(const Quaternion& a, const Quaternion& b, float t) {
    const float d = dot(a, b);
    const float ad = std::fabs(d);
    if (ad < 1e-5f || ad > 0.999999f)
        return nlerp(a, b, t);
    // One arc cosine and one sine-cosine pair: sin(angle) follows from its cosine ad (1 - ad is
    // exact here, so the product keeps its precision near ad = 1), and
    // sin((1 - t) angle) = sin(angle) cos(t angle) - cos(angle) sin(t angle).
    const float angle = std::acos(ad);
    const float inverseSine = 1 / std::sqrt((1 - ad) * (1 + ad));
    const float part = t * angle;
    const float sinPart = std::sin(part);
    const float wb = sinPart * inverseSine;
    const float wa = std::cos(part) - ad * wb;
    return a * wa + b * (d >= 0 ? wb : -wb);
}

Quaternion Quaternion::blend3(const Quaternion& a, const Quaternion& b, const Quaternion& c, float wa, float wb,
                              float wc) {
    Quaternion r = a * wa + b * (wb * (dot(a, b) > 0 ? 1.0f : -1.0f));
    r = r + c * (wc * (dot(r, c) > 0 ? 1.0f : -1.0f));
    r.normalize();
    return r;
}

} // namespace tq
