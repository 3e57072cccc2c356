/*
 * Queues a fence, flushes it as part of the wait so that it can signal, then deletes it.
 */
#include "engine/render/gpu_fence.h"

#include <epoxy/gl.h>

namespace tq {

void awaitGpu(uint64_t timeoutNanoseconds) {
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, timeoutNanoseconds);
    glDeleteSync(fence);
}

} // namespace tq
