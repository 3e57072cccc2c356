#pragma once

#include "engine/core/resource.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <string>

namespace tq::test {

// Loads a resource of class T from XML text (with its rid checked), as a file would load it.
template <class T>
std::unique_ptr<T> loadFromXmlText(const std::string& xml, ResourceManager* manager = nullptr) {
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
    auto resource = std::make_unique<T>();
    if (document.RootElement())
        resource->loadFromXml(document.RootElement(), manager);
    return resource;
}

// A vertex stage that covers the target with a quad: four vertices drawn as a triangle strip,
// with a vertex array bound but no vertex buffers.
inline const char* const kQuadVertexSource =
    "#version 450 core\n"
    "void main() {\n"
    "    vec2 corner = vec2(gl_VertexID & 1, gl_VertexID >> 1);\n"
    "    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n";

} // namespace tq::test
