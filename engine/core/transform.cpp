/*
 * Position, rotation and scale are the source, and the matrices are caches brought up to date on
 * demand by comparing version counters. Changes to the parts only raise the version; the next read
 * through currentMatrix rebuilds, redoing the rotation and scale rows only when those inputs
 * differ. The matrix setters go the other way, storing a given matrix as current and deriving
 * parts from it.
 */
#include "engine/core/transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace tq {
namespace {

Vector3 lerp(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * t; }

Vector3 componentProduct(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

template <class T>
bool sameBits(const T& a, const T& b) {
    // Comparing bits makes 0 and -0 differ, which costs at most a needless rebuild, and lets an
    // unchanged NaN match itself.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

} // namespace

Transform::Transform(const Matrix4x4& m) { setMatrix(m); }

// The copy's matrixVersion starts at 0, so version 2 marks its caches as stale.
Transform::Transform(const Transform& other)
    : version(2), position(other.position), rotation(other.rotation), scale(other.scale) {}

Transform::Transform(const Vector3& position, const Vector3& scale, const Quaternion& rotation)
    : position(position), rotation(rotation), scale(scale) {}

Transform& Transform::operator=(const Transform& other) {
    position = other.position;
    scale = other.scale;
    rotation = other.rotation;
    // The counter is raised, not copied: the other's version could equal matrixVersion here and
    // make the old matrix look current.
    ++version;
    return *this;
}

void Transform::updateMatrix() {
    if (!turnBuilt_ || !sameBits(rotation, rotationBuilt_) || !sameBits(scale, scaleBuilt_))
        buildTurnAndScale();
    matrix.setRow(3, {position.x, position.y, position.z, 1});
    matrixVersion = version;
}

// The first three rows depend on the rotation and scale alone; a rotation that normalising leaves
// as it was lets the next rebuild with the same two skip them.
void Transform::buildTurnAndScale() {
    const Quaternion given = rotation;
    rotation.normalize();
    rotation.toRotationMatrix(matrix);
    for (int r = 0; r < 3; ++r)
        matrix(r, 3) = 0;
    // Taken before the scaling below, so that it holds the rotation alone.
    rotationMatrix = matrix.toMatrix3x3();
    const float s[3] = {scale.x, scale.y, scale.z};
    // Points are row vectors, so scaling row r stretches the object along its own axis r: a scale
    // of (2, 1, 1) doubles the first row alone.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            matrix(r, c) *= s[r];
    rotationBuilt_ = rotation;
    scaleBuilt_ = scale;
    turnBuilt_ = sameBits(given, rotation);
}

void Transform::setMatrix(const Matrix4x4& m) {
    Matrix3x3 axes = m.toMatrix3x3();
    // normalizeRows returns the row lengths and leaves unit rows in axes, which the quaternion
    // conversion below then reads.
    scale = axes.normalizeRows();
    rotation = Quaternion::fromMatrix3x3(axes);
    // The unit rows are the rotation: readers of the rotation matrix see it without a rebuild.
    rotationMatrix = axes;
    position = {m(3, 0), m(3, 1), m(3, 2)};
    ++version;
    matrix = m;
    matrixVersion = version;
    // The rows came from m and not from the parts, so the next change of version must rebuild them
    // in full.
    turnBuilt_ = false;
}

void Transform::setMovedMatrix(const Matrix4x4& m) {
    position = {m(3, 0), m(3, 1), m(3, 2)};
    ++version;
    matrix = m;
    matrixVersion = version;
    turnBuilt_ = false;
}

void Transform::setMovedRow(const Vector4& row) {
    position = {row.x, row.y, row.z};
    ++version;
    matrix.setRow(3, row);
    matrixVersion = version;
    turnBuilt_ = false;
}

const Matrix4x4& Transform::inverseMatrix() {
    // The first test also catches a new transform, whose inverse and matrix versions are both 0
    // and would seem to match.
    if (matrixVersion != version || inverseVersion != matrixVersion) {
        currentMatrix().inverse(inverse);
        inverseVersion = matrixVersion;
    }
    return inverse;
}

void Transform::multiply(Matrix4x4& out, Transform& other) { out = other.currentMatrix() * currentMatrix(); }

Vector3 Transform::transformPoint(const Vector3& p) {
    Vector4 v{p.x, p.y, p.z, 1};
    currentMatrix().transformInPlace(v);
    return {v.x, v.y, v.z};
}

void Transform::turnTowards(const Vector3& direction) {
    // Called for its effect: it brings rotationMatrix up to date before its rows are read.
    currentMatrix();
    const Vector3 z = rotationMatrix.row(2);
    // Rounding can push the dot product just past 1, where acos gives NaN.
    const float angle = std::acos(std::clamp(dot(z, direction), -1.0f, 1.0f));
    // For an opposite direction the cross product vanishes and gives no axis, so the turn is made
    // about the y row, which is perpendicular to z.
    if (std::fabs(std::numbers::pi_v<float> - angle) < 0.001f)
        rotation.rotateAbout(angle, rotationMatrix.row(1));
    else if (angle > 1e-5f)
        rotation.rotateAbout(angle, cross(z, direction));
    ++version;
}

void Transform::interpolate(const Transform& a, const Transform& b, float t) {
    position = lerp(a.position, b.position, t);
    scale = lerp(a.scale, b.scale, t);
    rotation = Quaternion::slerp(a.rotation, b.rotation, t);
    ++version;
}

// The weights are used as given: a sum of 0.5 would halve a position and scale shared by all
// three.
void Transform::blend3(const Transform& a, const Transform& b, const Transform& c, float wa, float wb, float wc) {
    position = a.position * wa + b.position * wb + c.position * wc;
    scale = a.scale * wa + b.scale * wb + c.scale * wc;
    rotation = Quaternion::blend3(a.rotation, b.rotation, c.rotation, wa, wb, wc);
    ++version;
}

// Scales (2, 1, 1) and (3, 1, 1) give (6, 1, 1), so an offset that leaves the size alone has scale
// 1, not 0.
Transform Transform::add(const Transform& a, const Transform& b) {
    Quaternion sum = a.rotation + b.rotation;
    sum.normalize();
    return Transform(a.position + b.position, componentProduct(a.scale, b.scale), sum);
}

} // namespace tq
