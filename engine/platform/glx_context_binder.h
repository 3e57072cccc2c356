#pragma once

#include "engine/core/gl_context_pool.h"

namespace tq {

// Binds the window's GLX contexts (over the shared X connection) and OpenAL Soft's per-thread
// contexts for the context pool.
class GlxContextBinder : public ContextBinder {
public:
    // The process's one binder.
    static GlxContextBinder& instance();

    void makeGlCurrent(uint64_t deviceContext, void* glContext) override;
    void* currentGlContext() const override;
    void setAudioContext(void* audioContext) override;
};

} // namespace tq
