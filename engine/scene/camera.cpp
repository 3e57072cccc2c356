/*
 * Builds a perspective view from its lens values and placement, and keeps two culling shapes in
 * step with it. The single-value setters go through setPerspective, which rebuilds the projection
 * and reshapes the frustum and sphere at once. A changed placement is noticed later, when
 * frustum() compares world versions.
 */
#include "engine/scene/camera.h"

namespace tq {
namespace {

constexpr float kDegreesToRadians = 3.1415927f * 0.0055555557f;

} // namespace

Camera::Camera() {
    setPerspective(fovY_, aspect_, near_, far_);
    lookAt({0, 0, -1}, {0, 1, 0});
    attachShapes();
}

Camera::Camera(float fovY, float aspect, float near, float far, const Vector3& position, const Vector3& target) {
    setPerspective(fovY, aspect, near, far);
    moveTo(position);
    lookAt(target, {0, 1, 0});
    attachShapes();
}

Camera::Camera(const Camera& other)
    : CameraFrame(other),
      sphere_(other.sphere_),
      frustum_(other.frustum_),
      projection_(other.projection_),
      fovY_(other.fovY_),
      aspect_(other.aspect_),
      near_(other.near_),
      far_(other.far_) {
    // The copied shapes still follow the original camera.
    attachShapes();
}

void Camera::attachShapes() {
    frustum_.attachTo(this);
    sphere_.attachTo(this);
    sphere_.radius = far_;
    frustumVersion_ = world().version;
}

void Camera::setPerspective(float fovY, float aspect, float near, float far) {
    projection_ = Matrix4x4::perspective(fovY, aspect, near, far);
    // The frustum takes radians while the matrix takes degrees: 85 becomes about 1.4835.
    frustum_.setPerspective(fovY * kDegreesToRadians, aspect, near, far);
    frustum_.update();
    sphere_.radius = far;
    fovY_ = fovY;
    aspect_ = aspect;
    near_ = near;
    far_ = far;
}

// The matrix lasts until the next setPerspective, called directly or through a setter or
// setMirrorOf, which builds it again from the stored parameters.
void Camera::setProjectionMatrix(const Matrix4x4& projection) { projection_ = projection; }

void Camera::unprojectMatrix(Matrix4x4& out, float width, float height) const {
    unprojectWindow(out, projection_, width, height);
}

Frustum& Camera::frustum() {
    // The check records the new version as it answers, so both shapes must be refreshed in this
    // one branch; a second check would report no move.
    if (movedSince(frustumVersion_)) {
        frustum_.update();
        sphere_.update();
    }
    return frustum_;
}

void Camera::setFieldOfView(float fovY) { setPerspective(fovY, aspect_, near_, far_); }

void Camera::setAspect(float aspect) { setPerspective(fovY_, aspect, near_, far_); }

void Camera::setNear(float near) { setPerspective(fovY_, aspect_, near, far_); }

void Camera::setFar(float far) { setPerspective(fovY_, aspect_, near_, far); }

void Camera::setMirrorOf(Camera& other, const Vector4& plane) {
    const Matrix4x4 flipY = Matrix4x4::reflection({0, 1, 0, 0});
    // Applied left to right: the y flip, the placement, the mirror. With the plane (0, 1, 0, 0) a
    // camera at height 5 lands at height -5.
    setMatrix(flipY * other.world().currentMatrix() * Matrix4x4::reflection(plane));
    setPerspective(other.fovY_, other.aspect_, other.near_, other.far_);
}

} // namespace tq
