#pragma once

#include "engine/core/hierarchy_transform.h"
#include "engine/core/matrix.h"
#include "engine/core/vector.h"

#include <cstdint>

namespace tq {

class Camera;
class Collider;
class OrthoCamera;
class Sphere;

// A placed point of view: the common base of the perspective and orthographic cameras. A bare
// frame has no projection of its own and sees everything: its near distance is the largest
// float and its far distance the lowest, its projection the identity, its culling volume an
// infinite collider and its bounding sphere one of the largest finite radius (all shared).
class CameraFrame : public HierarchyTransform {
public:
    CameraFrame() = default;
    CameraFrame(const CameraFrame& other) = default;
    CameraFrame& operator=(const CameraFrame&) = delete;

    virtual Camera* asPerspective();
    virtual OrthoCamera* asOrthographic();
    virtual float nearDistance() const;
    virtual float farDistance() const;
    virtual const Matrix4x4& projectionMatrix() const;
    // What culling tests against, brought up to date with the camera's placement.
    virtual Collider& cullingVolume();
    virtual Sphere& boundingSphere();

    // Turns the camera at its world position to look at the world-space target (along -z) with
    // the given up. An up nearly along the view takes (0, 0, 1), or (0, 1, 0) when the view runs
    // along z. Nothing changes when the target is the camera's position. A parented camera keeps
    // its local placement relative to the parent's world.
    void lookAt(const Vector3& target, const Vector3& up);

protected:
    // True, recording the version, when the world placement has moved since seen was recorded.
    bool movedSince(uint64_t& seen);
};

// out = inverse(projection, then the viewport mapping of normalised device coordinates onto a
// width x height window with depth 0..1); out unchanged when singular.
void unprojectWindow(Matrix4x4& out, const Matrix4x4& projection, float width, float height);

} // namespace tq
