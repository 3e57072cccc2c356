#include "engine/render/shader_source_file.h"

#include "engine/core/resource_manager.h"
#include "engine/core/resource_path.h"

#include <fstream>
#include <iterator>

namespace tq {
namespace {

bool readWholeFile(const std::string& path, std::string& text) {
    if (!isRegularFile(path))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

std::string readShaderSource(const std::string& path, ResourceManager* manager, std::string& text) {
    if (readWholeFile(path, text))
        return path;
    if (manager) {
        const std::string fallback = ResourceManager::currentDirectory() + path;
        if (readWholeFile(fallback, text))
            return fallback;
    }
    text.clear();
    return {};
}

} // namespace tq
