/*
 * Sets up a cone light and keeps its camera in step with it: the constructor hangs the camera on
 * the light's transform, and readSettings gives the camera the cone's angle and range.
 */
#include "engine/scene/spot_light.h"

#include "engine/core/resource_type_registry.h"

#include <cmath>

namespace tq {

TQ_REGISTER_RESOURCE(SpotLight);

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kOneOver180 = 0.0055555557f;

// Half of a full angle in degrees, in radians.
float halfInRadians(float degrees) { return degrees * 0.5f * kPi * kOneOver180; }

} // namespace

SpotLight::SpotLight() {
    camera.setPerspective(45, 1, camera.nearDistance(), range);
    camera.setParent(&transform_);
}

void SpotLight::readSettings(const tinyxml2::XMLElement& element) {
    readDirection(element.FirstChildElement("direction"));
    const tinyxml2::XMLElement* parameters = element.FirstChildElement("parameters");
    if (!parameters)
        return;
    parameters->QueryFloatAttribute("radius", &range);
    parameters->QueryFloatAttribute("distFalloff", &distFalloff);
    float near = 0.1f;
    parameters->QueryFloatAttribute("zNear", &near);
    // The current cone in degrees, so a missing angle leaves it as it was: 0.3926991 radians gives
    // 45.
    float angle = 2 * halfAngle / (kPi * kOneOver180);
    if (parameters->QueryFloatAttribute("angle", &angle) == tinyxml2::XML_SUCCESS) {
        halfAngle = halfInRadians(angle);
        cosHalfAngle = std::cos(halfAngle);
    }
    // Runs even without an angle, since radius and zNear also shape the camera.
    camera.setPerspective(angle, 1, near, range);
    float falloff = 0;
    // An angFalloff of 50 is stored as the cosine of 25 degrees, about 0.906.
    if (parameters->QueryFloatAttribute("angFalloff", &falloff) == tinyxml2::XML_SUCCESS)
        angFalloff = std::cos(halfInRadians(falloff));
}

} // namespace tq
