/*
 * Reads from XML what lights have in common, then hands the element to the derived class through
 * readSettings. Number lists go through one helper that overwrites only the components the text
 * supplies, so defaults and earlier values survive short or missing text. A derived class can call
 * readDirection from its own settings to aim the shared transform.
 */
#include "engine/scene/light.h"

#include "engine/core/text_utils.h"
#include "engine/scene/compose_transform.h"

#include <initializer_list>
#include <vector>

namespace tq {
namespace {

// The leading numbers of the text (commas count as blanks) into the components in order; the
// components after the first number that does not read keep their values.
void readComponents(const char* text, std::initializer_list<float*> components) {
    std::vector<float> values;
    parseFloatVector(text ? text : "", values);
    size_t i = 0;
    // Text with three numbers, such as "0.2 0.2 0.2", sets x, y and z of a colour and leaves w as
    // it was.
    for (float* component : components)
        if (i < values.size())
            *component = values[i++];
}

void readColor(const tinyxml2::XMLElement* element, Vector4& color) {
    if (element)
        readComponents(element->GetText(), {&color.x, &color.y, &color.z, &color.w});
}

} // namespace

ResourceState Light::readXml(const tinyxml2::XMLElement* element, ResourceManager*) {
    if (state() == ResourceState::LoadDeferred)
        return ResourceState::Loaded;
    composeTransform(transform_, transform_, element->FirstChildElement("transform"));
    renderFlags = readRenderFlags(element);
    eventFlags = readEventFlags(element);
    element->QueryBoolAttribute("shafts", &shafts);
    element->QueryFloatAttribute("flatRadius", &flatRadius);
    if (const tinyxml2::XMLElement* color = element->FirstChildElement("color")) {
        readColor(color->FirstChildElement("main"), mainColor);
        readColor(color->FirstChildElement("secondary"), secondaryColor);
    }
    // Must follow readRenderFlags, which assigns the whole set. The element overrides the shadow
    // flag from the attributes, and without "enable" it clears the flag; with no element the
    // attribute's choice stands.
    if (const tinyxml2::XMLElement* shadows = element->FirstChildElement("shadows")) {
        if (shadows->BoolAttribute("enable", false))
            renderFlags |= RenderFlag::kShadowCast;
        else
            renderFlags &= ~RenderFlag::kShadowCast;
        shadows->QueryBoolAttribute("faceFlip", &faceFlip);
        shadows->QueryFloatAttribute("faceOffsetFactor", &faceOffsetFactor);
        shadows->QueryFloatAttribute("faceOffsetUnits", &faceOffsetUnits);
    }
    readSettings(*element);
    return ResourceState::Loaded;
}

Vector3 Light::parseDirection(const char* text) {
    // The default shows through per component: "1 0" gives (1, 0, -1).
    Vector3 direction{0, 0, -1};
    readComponents(text, {&direction.x, &direction.y, &direction.z});
    return direction;
}

void Light::readDirection(const tinyxml2::XMLElement* element) {
    // Checked here because parseDirection would turn null text into (0, 0, -1) and so turn a light
    // that should stay as it is.
    if (!element || !element->GetText())
        return;
    const Vector3 direction = parseDirection(element->GetText());
    // The transform is turned to face against the light: "0 -2 0" shines down, and turnTowards
    // gets (0, 1, 0). The length test comes first because a zero vector cannot be normalised.
    if (length(direction) > 0)
        transform_.turnTowards(normalize(direction) * -1.0f);
}

} // namespace tq
