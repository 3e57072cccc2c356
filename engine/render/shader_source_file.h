#pragma once

#include <string>

namespace tq {

class ResourceManager;

// Reads a whole shader source file into text. When the path does not open and a manager is
// given, the calling thread's current resource directory followed by the path is tried. Returns
// the path that opened, or an empty text (with text emptied) when neither did.
std::string readShaderSource(const std::string& path, ResourceManager* manager, std::string& text);

} // namespace tq
