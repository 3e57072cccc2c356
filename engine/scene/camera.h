#pragma once

#include "engine/physics/frustum.h"
#include "engine/physics/sphere.h"
#include "engine/scene/camera_frame.h"

#include <cstdint>

namespace tq {

// The perspective camera: a projection (depth 0 at near, 1 at far), the view frustum that
// culling tests against and a bounding sphere of radius far around the eye. Both shapes follow
// the camera: asking for the frustum refreshes both whenever the camera's world placement has
// moved, parented or not, so once refreshed they may be read from several threads at once.
//
// A copy follows its own placement, not the original's. Not assignable.
class Camera : public CameraFrame {
public:
    // 85 degrees vertically, aspect 16:9, near 0.1, far 10000, looking along -z with +y up.
    Camera();
    // At the position looking at the target with +y up; fovY in degrees.
    Camera(float fovY, float aspect, float near, float far, const Vector3& position, const Vector3& target);
    Camera(const Camera& other);

    Camera* asPerspective() override { return this; }
    float nearDistance() const override { return near_; }
    float farDistance() const override { return far_; }
    const Matrix4x4& projectionMatrix() const override { return projection_; }
    Collider& cullingVolume() override { return frustum(); }
    Sphere& boundingSphere() override { return sphere_; }

    // fovY in degrees. Reshapes the frustum and the bounding sphere too.
    virtual void setPerspective(float fovY, float aspect, float near, float far);
    // Replaces the projection alone; the frustum and the stored parameters stay.
    virtual void setProjectionMatrix(const Matrix4x4& projection);
    // The matrix taking a window point (x, y, depth, 1), with y up and depth 0..1, back to view
    // space up to its w: the inverse of the projection followed by the viewport mapping. out is
    // unchanged when that has no inverse.
    virtual void unprojectMatrix(Matrix4x4& out, float width, float height) const;
    virtual Frustum& frustum();
    virtual void setFieldOfView(float fovY);
    virtual void setAspect(float aspect);
    virtual void setNear(float near);
    virtual void setFar(float far);
    virtual float fieldOfView() const { return fovY_; }
    virtual float aspect() const { return aspect_; }

    // Becomes the other camera seen in a mirror: its world placement reflected in the plane
    // (n.x, n.y, n.z, d with unit n; n . p + d = 0 on the plane), with its perspective. The
    // extra reflection of the camera's own y axis keeps the result a rotation.
    void setMirrorOf(Camera& other, const Vector4& plane);

private:
    void attachShapes();

    Sphere sphere_;
    Frustum frustum_;
    Matrix4x4 projection_;
    float fovY_ = 85.0f;
    float aspect_ = 1.7777778f;
    float near_ = 0.1f;
    float far_ = 10000.0f;
    // The world version the frustum was last placed at.
    uint64_t frustumVersion_ = 0;
};

} // namespace tq
