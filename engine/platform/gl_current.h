#pragma once

namespace tq {

// True when the calling thread has a GL context current. Code above the platform layer asks this
// before its first GL call: the GL loader aborts on a call made without one.
bool hasCurrentGlContext();

// True when GL objects may be deleted on this thread. A thread without a context (a world worker
// given none, clearing art that the game thread made) leaves them to the end of their share group
// and says so once, rather than calling the loader, which aborts.
bool canDeleteGlObjects();

} // namespace tq
