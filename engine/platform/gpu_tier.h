#pragma once

namespace tq {

// The graphics card's class from its renderer string, lower-cased: 0 for integrated or old
// cards ("intel", or "geforce" without "gtx", or no string), 2 for "geforce" with "gtx", 1 for
// anything else.
int detectGpuTier(const char* renderer);

// The same for the renderer of the calling thread's current OpenGL context; 0 without one.
int detectGpuTier();

} // namespace tq
