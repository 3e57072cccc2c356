/*
 * Creates an OpenGL 4.5 context without a window, on its own X connection, and makes it current on
 * the constructing thread. A failed step stores its reason in error_ and returns; the destructor
 * then releases whatever was acquired.
 */
#include "engine/platform/offscreen_gl_context.h"

#include "engine/platform/glx_support.h"

namespace tq {

OffscreenGlContext::OffscreenGlContext() {
    XInitThreads();
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        error_ = "cannot open the X display";
        return;
    }
    display_ = display;
    GLXFBConfig config = glx::basicConfig(display, DefaultScreen(display));
    GLXContext context = config ? glx::createContext(display, config, nullptr, {.major = 4, .minor = 5}) : nullptr;
    if (!context) {
        error_ = "no OpenGL 4.5 core context";
        return;
    }
    // A pbuffer stands in for the window as the surface the context is made current on.
    drawable_ = glx::createSpareDrawable(display, config);
    if (!drawable_ || !glXMakeContextCurrent(display, drawable_, drawable_, context)) {
        glXDestroyContext(display, context);
        error_ = "cannot make the context current";
        return;
    }
    // Set last, so a non-null context_ means that every step succeeded.
    context_ = context;
}

OffscreenGlContext::~OffscreenGlContext() {
    auto* display = static_cast<Display*>(display_);
    if (!display)
        return;
    if (context_) {
        // Released first, because GLX puts off destroying a context that is still current.
        glXMakeContextCurrent(display, None, None, nullptr);
        glXDestroyContext(display, static_cast<GLXContext>(context_));
    }
    if (drawable_)
        glXDestroyPbuffer(display, drawable_);
    XCloseDisplay(display);
}

} // namespace tq
