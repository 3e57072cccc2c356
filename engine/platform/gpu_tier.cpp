/*
 * Grades the graphics card by substring tests on the renderer string, where the first match
 * decides.
 */
#include "engine/platform/gpu_tier.h"

#include <epoxy/gl.h>
#include <epoxy/glx.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace tq {

int detectGpuTier(const char* renderer) {
    if (!renderer)
        return 0;
    std::string name(renderer);
    // Taking unsigned char matters: tolower is undefined for negative values, which a plain char
    // above 127 can be.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name.find("intel") != std::string::npos)
        return 0;
    if (name.find("geforce") != std::string::npos)
        return name.find("gtx") != std::string::npos ? 2 : 0;
    return 1;
}

// Passing null gives tier 0 without touching GL.
int detectGpuTier() {
    // Any GL call without a current context aborts inside the entry-point loader.
    if (!glXGetCurrentContext())
        return detectGpuTier(nullptr);
    return detectGpuTier(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}

} // namespace tq
