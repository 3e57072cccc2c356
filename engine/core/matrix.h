#pragma once

#include "engine/core/vector.h"

// Square float matrices stored row-major (element [r][c] at r * n + c) and used with row vectors:
// a point p maps to p * M, the translation of a 4x4 is its last row, and "A, then B" is A * B.
// Default construction gives the identity.
namespace tq {

struct Matrix2x2 {
    float m[4] = {1, 0, 0, 1};

    constexpr float operator()(int r, int c) const { return m[r * 2 + c]; }
    constexpr float& operator()(int r, int c) { return m[r * 2 + c]; }
    friend constexpr bool operator==(const Matrix2x2&, const Matrix2x2&) = default;
};

struct Matrix3x3 {
    float m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    constexpr float operator()(int r, int c) const { return m[r * 3 + c]; }
    constexpr float& operator()(int r, int c) { return m[r * 3 + c]; }
    constexpr Vector3 row(int r) const { return {m[r * 3], m[r * 3 + 1], m[r * 3 + 2]}; }
    constexpr void setRow(int r, const Vector3& v) {
        m[r * 3] = v.x;
        m[r * 3 + 1] = v.y;
        m[r * 3 + 2] = v.z;
    }

    // destination = source * this; destination may be either operand.
    void multiply(Matrix3x3& destination, const Matrix3x3& source) const;
    // False, with out untouched, when the determinant is exactly 0 or not a number.
    bool inverse(Matrix3x3& out) const;
    // Scales each row to unit length and returns the three former lengths (the scale of a
    // rotation-and-scale matrix). A row of length 0 is left as it is.
    Vector3 normalizeRows();

    friend constexpr bool operator==(const Matrix3x3&, const Matrix3x3&) = default;
};

Matrix3x3 operator*(const Matrix3x3& a, const Matrix3x3& b);
// Element (r, c) of the result is element (c, r) of m.
Matrix3x3 transposed(const Matrix3x3& m);

struct Matrix4x4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    constexpr float operator()(int r, int c) const { return m[r * 4 + c]; }
    constexpr float& operator()(int r, int c) { return m[r * 4 + c]; }
    constexpr Vector4 row(int r) const { return {m[r * 4], m[r * 4 + 1], m[r * 4 + 2], m[r * 4 + 3]}; }
    constexpr void setRow(int r, const Vector4& v) {
        m[r * 4] = v.x;
        m[r * 4 + 1] = v.y;
        m[r * 4 + 2] = v.z;
        m[r * 4 + 3] = v.w;
    }

    // destination = source * this (source applied first); destination may be either operand.
    void multiply(Matrix4x4& destination, const Matrix4x4& source) const;
    // this = a * this.
    void preMultiply(const Matrix4x4& a);
    Matrix4x4 scaled(float s) const;
    void transform(const Vector4& v, Vector4& result) const;
    void transformInPlace(Vector4& v) const;
    // The turn and scale rows. Inline: every move of a box reads them.
    Matrix3x3 toMatrix3x3() const {
        Matrix3x3 out;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out(r, c) = (*this)(r, c);
        return out;
    }
    void transpose();
    void assignTransposed(const Matrix4x4& source);

    // Cofactor inverses. Both refuse (false) when the determinant's magnitude is not above 0;
    // the refused matrix, or out, is left unchanged.
    bool invert();
    bool inverse(Matrix4x4& out) const;
    // Inverse of a rotation-plus-translation matrix; wrong for any other kind (scale, shear).
    void rigidInverse(Matrix4x4& out) const;

    // Pre-multiplies by the view rotation that looks along the direction with +y as up; the
    // translation row stays. A direction parallel to +y has no defined side axis: callers avoid it.
    void lookAlong(const Vector3& direction);

    // The mirror through the plane n.p + d = 0, given as (n.x, n.y, n.z, d) with n of unit length.
    static Matrix4x4 reflection(const Vector4& plane);
    // Depth runs from -1 at near to 1 at far.
    static Matrix4x4 orthographic(double left, double right, double bottom, double top, double near,
                                  double far);
    // fovY in degrees. Depth runs from 0 at near to 1 at far (not -1..1 as orthographic).
    static Matrix4x4 perspective(double fovY, double aspect, double near, double far);

    friend constexpr bool operator==(const Matrix4x4&, const Matrix4x4&) = default;
};

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);

inline constexpr Matrix3x3 kIdentity3x3{};
inline constexpr Matrix4x4 kIdentity4x4{};

} // namespace tq
