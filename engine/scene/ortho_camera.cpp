/*
 * Keeps an orthographic projection and a matching culling box in step. Changes to the extents go
 * through setOrtho, which rebuilds both and stores the values it was given. Zoom is laid on top by
 * calling setOrtho with scaled extents and then putting the unscaled ones back. A recorded world
 * version tells cullingBox whether the camera has moved and the box needs updating.
 */
#include "engine/scene/ortho_camera.h"

namespace tq {

OrthoCamera::OrthoCamera() : projection_(Matrix4x4::orthographic(-1, 1, -1, 1, -1, 1)) {
    box_.setHalfLengths({1, 1, 1});
    // Turning comes before attachBox so that the version recorded there already includes it.
    lookAt({0, 0, -1}, {0, 1, 0});
    attachBox();
}

OrthoCamera::OrthoCamera(const OrthoCamera& other)
    : CameraFrame(other),
      box_(other.box_),
      projection_(other.projection_),
      left_(other.left_),
      right_(other.right_),
      top_(other.top_),
      bottom_(other.bottom_),
      near_(other.near_),
      far_(other.far_),
      zoom_(other.zoom_) {
    // The copied box still follows the original camera.
    attachBox();
}

void OrthoCamera::attachBox() {
    box_.attachTo(this);
    boxVersion_ = world().version;
}

void OrthoCamera::setOrthoByAspect(float left, float right, float aspect, float near, float far) {
    // Extents -2 to 2 with aspect 2 give h = 4 * 0.5 / 2 = 1, so the view is 4 wide and 2 high.
    const float h = (right - left) * 0.5f / aspect;
    setOrtho(left, right, -h, h, near, far);
}

void OrthoCamera::setOrtho(float left, float right, float bottom, float top, float near, float far) {
    projection_ = Matrix4x4::orthographic(left, right, bottom, top, near, far);
    box_.setLengths({right - left, top - bottom, far - near});
    // The camera looks along -z, so the depth centre is negated: near 1 and far 11 give a box 10
    // deep centred at z = -6.
    box_.moveTo({(left + right) / 2, (bottom + top) / 2, -(near + far) / 2});
    boxVersion_ = world().version;
    left_ = left;
    right_ = right;
    bottom_ = bottom;
    top_ = top;
    near_ = near;
    far_ = far;
}

void OrthoCamera::unprojectMatrix(Matrix4x4& out, float width, float height) const {
    unprojectWindow(out, projection_, width, height);
}

Box& OrthoCamera::cullingBox() {
    if (movedSince(boxVersion_))
        box_.update();
    return box_;
}

void OrthoCamera::setLeft(float left) { setOrtho(left, right_, bottom_, top_, near_, far_); }

void OrthoCamera::setRight(float right) { setOrtho(left_, right, bottom_, top_, near_, far_); }

void OrthoCamera::setBottom(float bottom) { setOrtho(left_, right_, bottom, top_, near_, far_); }

void OrthoCamera::setTop(float top) { setOrtho(left_, right_, bottom_, top, near_, far_); }

void OrthoCamera::setNear(float near) { setOrtho(left_, right_, bottom_, top_, near, far_); }

void OrthoCamera::setFar(float far) { setOrtho(left_, right_, bottom_, top_, near_, far); }

void OrthoCamera::setAspect(float aspect) {
    const float h = (right_ - left_) * 0.5f / aspect;
    // The new unzoomed extents must be stored before setZoom, which reads them and rebuilds
    // projection and box.
    top_ = h;
    bottom_ = -h;
    setZoom(zoom_);
}

void OrthoCamera::setZoom(float zoom) {
    zoom_ = zoom >= 1e-5f ? zoom : 1e-5f;
    // setOrtho overwrites the stored extents with the zoomed ones, so they are saved and restored.
    // Otherwise zooms would compound: right 3 at zoom 2 would be kept as 6, and the next call
    // would give 12.
    const float left = left_, right = right_, bottom = bottom_, top = top_;
    setOrtho(zoom_ * left, zoom_ * right, zoom_ * bottom, zoom_ * top, near_, far_);
    left_ = left;
    right_ = right;
    bottom_ = bottom;
    top_ = top;
}

} // namespace tq
