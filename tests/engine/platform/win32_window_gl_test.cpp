/*
 * Drives a real window on a live X server and checks what the server, the GL driver and the
 * message box sink see of it. The window under test has its own connection, nativeDisplay(), while
 * driver_ is a second client that plays the user: it sends events, resizes and reads back
 * properties. Events sent through driver_ reach the window's message loop or pumpUntil, which
 * dispatch them to windowProc and on to the input operations. Most cases begin with create(),
 * which leaves the first of four contexts current on the test's thread, so plain GL calls work
 * right after it.
 */
#include "engine/platform/win32_window.h"
#include "engine/platform/window_create_error.h"

#include "tests/engine/platform/window_gl_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <AL/alc.h>
#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using tq::WindowMessage;

class Win32WindowGlTest : public tq::test::WindowGlFixture {
protected:
    // Asks the server through the second connection, so the answer does not depend on what the
    // window object believes. A window that is gone raises BadWindow, and Xlib's default handler
    // would end the process, hence the handler that ignores errors. XSync brings in any
    // outstanding error before the previous handler returns.
    bool windowExists(tq::WindowHandle window) {
        auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XWindowAttributes attributes{};
        const bool exists = XGetWindowAttributes(driver_, window, &attributes) != 0;
        XSync(driver_, False);
        XSetErrorHandler(previous);
        return exists;
    }
};

TEST_F(Win32WindowGlTest, FramebufferSettingsReachTheChosenConfiguration) {
    // The color depth counts alpha: 24 expects no alpha bits and 32 expects 8, and both are
    // reported back as colorBits unchanged.
    struct Case {
        int color, msaa, srgb;
        int alpha;
    };
    for (const Case& c : {Case{24, 0, 0, 0}, Case{32, 0, 0, 8}, Case{32, 4, 0, 8}, Case{32, 0, 1, 8}}) {
        SCOPED_TRACE(testing::Message() << c.color << " " << c.msaa << " " << c.srgb);
        tq::Win32Window window;
        window.setPixelFormatAttributes(c.color, 24, 8, c.msaa, c.srgb);
        ASSERT_EQ(window.create(64, 64, 0), 0);
        const tq::PixelFormatDescription format = window.describePixelFormat();
        EXPECT_EQ(format.alphaBits, c.alpha);
        EXPECT_EQ(format.colorBits, c.color);
        EXPECT_EQ(format.depthBits, 24);
        EXPECT_EQ(format.stencilBits, 8);
        EXPECT_EQ(format.sampleBuffers, c.msaa > 0 ? 1 : 0);
        EXPECT_EQ(format.samples, c.msaa);
        EXPECT_TRUE(format.doubleBuffer);
        // Checked in one direction only, because a driver may pick an sRGB-capable configuration
        // without being asked for one.
        if (c.srgb) {
            EXPECT_TRUE(format.srgbCapable);
        }
        // The window's own context draws with that format.
        GLint samples = -1;
        // The -1 start value keeps a query that wrote nothing from passing as the 0 samples of the
        // plain cases.
        glGetIntegerv(GL_SAMPLES, &samples);
        EXPECT_EQ(samples, c.msaa);
    }
}

