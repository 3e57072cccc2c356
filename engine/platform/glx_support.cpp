/*
 * Translates the engine's pixel format requests into GLX attribute lists and reads GLX
 * configurations back as descriptions. It also creates the contexts and the pbuffers, and sets the
 * swap interval. Requests that the X server may refuse run under an error trap, and the creation
 * functions return a handle only when the trap reports no error.
 */
#include "engine/platform/glx_support.h"

#include "engine/platform/start_up_pause.h"
#include "engine/platform/x11_display.h"

namespace tq::glx {
namespace {

// Collects the name and value pairs of a GLX attribute list.
class GlxAttributes {
public:
    void add(int attribute, int value) {
        values_.push_back(attribute);
        values_.push_back(value);
    }
    // Appends the end mark on each call, so call it once, after the last add. The pointer is into
    // the vector and lasts only until the object changes or dies.
    const int* terminated() {
        values_.push_back(None);
        return values_.data();
    }

private:
    std::vector<int> values_;
};

// GLX counts alpha into the buffer size; the colour channels share what is left.
void addColour(GlxAttributes& out, int colorBits, int alphaBits) {
    // A request of 32 bits with 8 of alpha gives (32 - 8) / 3 = 8 per channel. 16 bits without
    // alpha gives 5, and since GLX takes channel sizes as minimums, a 5-6-5 configuration still
    // matches.
    const int channel = (colorBits - alphaBits) / 3;
    out.add(GLX_BUFFER_SIZE, colorBits);
    out.add(GLX_RED_SIZE, channel);
    out.add(GLX_GREEN_SIZE, channel);
    out.add(GLX_BLUE_SIZE, channel);
    out.add(GLX_ALPHA_SIZE, alphaBits);
}

// Attributes without a case add nothing. Colour and alpha bits are among them, because translate
// needs both at once to work out the channel sizes.
void addTranslated(GlxAttributes& out, PixelFormatAttribute attribute, int value) {
    using A = PixelFormatAttribute;
    switch (attribute) {
    case A::SupportOpenGl: out.add(GLX_X_RENDERABLE, value ? True : False); break;
    // Spare contexts draw into pbuffers of the same configuration.
    case A::DrawToWindow:
        if (value)
            out.add(GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT | GLX_PBUFFER_BIT);
        break;
    case A::Acceleration:
        // Any other acceleration value leaves the caveat out, so slow configurations can match as
        // well.
        if (value == kFullAcceleration)
            out.add(GLX_CONFIG_CAVEAT, GLX_NONE);
        break;
    case A::DepthBits: out.add(GLX_DEPTH_SIZE, value); break;
    case A::StencilBits: out.add(GLX_STENCIL_SIZE, value); break;
    case A::DoubleBuffer: out.add(GLX_DOUBLEBUFFER, value ? True : False); break;
    case A::SampleBuffers: out.add(GLX_SAMPLE_BUFFERS, value); break;
    case A::Samples: out.add(GLX_SAMPLES, value); break;
    case A::PixelType:
        if (value == kPixelTypeRgba) {
            out.add(GLX_RENDER_TYPE, GLX_RGBA_BIT);
            out.add(GLX_X_VISUAL_TYPE, GLX_TRUE_COLOR);
        }
        break;
    case A::FramebufferSrgbCapable: out.add(GLX_FRAMEBUFFER_SRGB_CAPABLE_ARB, value ? True : False); break;
    default: break;
    }
}

GlxAttributes translate(const PixelFormatAttributeList& list) {
    GlxAttributes out;
    // The list is pairs ended by a zero name. Testing i + 1 keeps a last name without a value from
    // being read past the end.
    for (size_t i = 0; i + 1 < list.size() && list[i] != 0; i += 2)
        addTranslated(out, static_cast<PixelFormatAttribute>(list[i]), list[i + 1]);
    const int colorBits = pixelFormatValue(list, PixelFormatAttribute::ColorBits);
    // A negative alpha count becomes 0, since subtracting it would widen the colour channels.
    if (colorBits > 0)
        addColour(out, colorBits, std::max(0, pixelFormatValue(list, PixelFormatAttribute::AlphaBits)));
    return out;
}

int configValue(Display* display, GLXFBConfig config, int attribute) {
    // Starting from 0 gives callers a defined value when GLX rejects the attribute without writing
    // one.
    int value = 0;
    glXGetFBConfigAttrib(display, config, attribute, &value);
    return value;
}

bool hasExtension(Display* display, int screen, const char* name) {
    return epoxy_has_glx_extension(display, screen, name);
}

} // namespace

std::vector<GLXFBConfig> choosePixelFormats(Display* display, int screen,
                                            const PixelFormatAttributeList& list, int max) {
    GlxAttributes attributes = translate(list);
    int count = 0;
    x11::ErrorTrap trap(display);
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes.terminated(), &count);
    std::vector<GLXFBConfig> chosen;
    // GLX returns the matches already sorted, so cutting the list at max keeps the best ones in
    // order.
    for (int i = 0; configs && i < count && i < max; ++i)
        chosen.push_back(configs[i]);
    // Only the array is freed; the configuration handles copied out of it stay valid.
    if (configs)
        XFree(configs);
    return chosen;
}

