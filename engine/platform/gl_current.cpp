#include "engine/platform/gl_current.h"

#include <epoxy/glx.h>

namespace tq {

bool hasCurrentGlContext() { return glXGetCurrentContext() != nullptr; }

} // namespace tq
