#pragma once

// For fuzz targets that read arbitrary text as layouts in a folder of their own: whether every
// "rid" of the elements (and their children) is a file reference inside the folder (relative,
// without ".."), one of the classes the target lets a layout define inline (none that needs a GL
// context), or empty.

#include "engine/core/resource_path.h"

#include <tinyxml2.h>

#include <optional>
#include <span>
#include <string_view>

namespace tq::test {

inline bool usableLayoutReference(std::string_view rid, std::span<const std::string_view> inlineClasses) {
    if (const std::optional<std::string_view> path = filePathOfReference(rid))
        return !path->starts_with('/') && path->find("..") == std::string_view::npos;
    for (const std::string_view name : inlineClasses)
        if (rid == name)
            return true;
    return rid.empty();
}

inline bool usableLayout(const tinyxml2::XMLElement* e, std::span<const std::string_view> inlineClasses) {
    for (; e; e = e->NextSiblingElement()) {
        const char* rid = e->Attribute("rid");
        if ((rid && !usableLayoutReference(rid, inlineClasses)) || !usableLayout(e->FirstChildElement(), inlineClasses))
            return false;
    }
    return true;
}

} // namespace tq::test