PixelFormatDescription describePixelFormat(Display* display, GLXFBConfig config) {
    PixelFormatDescription d;
    d.colorBits = configValue(display, config, GLX_BUFFER_SIZE);
    d.alphaBits = configValue(display, config, GLX_ALPHA_SIZE);
    d.depthBits = configValue(display, config, GLX_DEPTH_SIZE);
    d.stencilBits = configValue(display, config, GLX_STENCIL_SIZE);
    d.sampleBuffers = configValue(display, config, GLX_SAMPLE_BUFFERS);
    d.samples = configValue(display, config, GLX_SAMPLES);
    d.srgbCapable = configValue(display, config, GLX_FRAMEBUFFER_SRGB_CAPABLE_ARB) != 0;
    d.doubleBuffer = configValue(display, config, GLX_DOUBLEBUFFER) != 0;
    return d;
}

GLXFBConfig basicConfig(Display* display, int screen) {
    // The first GLX request: a server already gone is found here, through Xlib, and ends the
    // process as a lost display, before the driver reads the connection on its own.
    startUpStep("glx");
    XSync(display, False);
    int glxError = 0, glxEvent = 0;
    if (!glXQueryExtension(display, &glxError, &glxEvent))
        return nullptr;
    startUpStep("fbconfig");
    const int attributes[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT,
                              GLX_RENDER_TYPE, GLX_RGBA_BIT, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, attributes, &count);
    // The first handle has to be read before the array is freed below.
    GLXFBConfig first = configs && count > 0 ? configs[0] : nullptr;
    if (configs)
        XFree(configs);
    return first;
}

bool hasContextCreation(Display* display, int screen) {
    return hasExtension(display, screen, "GLX_ARB_create_context") &&
           hasExtension(display, screen, "GLX_ARB_create_context_profile");
}

GLXContext createLegacyContext(Display* display, GLXFBConfig config) {
    x11::ErrorTrap trap(display);
    GLXContext context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
    // X errors arrive after the call that caused them has returned, so the handle counts only once
    // sync() reports none.
    return trap.sync() == 0 ? context : nullptr;
}

GLXContext createContext(Display* display, GLXFBConfig config, GLXContext share,
                         const ContextRequest& request) {
    int flags = request.forwardCompatible ? GLX_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB : 0;
    if (request.debug)
        flags |= GLX_CONTEXT_DEBUG_BIT_ARB;
    // GLX ignores the profile for versions below 3.2.
    const int profile = request.core ? GLX_CONTEXT_CORE_PROFILE_BIT_ARB
                                     : GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB;
    const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, request.major,
                              GLX_CONTEXT_MINOR_VERSION_ARB, request.minor,
                              GLX_CONTEXT_FLAGS_ARB, flags,
                              GLX_CONTEXT_PROFILE_MASK_ARB, profile, None};
    x11::ErrorTrap trap(display);
    GLXContext context = glXCreateContextAttribsARB(display, config, share, True, attributes);
    if (trap.sync() == 0)
        return context;
    // A handle can come back even though the server refused the request; it is destroyed here so
    // that it does not leak.
    if (context)
        glXDestroyContext(display, context);
    return nullptr;
}

GLXPbuffer createSpareDrawable(Display* display, GLXFBConfig config) {
    // Without preserved contents the server may discard the pixels at any time.
    const int attributes[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1,
                              GLX_PRESERVED_CONTENTS, False, None};
    x11::ErrorTrap trap(display);
    GLXPbuffer drawable = glXCreatePbuffer(display, config, attributes);
    return trap.sync() == 0 ? drawable : 0;
}

// The EXT call names its drawable, while the MESA and SGI calls act on the calling thread's
// current context and so need one. The EXT call returns no status, so true there means only that
// the request was made.
bool setSwapInterval(Display* display, int screen, GLXDrawable drawable, int interval) {
    if (hasExtension(display, screen, "GLX_EXT_swap_control")) {
        glXSwapIntervalEXT(display, drawable, interval);
        return true;
    }
    if (hasExtension(display, screen, "GLX_MESA_swap_control"))
        return glXSwapIntervalMESA(static_cast<unsigned>(interval)) == 0;
    // The SGI call rejects an interval of 0, so where it is the sole extension, turning
    // synchronisation off returns false.
    if (hasExtension(display, screen, "GLX_SGI_swap_control") && interval > 0)
        return glXSwapIntervalSGI(interval) == 0;
    return false;
}

} // namespace tq::glx
