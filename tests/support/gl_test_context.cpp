#include "tests/support/gl_test_context.h"

#include <epoxy/gl.h>
#include <epoxy/glx.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <mutex>
#include <string_view>

namespace tq::test {
namespace {

int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

// Keeps the loaded Mesa drivers in memory until the process ends. Otherwise the driver is
// unloaded with the last context, and the leak checker can no longer name it as the place of
// its own allocations (it then blames the test program), so lsan.supp cannot suppress them.
int keepDriverLoaded(dl_phdr_info* info, size_t, void*) {
    const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
    if (name.ends_with("_dri.so"))
        dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

// One connection to the default display and its framebuffer configuration for the whole program.
// Each new connection makes Mesa set up its driver screen again, about half of what a test's
// context costs under the sanitizer; the contexts themselves stay each test's own.
struct SharedDisplay {
    std::mutex mutex;
    Display* display = nullptr;
    GLXFBConfig config = nullptr;
    std::string name;
};

SharedDisplay& sharedDisplay() {
    static SharedDisplay shared;
    return shared;
}

} // namespace

GlTestContext::GlTestContext(const GlTestContext* shareWith) {
    if (!openDisplay(shareWith))
        return;
    auto* dpy = static_cast<Display*>(display_);
    auto config = static_cast<GLXFBConfig>(config_);
    const int ctxAttribs[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 4, GLX_CONTEXT_MINOR_VERSION_ARB, 5,
                              GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                              GLX_CONTEXT_FLAGS_ARB, GLX_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB, None};
    auto previous = XSetErrorHandler(ignoreXErrors);
    GLXContext share = shareWith ? static_cast<GLXContext>(shareWith->context_) : nullptr;
    GLXContext ctx = glXCreateContextAttribsARB(dpy, config, share, True, ctxAttribs);
    XSync(dpy, False);
    XSetErrorHandler(previous);
    if (!ctx) {
        error_ = "cannot create an OpenGL 4.5 core context";
        return;
    }
    const int pbAttribs[] = {GLX_PBUFFER_WIDTH, 16, GLX_PBUFFER_HEIGHT, 16, None};
    pbuffer_ = glXCreatePbuffer(dpy, config, pbAttribs);
    context_ = ctx;
    makeCurrent();
    dl_iterate_phdr(keepDriverLoaded, nullptr);
}

bool GlTestContext::openDisplay(const GlTestContext* shareWith) {
    if (shareWith) {
        display_ = shareWith->display_;
        config_ = shareWith->config_;
        if (!shareWith->ok())
            error_ = "the context to share with was not made";
        return shareWith->ok();
    }
    XInitThreads();
    SharedDisplay& shared = sharedDisplay();
    const std::lock_guard lock(shared.mutex);
    if (shared.display && shared.name == XDisplayName(nullptr)) {
        display_ = shared.display;
        config_ = shared.config;
        return true;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        error_ = "cannot open the X display";
        return false;
    }
    display_ = dpy;
    ownsDisplay_ = true;
    if (!chooseConfig())
        return false;
    if (!shared.display) {
        shared.display = dpy;
        shared.config = static_cast<GLXFBConfig>(config_);
        shared.name = XDisplayName(nullptr);
        ownsDisplay_ = false;
    }
    return true;
}

bool GlTestContext::chooseConfig() {
    auto* dpy = static_cast<Display*>(display_);
    const int fbAttribs[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT,
                             GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                             GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8, GLX_DEPTH_SIZE, 24,
                             GLX_STENCIL_SIZE, 8, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(dpy, DefaultScreen(dpy), fbAttribs, &count);
    if (!configs || count == 0) {
        error_ = "no GLX framebuffer configuration";
        return false;
    }
    config_ = configs[0];
    XFree(configs);
    return true;
}

GlTestContext::~GlTestContext() {
    auto* dpy = static_cast<Display*>(display_);
    if (!dpy)
        return;
    if (context_) {
        if (glXGetCurrentContext() == static_cast<GLXContext>(context_))
            glXMakeContextCurrent(dpy, None, None, nullptr);
        glXDestroyContext(dpy, static_cast<GLXContext>(context_));
    }
    if (pbuffer_)
        glXDestroyPbuffer(dpy, pbuffer_);
    if (ownsDisplay_)
        XCloseDisplay(dpy);
}

void GlTestContext::makeCurrent() {
    if (context_)
        glXMakeContextCurrent(static_cast<Display*>(display_), pbuffer_, pbuffer_,
                              static_cast<GLXContext>(context_));
}

void GlTestContext::releaseCurrent() {
    if (context_)
        glXMakeContextCurrent(static_cast<Display*>(display_), None, None, nullptr);
}

namespace {

// Without a context the test fails where OpenGL is required, and is skipped elsewhere.
void requireContext(const GlTestContext& gl) {
    if (gl.ok())
        return;
    if (std::getenv("TQ_REQUIRE_GL"))
        FAIL() << "OpenGL is required here: " << gl.error();
    GTEST_SKIP() << "no OpenGL: " << gl.error();
}

} // namespace

void GlFixture::SetUp() { requireContext(gl_); }

std::unique_ptr<GlTestContext> SharedGlFixture::shared_;

void SharedGlFixture::SetUpTestSuite() { shared_ = std::make_unique<GlTestContext>(); }

void SharedGlFixture::TearDownTestSuite() { shared_.reset(); }

void SharedGlFixture::SetUp() {
    requireContext(*shared_);
    if (shared_->ok())
        shared_->makeCurrent();
}

} // namespace tq::test
