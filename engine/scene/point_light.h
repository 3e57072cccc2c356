#pragma once

#include "engine/physics/sphere.h"
#include "engine/scene/camera.h"
#include "engine/scene/light.h"

#include <vector>

namespace tq {

// Light from a point, lighting the sphere around it. Its shadow cameras are six cube faces by
// default, or projectors, or one or two paraboloid cameras:
//   <light rid="PointLight">
//     <parameters radius="12" distFalloff="0.5"/>
//     <shadows enable="true" cube="true">
//       <projector fov="60" ar="1.5" direction="0, -1, 0"/>
//     </shadows>
//   </light>
// or <shadows paraboloid="true"><paraboloid direction="0 0 1" dual="true"/></shadows>.
class PointLight : public Light {
    TQ_RESOURCE_CLASS(PointLight)

public:
    PointLight();

    uint32_t kindTag() const override { return makeTag("PNTL"); }
    uint32_t kind() const override { return 4; }
    Collider& volumeCollider() override { return volume; }
    size_t shadowCameraCount() const override { return 1; }
    Collider* shadowShape(size_t) override { return &volume; }
    size_t perspectiveCameraCount() const override { return shadowCameras.size(); }
    size_t orthoCameraCount() const override { return 0; }
    Camera* perspectiveCamera(size_t index) override;
    OrthoCamera* orthoCamera(size_t) override { return nullptr; }
    bool hasDirection() const override { return false; }
    // Rebuilds the shadow cameras: with paraboloidShadows two unparented cameras along +z and
    // -z with the identity as projection, otherwise six cube faces following the light, 90
    // degrees wide and as deep as the sphere. The camera is not used. True.
    bool updateShadowCameras(Camera* camera) override;

    float distFalloff = 0;
    Sphere volume;
    std::vector<Camera> shadowCameras;

protected:
    void readSettings(const tinyxml2::XMLElement& element) override;

private:
    // A camera at the light looking along the direction, following the light.
    Camera& addShadowCamera(float fovY, float aspect, float near, const Vector3& direction);
    void readShadowCameras(const tinyxml2::XMLElement* shadows);
    void readParaboloidCameras(const tinyxml2::XMLElement* shadows);
};

} // namespace tq
