/*
 * Gives a bare frame its see-everything answers and does the placement work that cameras share.
 * lookAt builds right-handed axes at the world position and stores them as the local transform,
 * and movedSince lets a derived camera notice a changed world placement. unprojectWindow inverts
 * projection and viewport mapping in one step.
 */
#include "engine/scene/camera_frame.h"

#include "engine/core/quaternion.h"
#include "engine/physics/infinite_collider.h"
#include "engine/physics/sphere.h"

#include <cmath>
#include <limits>

namespace tq {
namespace {

constexpr float kLargest = std::numeric_limits<float>::max();

// An up vector that is not along the view axis z.
Vector3 usableUp(const Vector3& z, const Vector3& up) {
    // For a unit up within about 2.6 degrees of the view axis, the cross product in lookAt is too
    // short to normalise well. Looking straight down, z is (0, 1, 0), so an up of (0, 1, 0) gives
    // way to (0, 0, 1).
    if (std::fabs(dot(z, up)) < 0.999f)
        return up;
    const Vector3 alongZ{0, 0, 1};
    return std::fabs(z.z) < 0.999f ? alongZ : Vector3{0, 1, 0};
}

} // namespace

Camera* CameraFrame::asPerspective() { return nullptr; }

OrthoCamera* CameraFrame::asOrthographic() { return nullptr; }

float CameraFrame::nearDistance() const { return kLargest; }

float CameraFrame::farDistance() const { return -kLargest; }

const Matrix4x4& CameraFrame::projectionMatrix() const { return kIdentity4x4; }

Collider& CameraFrame::cullingVolume() {
    static InfiniteCollider everything;
    return everything;
}

Sphere& CameraFrame::boundingSphere() {
    static Sphere everywhere(kLargest);
    return everywhere;
}

void CameraFrame::lookAt(const Vector3& target, const Vector3& up) {
    const Vector3 eye = world().position;
    Vector3 z = eye - target;
    if (z == Vector3{0, 0, 0})
        return;
    z = normalize(z);
    const Vector3 x = normalize(cross(usableUp(z, up), z));
    const Vector3 y = normalize(cross(z, x));
    Matrix3x3 axes;
    axes.setRow(0, x);
    axes.setRow(1, y);
    axes.setRow(2, z);
    // World values go into the local fields first: final for an unparented camera, converted below
    // for a parented one.
    position = eye;
    rotation = Quaternion::fromMatrix3x3(axes);
    if (Transform* above = parent()) {
        ++version;
        // The same placement, expressed below the parent's world.
        setMatrix(currentMatrix() * above->world().inverseMatrix());
    }
    ++version;
}

bool CameraFrame::movedSince(uint64_t& seen) {
    const uint64_t placed = world().version;
    if (placed == seen)
        return false;
    // Each follower needs a counter of its own, since the first call after a move uses up the
    // answer.
    seen = placed;
    return true;
}

void unprojectWindow(Matrix4x4& out, const Matrix4x4& projection, float width, float height) {
    Matrix4x4 window;
    window(0, 0) = width / 2;
    window(1, 1) = height / 2;
    window(2, 2) = 0.5f;
    window.setRow(3, {width / 2, height / 2, 0.5f, 1});
    (projection * window).inverse(out);
}

} // namespace tq
