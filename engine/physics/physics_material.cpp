/*
 * Reads a surface's friction and restitution settings from XML and blends the values of two
 * surfaces. A rule's name becomes a code when the material loads, and combine() later applies that
 * code to a pair of numbers. Settings without an element keep the value they had.
 */
#include "engine/physics/physics_material.h"

#include "engine/core/resource_type_registry.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace tq {

TQ_REGISTER_RESOURCE(PhysicsMaterial, "PMAT");

namespace {

// The element's text as the function code; unchanged when the element is absent.
void readFunction(const tinyxml2::XMLElement* element, uint32_t& code) {
    // A present element whose text names no rule sets the average, replacing the earlier code.
    if (element)
        code = PhysicsMaterial::functionCode(element->GetText() ? element->GetText() : "");
}

// Text that does not parse leaves the value as it was.
void readFloat(const tinyxml2::XMLElement* element, float& value) {
    if (element)
        element->QueryFloatText(&value);
}

void readInt(const tinyxml2::XMLElement* element, int32_t& value) {
    if (element)
        element->QueryIntText(&value);
}

} // namespace

uint32_t PhysicsMaterial::functionCode(std::string_view text) {
    std::string lower(text);
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "max")
        return kMax;
    if (lower == "min")
        return kMin;
    if (lower == "multiply" || lower == "mult")
        return kMultiply;
    if (lower == "this")
        return kThis;
    if (lower == "that")
        return kThat;
    // Names must match whole, spaces included, so " max" also ends up here.
    return kAverage;
}

// Only kThis and kThat depend on the order of a and b. For 0.2 and 0.6, kMultiply gives 0.12 and
// the default 0.4, which also serves unknown codes.
float PhysicsMaterial::combine(uint32_t code, float a, float b) {
    switch (code) {
    case kMax:
        return std::max(a, b);
    case kMin:
        return std::min(a, b);
    case kMultiply:
        return a * b;
    case kThis:
        return a;
    case kThat:
        return b;
    default:
        return (a + b) * 0.5f;
    }
}

ResourceState PhysicsMaterial::readXml(const tinyxml2::XMLElement* element, ResourceManager*) {
    if (const tinyxml2::XMLElement* friction = element->FirstChildElement("friction")) {
        readFunction(friction->FirstChildElement("function"), frictionFunction);
        readFloat(friction->FirstChildElement("static"), staticFriction);
        readFloat(friction->FirstChildElement("dynamic"), dynamicFriction);
        readInt(friction->FirstChildElement("priority"), frictionPriority);
    }
    if (const tinyxml2::XMLElement* bounce = element->FirstChildElement("restitution")) {
        readFunction(bounce->FirstChildElement("function"), restitutionFunction);
        readFloat(bounce->FirstChildElement("factor"), restitution);
        readInt(bounce->FirstChildElement("priority"), restitutionPriority);
    }
    return ResourceState::Loaded;
}

} // namespace tq
