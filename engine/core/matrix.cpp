/*
 * Implements products, inverses, and view, mirror and projection matrices for row vectors, with
 * translation in the last row. Products and inverses finish reading their operands before the
 * destination is written, so a matrix may be its own source and target. The inverses differ in
 * cost and demands: the cofactor ones take a general matrix and may refuse, whereas the rigid one
 * relies on the caller passing only rotation and translation.
 */
#include "engine/core/matrix.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace tq {
namespace {

// Each element summed from zero over k in order: a hierarchy transform's moved row
// (hierarchy_transform.cpp) sums the same way, so that it is the product's row bit for bit.
template <int N, typename M>
float productElement(const M& a, const M& b, int r, int c) {
    float sum = 0;
    for (int k = 0; k < N; ++k)
        sum += a(r, k) * b(k, c);
    return sum;
}

template <int N, typename M>
M product(const M& a, const M& b) {
    M out;
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
            out(r, c) = productElement<N>(a, b, r, c);
    return out;
}

} // namespace

Matrix3x3 operator*(const Matrix3x3& a, const Matrix3x3& b) { return product<3>(a, b); }

Matrix3x3 transposed(const Matrix3x3& m) {
    Matrix3x3 t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t(r, c) = m(c, r);
    return t;
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) { return product<4>(a, b); }

void Matrix3x3::multiply(Matrix3x3& destination, const Matrix3x3& source) const {
    destination = source * *this;
}

bool Matrix3x3::inverse(Matrix3x3& out) const {
    const float a = m[0], b = m[1], c = m[2];
    const float d = m[3], e = m[4], f = m[5];
    const float g = m[6], h = m[7], i = m[8];
    // Cofactors of the first row. They give the determinant and, once scaled, form the inverse's
    // first column: for a diagonal of 2, 4, 5, c0 is 20, det is 40 and the first element becomes
    // 0.5.
    const float c0 = e * i - f * h, c1 = f * g - d * i, c2 = d * h - e * g;
    const float det = a * c0 + b * c1 + c * c2;
    // NaN compares unequal to 0, so it needs a test of its own.
    if (det == 0 || std::isnan(det))
        return false;
    const float s = 1 / det;
    out.m[0] = c0 * s, out.m[1] = (c * h - b * i) * s, out.m[2] = (b * f - c * e) * s;
    out.m[3] = c1 * s, out.m[4] = (a * i - c * g) * s, out.m[5] = (c * d - a * f) * s;
    out.m[6] = c2 * s, out.m[7] = (b * g - a * h) * s, out.m[8] = (a * e - b * d) * s;
    return true;
}

Vector3 Matrix3x3::normalizeRows() {
    float lengths[3];
    for (int r = 0; r < 3; ++r) {
        const Vector3 v = row(r);
        lengths[r] = length(v);
        // A NaN length fails this test as well and leaves its row alone. A row (0, 3, 4) becomes
        // (0, 0.6, 0.8) and reports 5.
        if (lengths[r] > 0)
            setRow(r, v * (1 / lengths[r]));
    }
    return {lengths[0], lengths[1], lengths[2]};
}

void Matrix4x4::multiply(Matrix4x4& destination, const Matrix4x4& source) const {
    destination = source * *this;
}

void Matrix4x4::preMultiply(const Matrix4x4& a) { *this = a * *this; }

Matrix4x4 Matrix4x4::scaled(float s) const {
    Matrix4x4 out;
    for (int i = 0; i < 16; ++i)
        out.m[i] = m[i] * s;
    return out;
}

void Matrix4x4::transform(const Vector4& v, Vector4& result) const {
    // The rows weighted by the vector's components are the product v * M. With w = 1 the last row
    // adds the whole translation; with w = 0 a direction is turned and scaled but not moved.
    result = row(0) * v.x + row(1) * v.y + row(2) * v.z + row(3) * v.w;
}

// Input and output are one object here, which works because transform completes the sum before
// assigning it.
void Matrix4x4::transformInPlace(Vector4& v) const { transform(v, v); }

void Matrix4x4::transpose() {
    // Visits only the elements above the diagonal: going over all sixteen would swap each pair
    // twice and restore the matrix.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap((*this)(r, c), (*this)(c, r));
}

void Matrix4x4::assignTransposed(const Matrix4x4& source) {
    *this = source;
    transpose();
}

bool Matrix4x4::invert() { return inverse(*this); }

