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

// A vertex stage that places a triangle strip quad, given in "position", across the target.
inline const char* const kQuadVertexSource =
    "#version 450 core\n"
    "in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

} // namespace tq::test
