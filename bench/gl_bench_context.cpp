/*
 * Walks from X display to framebuffer config, context and spare drawable, each step needing the
 * one before, and keeps the one outcome for the whole process.
 */
#include "bench/gl_bench_context.h"

#include "engine/platform/driver_heap.h"
#include "engine/platform/glx_support.h"

#include <cstdio>

namespace tq::bench {

bool makeGlContextCurrent() {
    // The initialiser runs once, on the first caller's thread; later calls return the stored
    // result without retrying or binding the context to their own thread.
    static const bool current = [] {
        // The heap the game draws with (see keepHeapForDriver).
        tq::keepHeapForDriver();
        Display* display = XOpenDisplay(nullptr);
        if (!display) {
            std::fprintf(stderr, "no X display: the GL benchmarks skip\n");
            return false;
        }
        GLXFBConfig config = glx::basicConfig(display, DefaultScreen(display));
        GLXContext context = config ? glx::createContext(display, config, nullptr, {.major = 4, .minor = 5}) : nullptr;
        const GLXPbuffer drawable = context ? glx::createSpareDrawable(display, config) : 0;
        // A missing config or context leaves drawable at 0, so this test catches every earlier
        // failure before the bind is tried.
        if (!drawable || !glXMakeContextCurrent(display, drawable, drawable, context)) {
            std::fprintf(stderr, "no OpenGL 4.5 core context: the GL benchmarks skip\n");
            return false;
        }
        return true;
    }();
    return current;
}

} // namespace tq::bench