bool Matrix4x4::inverse(Matrix4x4& out) const {
    // Laplace expansion over the 2x2 minors of the upper two rows (s) and the lower two (c).
    const Matrix4x4& a = *this;
    const float s0 = a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1);
    const float s1 = a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2);
    const float s2 = a(0, 0) * a(1, 3) - a(1, 0) * a(0, 3);
    const float s3 = a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2);
    const float s4 = a(0, 1) * a(1, 3) - a(1, 1) * a(0, 3);
    const float s5 = a(0, 2) * a(1, 3) - a(1, 2) * a(0, 3);
    const float c5 = a(2, 2) * a(3, 3) - a(3, 2) * a(2, 3);
    const float c4 = a(2, 1) * a(3, 3) - a(3, 1) * a(2, 3);
    const float c3 = a(2, 1) * a(3, 2) - a(3, 1) * a(2, 2);
    const float c2 = a(2, 0) * a(3, 3) - a(3, 0) * a(2, 3);
    const float c1 = a(2, 0) * a(3, 2) - a(3, 0) * a(2, 2);
    const float c0 = a(2, 0) * a(3, 1) - a(3, 0) * a(2, 1);
    // For a scale of 2, 3, 4 the minors s0 = 6 and c5 = 4 give 24, and the inverse's first element
    // is 3 * 4 / 24 = 0.5.
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // Written as a negated comparison so that a NaN determinant is refused together with zero.
    if (!(std::fabs(det) > 0))
        return false;
    const float k = 1 / det;
    const Matrix4x4 inv{{
        (a(1, 1) * c5 - a(1, 2) * c4 + a(1, 3) * c3) * k,
        (-a(0, 1) * c5 + a(0, 2) * c4 - a(0, 3) * c3) * k,
        (a(3, 1) * s5 - a(3, 2) * s4 + a(3, 3) * s3) * k,
        (-a(2, 1) * s5 + a(2, 2) * s4 - a(2, 3) * s3) * k,
        (-a(1, 0) * c5 + a(1, 2) * c2 - a(1, 3) * c1) * k,
        (a(0, 0) * c5 - a(0, 2) * c2 + a(0, 3) * c1) * k,
        (-a(3, 0) * s5 + a(3, 2) * s2 - a(3, 3) * s1) * k,
        (a(2, 0) * s5 - a(2, 2) * s2 + a(2, 3) * s1) * k,
        (a(1, 0) * c4 - a(1, 1) * c2 + a(1, 3) * c0) * k,
        (-a(0, 0) * c4 + a(0, 1) * c2 - a(0, 3) * c0) * k,
        (a(3, 0) * s4 - a(3, 1) * s2 + a(3, 3) * s0) * k,
        (-a(2, 0) * s4 + a(2, 1) * s2 - a(2, 3) * s0) * k,
        (-a(1, 0) * c3 + a(1, 1) * c1 - a(1, 2) * c0) * k,
        (a(0, 0) * c3 - a(0, 1) * c1 + a(0, 2) * c0) * k,
        (-a(3, 0) * s3 + a(3, 1) * s1 - a(3, 2) * s0) * k,
        (a(2, 0) * s3 - a(2, 1) * s1 + a(2, 2) * s0) * k,
    }};
    out = inv;
    return true;
}

void Matrix4x4::rigidInverse(Matrix4x4& out) const {
    const Vector3 t{m[12], m[13], m[14]};
    Matrix4x4 inv;
    for (int r = 0; r < 3; ++r) {
        const Vector3 axis{(*this)(r, 0), (*this)(r, 1), (*this)(r, 2)};
        for (int c = 0; c < 3; ++c)
            inv(c, r) = (*this)(r, c);
        // The transposed rotation undoes the turn, so the translation has to be negated and
        // measured along the old axes. With rows (0, 1, 0), (-1, 0, 0), (0, 0, 1) and translation
        // (5, 0, 0), the new last row starts (0, 5, 0), which takes (5, 0, 0) back to the origin.
        inv(3, r) = -dot(t, axis);
    }
    out = inv;
}

void Matrix4x4::lookAlong(const Vector3& direction) {
    const Vector3 d = normalize(direction);
    const Vector3 side = normalize(cross(d, Vector3{0, 1, 0}));
    const Vector3 up = normalize(cross(side, d));
    Matrix4x4 view;
    // The axes become columns, so that a row vector times this matrix gives its distances along
    // side, up and backward. Looking along (0, 0, -1) gives the identity: the view faces -z.
    const Vector3 columns[3] = {side, up, -d};
    for (int c = 0; c < 3; ++c) {
        view(0, c) = columns[c].x;
        view(1, c) = columns[c].y;
        view(2, c) = columns[c].z;
    }
    preMultiply(view);
}

Matrix4x4 Matrix4x4::reflection(const Vector4& plane) {
    const float n[3] = {plane.x, plane.y, plane.z};
    Matrix4x4 out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            out(r, c) = (r == c ? 1.0f : 0.0f) - 2 * n[r] * n[c];
        // Moves the mirror off the origin. For the plane y = 2, given as (0, 1, 0, -2), y is
        // negated and 4 is added, so y = 5 lands on -1.
        out(3, r) = -2 * plane.w * n[r];
    }
    return out;
}

Matrix4x4 Matrix4x4::orthographic(double left, double right, double bottom, double top, double near,
                                  double far) {
    Matrix4x4 out;
    out(0, 0) = static_cast<float>(2 / (right - left));
    out(1, 1) = static_cast<float>(2 / (top - bottom));
    out(2, 2) = static_cast<float>(-2 / (far - near));
    out(3, 0) = static_cast<float>(-(right + left) / (right - left));
    out(3, 1) = static_cast<float>(-(top + bottom) / (top - bottom));
    // The viewer looks along -z: with near 1 and far 3, z = -1 gives 1 - 2 = -1 and z = -3 gives 3
    // - 2 = 1.
    out(3, 2) = static_cast<float>(-(far + near) / (far - near));
    return out;
}

Matrix4x4 Matrix4x4::perspective(double fovY, double aspect, double near, double far) {
    const double f = 1 / std::tan(fovY * std::numbers::pi / 180 / 2);
    Matrix4x4 out;
    out(0, 0) = static_cast<float>(f / aspect);
    out(1, 1) = static_cast<float>(f);
    out(2, 2) = static_cast<float>(-far / (far - near));
    // Puts -z into w, so the later division by w shrinks distant things. With near 1 and far 3, z
    // = -3 gives depth 4.5 - 1.5 = 3 and w = 3, hence 1 after the division.
    out(2, 3) = -1;
    out(3, 2) = static_cast<float>(-near * far / (far - near));
    // Clears the identity's 1, which would otherwise be added to w.
    out(3, 3) = 0;
    return out;
}

} // namespace tq
