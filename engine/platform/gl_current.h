#pragma once

namespace tq {

// True when the calling thread has a GL context current. Code above the platform layer asks this
// before its first GL call: the GL loader aborts on a call made without one.
bool hasCurrentGlContext();

} // namespace tq
