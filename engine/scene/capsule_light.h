#pragma once

#include "engine/physics/box.h"
#include "engine/scene/light.h"

namespace tq {

// Light around a segment along the light's z axis, bounded by a box; it casts no shadows of its
// own:
//   <light rid="CapsuleLight"><parameters radius="2" length="3" distFalloff="0.5"/></light>
// The box's half lengths are (radius, radius, length / 2 + radius); "radius" and "length" mean
// 1 when absent.
class CapsuleLight : public Light {
    TQ_RESOURCE_CLASS(CapsuleLight)

public:
    // Half lengths (1, 1, 1.5).
    CapsuleLight();

    uint32_t kindTag() const override { return makeTag("CAPL"); }
    uint32_t kind() const override { return 5; }
    Collider& volumeCollider() override { return volume; }
    size_t shadowCameraCount() const override { return 1; }
    Collider* shadowShape(size_t) override { return &volume; }
    size_t perspectiveCameraCount() const override { return 0; }
    size_t orthoCameraCount() const override { return 0; }
    Camera* perspectiveCamera(size_t) override { return nullptr; }
    OrthoCamera* orthoCamera(size_t) override { return nullptr; }
    bool hasDirection() const override { return false; }
    bool updateShadowCameras(Camera*) override { return false; }

    float distFalloff = 0;
    Box volume;

protected:
    void readSettings(const tinyxml2::XMLElement& element) override;
};

} // namespace tq
