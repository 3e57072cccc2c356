/*
 * Makes a shape from its type name and has it build itself from the same element, so the caller
 * gets either a generated shape or null.
 */
#include "engine/render/read_primitive.h"

#include "engine/render/primitive_shapes.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace tq {

std::unique_ptr<Primitive3D> createPrimitive(std::string_view name) {
    std::string lower(name);
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "quad")
        return std::make_unique<Quad>();
    if (lower == "cube")
        return std::make_unique<Cube3D>();
    if (lower == "sphere")
        return std::make_unique<Sphere3D>();
    if (lower == "plane")
        return std::make_unique<Plane3D>();
    if (lower == "pyramid")
        return std::make_unique<Pyramid3D>();
    return nullptr;
}

std::unique_ptr<Primitive3D> readPrimitive(const tinyxml2::XMLElement* element) {
    const char* type = element ? element->Attribute("type") : nullptr;
    if (!type)
        return nullptr;
    std::unique_ptr<Primitive3D> primitive = createPrimitive(type);
    // A known shape whose build fails is destroyed here, so too few samples look to the caller
    // like an unknown type.
    if (primitive && !primitive->build(element))
        return nullptr;
    return primitive;
}

} // namespace tq
