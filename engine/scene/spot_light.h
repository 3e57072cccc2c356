#pragma once

#include "engine/scene/camera.h"
#include "engine/scene/light.h"

namespace tq {

// Light in a cone from a point; the cone is also its shadow camera's view, which bounds what it
// lights:
//   <light rid="SpotLight">
//     <direction>0 -1 0</direction>
//     <parameters radius="20" angle="60" angFalloff="50" distFalloff="0.8" zNear="0.5"/>
//   </light>
// "radius" is the range, "angle" the full cone angle in degrees and "angFalloff" the full angle
// where the falloff starts, kept as the cosine of its half.
class SpotLight : public Light {
    TQ_RESOURCE_CLASS(SpotLight)

public:
    // A 45-degree cone of range 1.
    SpotLight();

    uint32_t kindTag() const override { return makeTag("SPTL"); }
    uint32_t kind() const override { return 3; }
    Collider& volumeCollider() override { return camera.cullingVolume(); }
    size_t shadowCameraCount() const override { return 1; }
    Collider* shadowShape(size_t) override { return &camera.cullingVolume(); }
    size_t perspectiveCameraCount() const override { return 1; }
    size_t orthoCameraCount() const override { return 0; }
    Camera* perspectiveCamera(size_t) override { return &camera; }
    OrthoCamera* orthoCamera(size_t) override { return nullptr; }
    bool hasDirection() const override { return true; }
    bool updateShadowCameras(Camera*) override { return true; }

    float range = 1;
    float cosHalfAngle = 0.9238795f;
    // Radians.
    float halfAngle = 0.3926991f;
    // The cosine of half the falloff angle.
    float angFalloff = 1;
    float distFalloff = 1;
    // Follows the light, looking along it.
    Camera camera;

protected:
    void readSettings(const tinyxml2::XMLElement& element) override;
};

} // namespace tq
