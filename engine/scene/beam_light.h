#pragma once

#include "engine/scene/light.h"
#include "engine/scene/ortho_camera.h"

namespace tq {

// Light in a cylinder along one direction; its orthographic shadow camera's box bounds what it
// lights:
//   <light rid="BeamLight">
//     <direction>1 0 0</direction>
//     <parameters radius="2" length="10" radialFalloff="0.4" distFalloff="0.9"/>
//   </light>
// A "parameters" element without "radius" or "length" means 1 and 4.
class BeamLight : public Light {
    TQ_RESOURCE_CLASS(BeamLight)

public:
    // Radius 1, length 2.
    BeamLight();

    uint32_t kindTag() const override { return makeTag("BEAM"); }
    uint32_t kind() const override { return 2; }
    Collider& volumeCollider() override { return camera.cullingVolume(); }
    size_t shadowCameraCount() const override { return 1; }
    Collider* shadowShape(size_t) override { return &camera.cullingVolume(); }
    size_t perspectiveCameraCount() const override { return 0; }
    size_t orthoCameraCount() const override { return 1; }
    Camera* perspectiveCamera(size_t) override { return nullptr; }
    OrthoCamera* orthoCamera(size_t) override { return &camera; }
    bool hasDirection() const override { return true; }
    bool updateShadowCameras(Camera*) override { return true; }

    float radius = 1;
    float length = 2;
    float radialFalloff = 0.5f;
    float distFalloff = 1;
    // Follows the light, looking along it.
    OrthoCamera camera;

protected:
    void readSettings(const tinyxml2::XMLElement& element) override;
};

} // namespace tq
