/*
 * Reads a shader's text from the path as given or, failing that, from under the thread's current
 * resource directory, and tells the caller by the returned path which of the two supplied it.
 */
#include "engine/render/shader_source_file.h"

#include "engine/core/regular_file.h"
#include "engine/core/resource_manager.h"

#include <utility>

namespace tq {
namespace {

bool readWholeFile(const std::string& path, std::string& text) {
    FileContents contents;
    if (readRegularFile(path, contents) != FileReadStatus::Read)
        return false;
    text = std::move(contents.bytes);
    return true;
}

} // namespace

std::string readShaderSource(const std::string& path, ResourceManager* manager, std::string& text) {
    if (readWholeFile(path, text))
        return path;
    if (manager) {
        const std::string fallback = ResourceManager::currentDirectory() + path;
        // An empty current directory makes both paths equal, so the failed read is not repeated.
        if (fallback != path && readWholeFile(fallback, text))
            return fallback;
    }
    text.clear();
    return {};
}

} // namespace tq