TEST_F(Win32WindowGlTest, CreateMakesFourContextsThatShareObjects) {
    tq::Win32Window window;
    ASSERT_EQ(window.create(64, 64, 0), 0);
    ASSERT_EQ(window.glContexts().size(), 4u);
    ASSERT_EQ(window.audioContexts().size(), 4u);
    // One OpenAL context for all: sources and buffers belong to the context that made them.
    EXPECT_NE(window.audioContexts()[0], nullptr);
    EXPECT_EQ(std::count(window.audioContexts().begin(), window.audioContexts().end(), window.audioContexts()[0]), 4);
    EXPECT_EQ(window.drawables()[0], window.windowHandle());
    // The GL calls below, and the buffer checks after the thread, rely on create() having left
    // this context current here.
    EXPECT_EQ(glXGetCurrentContext(), window.glContexts()[0]);
    GLint flags = 0, profile = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_TRUE(flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_EQ(window.driverGlVersion().major, 4);

    // A buffer made on the fourth context, on another thread, is visible on the first.
    const char bytes[] = "shared";
    GLuint buffer = 0;
    // The first context stays current on this thread, so the fourth gets a thread of its own. A
    // failed ASSERT inside the lambda leaves only the lambda; buffer then stays 0 and the
    // ASSERT_NE after the join stops the test.
    std::thread([&] {
        auto* display = static_cast<Display*>(window.nativeDisplay());
        ASSERT_TRUE(glXMakeContextCurrent(display, window.drawables()[3], window.drawables()[3],
                                          static_cast<GLXContext>(window.glContexts()[3])));
        glCreateBuffers(1, &buffer);
        glNamedBufferStorage(buffer, sizeof bytes, bytes, 0);
        // Completes the upload before the thread ends, so that the first context can rely on the
        // contents once join() returns.
        glFinish();
        // Releases the context while its thread still exists, leaving it free for the window to
        // destroy.
        glXMakeContextCurrent(display, None, None, nullptr);
    }).join();
    ASSERT_NE(buffer, 0u);
    EXPECT_TRUE(glIsBuffer(buffer));
    char back[sizeof bytes] = {};
    glGetNamedBufferSubData(buffer, 0, sizeof back, back);
    EXPECT_STREQ(back, bytes);
    glDeleteBuffers(1, &buffer);
}

TEST_F(Win32WindowGlTest, CreateErrorsReachTheUserThroughTheSink) {
    {
        // no configuration offers 64 samples: code 5, and its box
        tq::Win32Window window;
        window.setPixelFormatAttributes(32, 24, 8, 64, 0);
        EXPECT_EQ(window.create(64, 64, 0), tq::kCreatePixelFormatFailed);
        EXPECT_EQ(window.windowHandle(), 0u);
        window.showCreateError(tq::kCreatePixelFormatFailed);
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].title, "ChoosePixelFormat Error");
        EXPECT_EQ(boxes_[0].text, tq::createErrorMessage(5, 4).text);
    }
    {
        // after the driver reported 4.x, code 3 gives the text without the version complaint
        tq::Win32Window window;
        ASSERT_EQ(window.create(64, 64, 0), 0);
        // boxes_ belongs to the fixture and still holds the box of the first block; the indices
        // below need it empty.
        boxes_.clear();
        for (int code = tq::kCreateWindowFailed; code <= tq::kCreateSharedContextFailed; ++code)
            window.showCreateError(code);
        ASSERT_EQ(boxes_.size(), 5u);
        // One box per code in rising order, so code 2 is at index 0 and code 6 at index 4. The
        // major version 4 passed here matches the driver's, which matters for code 3.
        for (int code = tq::kCreateWindowFailed; code <= tq::kCreateSharedContextFailed; ++code) {
            const tq::CreateErrorMessage expected = tq::createErrorMessage(code, 4);
            EXPECT_EQ(boxes_[code - 2].text, expected.text) << code;
            EXPECT_EQ(boxes_[code - 2].title, expected.title) << code;
            EXPECT_EQ(boxes_[code - 2].flags, expected.flags) << code;
        }
        // code 0 shows nothing
        window.showCreateError(0);
        EXPECT_EQ(boxes_.size(), 5u);
    }
}

