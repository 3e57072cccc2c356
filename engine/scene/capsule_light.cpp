/*
 * Sizes a capsule light's bounding box from its settings and attaches the box to the light's
 * transform.
 */
#include "engine/scene/capsule_light.h"

#include "engine/core/resource_type_registry.h"

namespace tq {

TQ_REGISTER_RESOURCE(CapsuleLight);

CapsuleLight::CapsuleLight() {
    volume.setHalfLengths({1, 1, 1.5f});
    volume.attachTo(&transform_);
}

void CapsuleLight::readSettings(const tinyxml2::XMLElement& element) {
    const tinyxml2::XMLElement* parameters = element.FirstChildElement("parameters");
    if (!parameters)
        return;
    const float radius = parameters->FloatAttribute("radius", 1);
    const float length = parameters->FloatAttribute("length", 1);
    // Unlike radius and length, an absent distFalloff keeps its current value.
    parameters->QueryFloatAttribute("distFalloff", &distFalloff);
    // The rounded ends add one radius each way: radius 2 and length 3 give (2, 2, 3.5).
    volume.setHalfLengths({radius, radius, length * 0.5f + radius});
}

} // namespace tq
