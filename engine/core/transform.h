#pragma once

#include "engine/core/matrix.h"
#include "engine/core/quaternion.h"
#include "engine/core/vector.h"

#include <cstdint>

namespace tq {

// The placement of anything in space: position, rotation and scale, with the matrix (scale, then
// rotation, then translation) and its inverse cached behind version counters.
//
// Whoever writes position, rotation or scale increments `version`; the matrix is current while
// `matrixVersion == version`, the inverse while also `inverseVersion == matrixVersion`. Versions
// only grow, so observers compare them for equality, never the matrices. Reading a stale
// transform rebuilds its caches, so a transform that may be stale is read by one thread at a time.
//
// The members sit in the order a moving object's step reaches them: the versions, the position,
// whether the turn is built and the matrix first, so that a world that only moved is read and
// written within its first 104 bytes; then what a rebuild of the turn reads; the inverse and the
// rotation matrix, which no step asks for, last.
class Transform {
public:
    uint64_t version = 1;
    uint64_t matrixVersion = 0;
    Vector3 position{0, 0, 0};

private:
    // Whether the matrix's first three rows were built from rotationBuilt_ and scaleBuilt_ below
    // and normalising that rotation left it as it was; cleared when the matrix is set from outside.
    bool turnBuilt_ = false;

public:
    Matrix4x4 matrix;
    Quaternion rotation;
    Vector3 scale{1, 1, 1};

private:
    // The rotation and scale the matrix's first three rows were last built from.
    Quaternion rotationBuilt_;
    Vector3 scaleBuilt_{};

public:
    uint64_t inverseVersion = 0;
    // The rotation alone, rows being the rotated axes; all zero until the first rebuild.
    Matrix3x3 rotationMatrix{{0, 0, 0, 0, 0, 0, 0, 0, 0}};
    Matrix4x4 inverse;

    Transform() = default;
    // Decomposes m; the cached matrix is m itself, bit for bit.
    explicit Transform(const Matrix4x4& m);
    // Copies position, scale and rotation only: the copy's caches rebuild on first use.
    Transform(const Transform& other);
    // Takes position, scale and rotation and increments the version, so that whoever watches
    // this transform sees the change.
    Transform& operator=(const Transform& other);
    virtual ~Transform() = default;

    // Sets the position and increments the version: the one way to move a transform.
    void moveTo(const Vector3& newPosition) {
        position = newPosition;
        ++version;
    }

    // The transform in world space: this one for a plain transform.
    virtual Transform& world() { return *this; }

    // Normalises the rotation and rebuilds the matrix and the rotation matrix. A transform that
    // only moved since the last rebuild (the same rotation and scale, bit for bit, its rotation
    // already normalised) takes the new position alone: the rest would come out the same.
    void updateMatrix();
    // The matrix, rebuilt first when stale. Inline: every world query and box move reads it.
    const Matrix4x4& currentMatrix() {
        if (matrixVersion != version)
            updateMatrix();
        return matrix;
    }
    // Decomposes m into position, rotation and scale (row lengths) and caches m as the matrix.
    void setMatrix(const Matrix4x4& m);
    // Caches m, whose turn and scale rows are those of the cached matrix, as the matrix: only the
    // position moves (taken from m's last row), with the version.
    void setMovedMatrix(const Matrix4x4& m);
    // The same for a matrix that differs from the cached one in its last row alone, given here.
    void setMovedRow(const Vector4& row);
    // The inverse of the matrix, rebuilding what is stale; a singular matrix keeps the previous
    // inverse.
    const Matrix4x4& inverseMatrix();

    // out = other's matrix * this matrix: other applied first, then this.
    void multiply(Matrix4x4& out, Transform& other);
    // (p, 1) * matrix.
    Vector3 transformPoint(const Vector3& p);
    // Turns so that the z axis points along the unit direction.
    void turnTowards(const Vector3& direction);

    // Position and scale linear, rotation spherical; t is not clamped.
    void interpolate(const Transform& a, const Transform& b, float t);
    // Weighted sums of positions and scales, sign-corrected weighted sum of rotations.
    void blend3(const Transform& a, const Transform& b, const Transform& c, float wa, float wb, float wc);
    // An offset applied by parts: positions summed, scales multiplied component by component,
    // rotations summed component by component and normalised (not composed).
    static Transform add(const Transform& a, const Transform& b);

private:
    Transform(const Vector3& position, const Vector3& scale, const Quaternion& rotation);

    void buildTurnAndScale();
};

} // namespace tq
