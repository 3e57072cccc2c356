#pragma once

// For the platform layer's own source files (brings in the X11 and GLX headers).
#include "engine/platform/pixel_format.h"

#include <epoxy/glx.h>

#include <vector>

namespace tq::glx {

// The framebuffer configurations that satisfy the request, best first, at most max of them.
std::vector<GLXFBConfig> choosePixelFormats(Display* display, int screen,
                                            const PixelFormatAttributeList& list, int max);

PixelFormatDescription describePixelFormat(Display* display, GLXFBConfig config);

// Any configuration that draws RGBA into windows: enough for a context that only reports the
// driver's version. Null when the server offers none.
GLXFBConfig basicConfig(Display* display, int screen);

// True when the server and driver can create contexts of a given version and profile.
bool hasContextCreation(Display* display, int screen);

// A context of whatever kind the driver gives without attributes, to read its version.
GLXContext createLegacyContext(Display* display, GLXFBConfig config);

struct ContextRequest {
    int major = 0;
    int minor = 0;
    bool core = true;
    bool forwardCompatible = true;
    bool debug = false;
};

// Null when the driver refuses the request (the X error that comes with it is absorbed).
GLXContext createContext(Display* display, GLXFBConfig config, GLXContext share,
                         const ContextRequest& request);

// A 1x1 drawable of its own for a spare context, so that any thread can make it current while
// another draws into the window. 0 on failure.
GLXPbuffer createSpareDrawable(Display* display, GLXFBConfig config);

// Sets the swap interval through whichever swap-control extension the server advertises; false
// when none is (calling the entry points anyway aborts or crashes in some drivers).
bool setSwapInterval(Display* display, int screen, GLXDrawable drawable, int interval);

} // namespace tq::glx