TEST_F(Win32WindowGlTest, CloseRequestSetsTheQuitFlagAndDestroysNothing) {
    tq::Win32Window window;
    ASSERT_EQ(window.create(64, 64, 0), 0);
    // The request is synced to the server before the loop starts, so the loop finds it and cannot
    // wait forever.
    sendClose(window);
    window.runMessageLoop(false);  // returns once the close request has set the flag
    EXPECT_TRUE(window.quitRequested());
    EXPECT_TRUE(windowExists(window.windowHandle()));
    ASSERT_EQ(window.glContexts().size(), 4u);
    // The game thread may still finish its frame in the window.
    window.releaseThreadContexts();
    // A GLX context can be current on only one thread at a time, so releaseThreadContexts has to
    // come first; without it, making context 0 current here would fail.
    std::thread([&] {
        auto* display = static_cast<Display*>(window.nativeDisplay());
        ASSERT_TRUE(glXMakeContextCurrent(display, window.windowHandle(), window.windowHandle(),
                                          static_cast<GLXContext>(window.glContexts()[0])));
        glClearColor(0.f, 1.f, 0.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        window.swapBuffers();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        glXMakeContextCurrent(display, None, None, nullptr);
    }).join();
    // Only the owner's destroyContexts takes the window away.
    const tq::WindowHandle handle = window.windowHandle();
    // The handle was copied beforehand, so the check that follows asks about the same window
    // whatever the object does with its own handle.
    window.destroyContexts();
    EXPECT_FALSE(windowExists(handle));
}

TEST_F(Win32WindowGlTest, QuitFromAnotherThreadWakesTheWaitingLoop) {
    tq::Win32Window window;
    ASSERT_EQ(window.create(64, 64, 0), 0);
    // The request may land before the loop starts or while it waits, and the loop has to return in
    // both cases. A lost wake-up would show as a hang, not as a failed expectation.
    std::thread game([&] { window.requestQuit(); });
    window.runMessageLoop(false);
    game.join();
    EXPECT_TRUE(window.quitRequested());
}

// Records every message and what the input operations receive.
class RecordingWindow : public tq::Win32Window {
public:
    // Records first and then passes the message on, since the base procedure is what turns it into
    // the input operations overridden below.
    tq::LResult windowProc(tq::WindowHandle window, WindowMessage message, tq::WParam wparam,
                           tq::LParam lparam) override {
        messages.push_back({window, message, wparam, lparam});
        if (message == WindowMessage::Input) {
            // For Input, lparam carries the address of the event cookie. Its data lasts only until
            // the event is freed, so the keycode is copied out here and the stored message must
            // not be followed later.
            auto* cookie = reinterpret_cast<XGenericEventCookie*>(lparam);
            if (cookie->evtype == XI_RawKeyPress)
                rawKeys.push_back(static_cast<XIRawEvent*>(cookie->data)->detail);
        }
        return Win32Window::windowProc(window, message, wparam, lparam);
    }
    // The input operations only record their arguments and do not call the base class.
    void keyDown(uint32_t key, uint32_t, tq::LParam) override { keys.push_back(key); }
    void mouseMove(int x, int y, tq::LParam) override { moves.push_back({x, y}); }
    void mouseButton(int x, int y, int button, int state, tq::LParam) override {
        buttons.push_back({x, y, button, state});
    }
    bool saw(WindowMessage message) const {
        for (const auto& m : messages)
            if (m.message == message)
                return true;
        return false;
    }

    std::vector<tq::WindowMsg> messages;
    std::vector<uint32_t> keys;
    std::vector<std::vector<int>> moves, buttons;
    std::vector<int> rawKeys;
};

TEST_F(Win32WindowGlTest, ServerEventsBecomeWindowMessages) {
    RecordingWindow window;
    ASSERT_EQ(window.create(160, 120, 0), 0);
    XEvent event{};
    event.xkey.type = KeyPress;
    // The event carries a keycode, but the test expects the keysym XK_a back. Looking the code up
    // in the server's own map keeps the test independent of the keyboard layout.
    event.xkey.keycode = XKeysymToKeycode(driver_, XK_a);
    event.xkey.same_screen = True;
    send(window, event, KeyPressMask);
    // XEvent is a union, so it is cleared between events to keep the fields of one kind from
    // showing up in the next.
    event = {};
    event.xbutton.type = ButtonPress;
    event.xbutton.button = Button3;
    event.xbutton.x = 10;
    event.xbutton.y = 20;
    event.xbutton.same_screen = True;
    send(window, event, ButtonPressMask);
    event = {};
    event.xmotion.type = MotionNotify;
    event.xmotion.x = 7;
    event.xmotion.y = 8;
    event.xmotion.same_screen = True;
    send(window, event, PointerMotionMask);
    event = {};
    event.xfocus.type = FocusIn;
    event.xfocus.mode = NotifyNormal;
    event.xfocus.detail = NotifyNonlinear;
    send(window, event, FocusChangeMask);
    // Unlike the events above, this is a real request, and the server itself reports the new size.
    XResizeWindow(driver_, window.windowHandle(), 200, 100);
    XSync(driver_, False);

    // Looks for exactly 200 by 100, so a Size message for the initial 160 by 120 does not end the
    // wait.
    auto resized = [&] {
        for (const auto& m : window.messages)
            if (m.message == WindowMessage::Size && tq::pointX(m.lparam) == 200 && tq::pointY(m.lparam) == 100)
                return true;
        return false;
    };
    ASSERT_TRUE(pumpUntil(window, resized));
    EXPECT_EQ(window.keys, std::vector<uint32_t>{XK_a});
    // Button3, the right button, arrives as button 1, and the last 1 is the pressed state.
    EXPECT_EQ(window.buttons, (std::vector<std::vector<int>>{{10, 20, 1, 1}}));
    EXPECT_EQ(window.moves, (std::vector<std::vector<int>>{{7, 8}}));
    // The window may choose its cursor before the motion is handled.
    const auto setCursor = std::find_if(window.messages.begin(), window.messages.end(),
                                        [](const tq::WindowMsg& m) { return m.message == WindowMessage::SetCursor; });
    ASSERT_NE(setCursor, window.messages.end());
    EXPECT_EQ(setCursor->wparam, window.windowHandle());
    // The cursor choice directly precedes the move it belongs to; nothing may come between them.
    EXPECT_EQ((setCursor + 1)->message, WindowMessage::MouseMove);
    EXPECT_TRUE(window.saw(WindowMessage::Activate));
    EXPECT_TRUE(window.saw(WindowMessage::SetFocus));
    EXPECT_FALSE(window.quitRequested());
}

TEST_F(Win32WindowGlTest, RawInputReachesTheProcedureAsInputMessages) {
    RecordingWindow window;
    ASSERT_EQ(window.create(64, 64, 0), 0);
    auto* display = static_cast<Display*>(window.nativeDisplay());
    int opcode = 0, event = 0, error = 0;
    // Only the presence of the extension matters; the three numbers are not used afterwards.
    ASSERT_TRUE(XQueryExtension(display, "XInputExtension", &opcode, &event, &error));
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    // Event selection belongs to a client, so it is made on the window's own connection; on
    // driver_ the window would never receive the events. Raw events are delivered to root windows,
    // hence the root here.
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XSync(display, False);

    // XTest input passes through the server's devices and so produces raw events, which XSendEvent
    // would not. The release that follows keeps the key from staying down for later tests.
    XTestFakeKeyEvent(driver_, 38, True, CurrentTime);
    XTestFakeKeyEvent(driver_, 38, False, CurrentTime);
    XSync(driver_, False);
    EXPECT_TRUE(pumpUntil(window, [&] { return !window.rawKeys.empty(); }));
    // The mask selects presses only, so the release adds no second entry.
    EXPECT_EQ(window.rawKeys, std::vector<int>{38});

    // mask points at bits, so clearing them and selecting again withdraws the selection.
    std::memset(bits, 0, sizeof bits);
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XSync(display, False);
}

TEST_F(Win32WindowGlTest, QueryGlVersionWorksWithAndWithoutAWindow) {
    {
        // without a window it makes a bare one with a context of its own
        tq::Win32Window window;
        EXPECT_EQ(window.queryGlVersion(), 0);
        EXPECT_NE(window.windowHandle(), 0u);
        // One context here, against the four that create() makes.
        EXPECT_EQ(window.glContexts().size(), 1u);
        EXPECT_EQ(tq::glVersion().major, 4);
    }
    {
        // with a window it reads the current context's version
        tq::Win32Window window;
        ASSERT_EQ(window.create(64, 64, 0), 0);
        EXPECT_EQ(window.queryGlVersion(), 0);
        GLint major = 0, minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        // glVersion() is global to the process, so it is compared with what the current context
        // reports rather than with a fixed number.
        EXPECT_EQ(tq::glVersion().major, major);
        EXPECT_EQ(tq::glVersion().minor, minor);
    }
}

TEST_F(Win32WindowGlTest, SwapIntervalIsSetOnlyWhenAdvertised) {
    tq::Win32Window window;
    ASSERT_EQ(window.create(64, 64, 0), 0);
    auto* display = static_cast<Display*>(window.nativeDisplay());
    const int screen = DefaultScreen(display);
    const bool advertised = epoxy_has_glx_extension(display, screen, "GLX_EXT_swap_control") ||
                            epoxy_has_glx_extension(display, screen, "GLX_MESA_swap_control") ||
                            epoxy_has_glx_extension(display, screen, "GLX_SGI_swap_control");
    tq::test::LogCapture capture;
    // Any one of the three extensions is enough for success. Without them the call answers false
    // and logs a line, so an empty log and a true result go together.
    EXPECT_EQ(window.setSwapInterval(1), advertised);
    const std::string log = capture.take();
    EXPECT_EQ(log.empty(), advertised);
    window.swapBuffers();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Win32WindowGlTest, StylesAndPlacementWithoutAWindowManager) {
    tq::Win32Window window;
    ASSERT_EQ(window.create(320, 240, tq::kWindowStylePopup), 0);
    const Atom state = XInternAtom(driver_, "_NET_WM_STATE", False);
    // Reads the property through the second connection, as a window manager would, and looks for
    // the named atom among its first 16 entries.
    auto hasState = [&](const char* name) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(driver_, window.windowHandle(), state, 0, 16, False, XA_ATOM, &type,
                           &format, &count, &after, &data);
        bool found = false;
        // Xlib returns 32-bit property items as an array of longs, so they are read as Atom even
        // where a long has 64 bits. A missing property leaves nothing to walk and answers false.
        for (unsigned long i = 0; data && i < count; ++i)
            found = found || reinterpret_cast<Atom*>(data)[i] == XInternAtom(driver_, name, False);
        if (data)
            XFree(data);
        return found;
    };
    // A popup asks for the full-screen state before it is mapped.
    EXPECT_TRUE(hasState("_NET_WM_STATE_FULLSCREEN"));
    uint32_t width = 0, height = 0;
    // Nobody acts on the state here, so the window covers the screen itself.
    window.setStyle(tq::kWindowStylePopup);
    ASSERT_TRUE(window.clientRect(width, height));
    EXPECT_EQ(width, static_cast<uint32_t>(DisplayWidth(driver_, 0)));
    EXPECT_EQ(height, static_cast<uint32_t>(DisplayHeight(driver_, 0)));

    window.setStyle(0);
    window.place(10, 20, 300, 200);
    ASSERT_TRUE(window.clientRect(width, height));
    EXPECT_EQ(width, 300u);
    EXPECT_EQ(height, 200u);

    window.show(tq::ShowCommand::Maximized);
    ASSERT_TRUE(window.clientRect(width, height));
    // Only the width is compared for a maximized window.
    EXPECT_EQ(width, static_cast<uint32_t>(DisplayWidth(driver_, 0)));
}

} // namespace
