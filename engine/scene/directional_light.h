#pragma once

#include "engine/physics/infinite_collider.h"
#include "engine/scene/light.h"
#include "engine/scene/ortho_camera.h"

#include <vector>

namespace tq {

class Camera;

// Light from far away along one direction, lighting everything. Its shadows come from cascades:
// orthographic cameras fitted, per view, to consecutive depth slices of the viewing camera.
//   <light rid="DirectionalLight" sun="true">
//     <direction>0.3, -1, 0.2</direction>
//     <shadows enable="true" cascades="3" csmbias="0.9" zexpand="50"/>
//   </light>
// Without "shadows" it has no cascades; with it, "cascades" of them (default 1, negative 0, at
// most kMaxCascades).
class DirectionalLight : public Light {
    TQ_RESOURCE_CLASS(DirectionalLight)

public:
    // Far more than any view splits its depth into; a larger count in a file is cut to this.
    static constexpr int kMaxCascades = 16;

    DirectionalLight();

    uint32_t kindTag() const override { return makeTag("DIRL"); }
    uint32_t kind() const override { return 0; }
    size_t cascadeCount() const override { return cascades.size(); }
    Collider& volumeCollider() override { return volume; }
    size_t shadowCameraCount() const override { return cascades.size(); }
    Collider* shadowShape(size_t index) override;
    size_t perspectiveCameraCount() const override { return 0; }
    size_t orthoCameraCount() const override { return cascades.size(); }
    Camera* perspectiveCamera(size_t) override { return nullptr; }
    OrthoCamera* orthoCamera(size_t index) override;
    bool hasDirection() const override { return true; }
    // Fits cascade i to the i-th slice of the camera's depth (split between logarithmic and
    // uniform steps by cascadeLambda): each looks along the light from the origin and bounds the
    // slice's corners, its depth widened by depthExpand on both sides. False without a camera.
    bool updateShadowCameras(Camera* camera) override;

    InfiniteCollider volume;
    std::vector<OrthoCamera> cascades;
    float cascadeLambda = 0.985f;
    float depthExpand = 0;
    bool sun = false;

protected:
    void readSettings(const tinyxml2::XMLElement& element) override;
};

} // namespace tq
