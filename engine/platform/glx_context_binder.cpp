/*
 * Passes the pool's opaque handles to GLX and OpenAL Soft, both of which keep the current context
 * per thread.
 */
#include "engine/platform/glx_context_binder.h"

#include "engine/platform/x11_display.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/alc.h>
#include <AL/alext.h>
#include <epoxy/glx.h>

namespace tq {

GlxContextBinder& GlxContextBinder::instance() {
    static GlxContextBinder binder;
    return binder;
}

void GlxContextBinder::makeGlCurrent(uint64_t deviceContext, void* glContext) {
    Display* display = x11::display();
    if (!display)
        return;
    // GLX refuses a null context paired with a drawable, so releasing a context passes no drawable
    // either.
    const GLXDrawable drawable = glContext ? static_cast<GLXDrawable>(deviceContext) : 0;
    glXMakeContextCurrent(display, drawable, drawable, static_cast<GLXContext>(glContext));
}

void* GlxContextBinder::currentGlContext() const { return glXGetCurrentContext(); }

void GlxContextBinder::setAudioContext(void* audioContext) {
    // Null returns the thread to the process-wide context.
    alcSetThreadContext(static_cast<ALCcontext*>(audioContext));
}

} // namespace tq
