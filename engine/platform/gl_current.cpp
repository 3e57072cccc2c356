/*
 * Asks GLX which context is current, an answer that holds for the calling thread alone.
 */
#include "engine/platform/gl_current.h"

#include "engine/core/log.h"

#include <epoxy/glx.h>

#include <atomic>

namespace tq {

bool hasCurrentGlContext() { return glXGetCurrentContext() != nullptr; }

bool canDeleteGlObjects() {
    if (hasCurrentGlContext())
        return true;
    static std::atomic<bool> said{false};
    // exchange returns the earlier value, so one thread logs.
    if (!said.exchange(true))
        logLine("GL objects released on a thread without a context are left to their context's end");
    return false;
}

} // namespace tq
