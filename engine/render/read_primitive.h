#pragma once

#include "engine/render/primitive_3d.h"

#include <memory>
#include <string_view>

namespace tq {

// A new, empty shape by name, compared in lower case: "quad", "cube", "sphere", "plane" or
// "pyramid"; null for any other name.
std::unique_ptr<Primitive3D> createPrimitive(std::string_view name);

// The shape a "primitive" element describes: its "type" names the shape and its other
// attributes give the dimensions. Null without an element or a type, for an unknown type, or
// when the shape generates nothing.
std::unique_ptr<Primitive3D> readPrimitive(const tinyxml2::XMLElement* element);

} // namespace tq
