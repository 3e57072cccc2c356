/*
 * Sets up a beam light and reads its settings, keeping the orthographic camera's box in step with
 * the light's radius and length.
 */
#include "engine/scene/beam_light.h"

#include "engine/core/resource_type_registry.h"

namespace tq {

TQ_REGISTER_RESOURCE(BeamLight);

BeamLight::BeamLight() {
    // With the defaults the box spans -1 to 1 across and 0 to 2 along the beam.
    camera.setOrtho(-radius, radius, -radius, radius, 0, length);
    camera.setParent(&transform_);
}

void BeamLight::readSettings(const tinyxml2::XMLElement& element) {
    readDirection(element.FirstChildElement("direction"));
    const tinyxml2::XMLElement* parameters = element.FirstChildElement("parameters");
    if (!parameters)
        return;
    radius = parameters->FloatAttribute("radius", 1);
    length = parameters->FloatAttribute("length", 4);
    // A missing attribute leaves the falloff at its present value, unlike radius and length above.
    parameters->QueryFloatAttribute("radialFalloff", &radialFalloff);
    parameters->QueryFloatAttribute("distFalloff", &distFalloff);
    // The box has to be set again after the new values are read: radius 2 and length 10 give -2 to
    // 2 across and 0 to 10 deep.
    camera.setOrtho(-radius, radius, -radius, radius, 0, length);
}

} // namespace tq
