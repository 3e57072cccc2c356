#pragma once

#include "engine/core/resource.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

namespace tq::test {

// Parses the text and loads the resource from its root element; returns the load's state.
inline ResourceState loadXml(Resource& resource, const char* text, ResourceManager* manager = nullptr) {
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(text), tinyxml2::XML_SUCCESS) << text;
    return resource.loadFromXml(document.RootElement(), manager);
}

} // namespace tq::test
