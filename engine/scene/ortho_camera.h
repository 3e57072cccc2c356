#pragma once

#include "engine/physics/box.h"
#include "engine/scene/camera_frame.h"

#include <cstdint>

namespace tq {

// The orthographic camera: a projection (depth -1 at near, 1 at far) and the box it sees, which
// follows the camera; like the perspective camera's frustum, the box's world data is refreshed
// on demand, so once refreshed it may be read from several threads at once. The zoom scales the projection and the box only: the extents it keeps and
// reports (left, right, bottom, top) are always the unzoomed ones.
//
// A copy follows its own placement, not the original's. Not assignable.
class OrthoCamera : public CameraFrame {
public:
    // Extents -1..1 on both axes, near -1, far 1, zoom 1, looking along -z with +y up.
    OrthoCamera();
    OrthoCamera(const OrthoCamera& other);

    OrthoCamera* asOrthographic() override { return this; }
    float nearDistance() const override { return near_; }
    float farDistance() const override { return far_; }
    const Matrix4x4& projectionMatrix() const override { return projection_; }
    Collider& cullingVolume() override { return cullingBox(); }
    Sphere& boundingSphere() override { return box_.boundingSphere(); }

    // The vertical extent follows from the horizontal one: half height = (right - left) / 2 / aspect.
    virtual void setOrthoByAspect(float left, float right, float aspect, float near, float far);
    virtual void setOrtho(float left, float right, float bottom, float top, float near, float far);
    // As the perspective camera's: the inverse of projection and viewport mapping.
    virtual void unprojectMatrix(Matrix4x4& out, float width, float height) const;
    // The box, brought up to date when the camera's world placement has moved.
    virtual Box& cullingBox();
    // Each replaces one extent and sets the projection from the stored extents without zoom.
    virtual void setLeft(float left);
    virtual void setRight(float right);
    virtual void setBottom(float bottom);
    virtual void setTop(float top);
    virtual void setNear(float near);
    virtual void setFar(float far);
    virtual float left() const { return left_; }
    virtual float right() const { return right_; }
    virtual float top() const { return top_; }
    virtual float bottom() const { return bottom_; }

    // Refits top and bottom to the aspect and the current width, keeping the zoom.
    void setAspect(float aspect);
    // Values below 1e-5 (and not-a-number) become 1e-5.
    void setZoom(float zoom);
    float zoom() const { return zoom_; }

private:
    void attachBox();

    Box box_;
    Matrix4x4 projection_;
    float left_ = -1;
    float right_ = 1;
    float top_ = 1;
    float bottom_ = -1;
    float near_ = -1;
    float far_ = 1;
    float zoom_ = 1;
    // The world version the box was last placed at.
    uint64_t boxVersion_ = 0;
};

} // namespace tq
