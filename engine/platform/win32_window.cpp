/*
 * Runs a Win32-style window on X11: it opens the display, makes the window with its OpenGL and
 * OpenAL contexts, and turns X events into window messages. create first makes a throwaway window
 * to learn the driver's version and pixel formats, then the real one. Events, posted messages and
 * message sources meet in one queue, which getMessage and peekMessage empty and dispatchMessage
 * passes to the class procedure. The lists of GL contexts, drawables and audio contexts are
 * matched by index, and destroyContexts clears them together.
 */
#include "engine/platform/win32_window.h"

#include "engine/core/gl_context_pool.h"
#include "engine/core/log.h"
#include "engine/platform/display_mode.h"
#include "engine/platform/glx_context_binder.h"
#include "engine/platform/glx_support.h"
#include "engine/platform/message_box.h"
#include "engine/platform/message_source.h"
#include "engine/platform/message_source_watcher.h"
#include "engine/platform/quit_signal.h"
#include "engine/platform/start_up_pause.h"
#include "engine/platform/window_create_error.h"
#include "engine/platform/x11_display.h"
#include "engine/platform/x11_event_translation.h"
#include "engine/platform/x11_window_state.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/alc.h>
#include <AL/alext.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdlib>
#include <deque>

namespace tq {
namespace {

constexpr const char* kTitle = "Quorvic Bralls";
constexpr const char* kClassName = "__WIN32WINDOWOGLSUPPORT";
// Upper limit on the candidates asked for; choosePixelFormat takes the first.
constexpr int kMaxPixelFormats = 10;
// Contexts made besides the main one, so a full set is 4.
constexpr int kSharedContexts = 3;

// Let glVersion answer without a current context; both stay 0 until queryGlVersion has read a
// version.
std::atomic<int> glMajor{0};
std::atomic<int> glMinor{0};

// The window the class procedure serves; set by NcCreate.
Win32Window* servedWindow = nullptr;

// PropertyChangeMask delivers the _NET_WM_STATE changes from which readEvent keeps the maximized
// flag up to date.
constexpr long kWindowEvents = StructureNotifyMask | FocusChangeMask | KeyPressMask |
                               KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                               PointerMotionMask | PropertyChangeMask;

// button is -1 for left, 0 for middle and 1 for right; state is 1 for a press, 0 for a release and
// 255 for a double click.
struct MouseButton {
    int button;
    int state;
};

// False leaves out untouched and tells windowProc that the message is no button message.
bool mouseButtonOf(WindowMessage message, MouseButton& out) {
    using M = WindowMessage;
    switch (message) {
    case M::LButtonDown: out = {-1, 1}; return true;
    case M::LButtonUp: out = {-1, 0}; return true;
    case M::LButtonDblClk: out = {-1, 255}; return true;
    case M::RButtonDown: out = {1, 1}; return true;
    case M::RButtonUp: out = {1, 0}; return true;
    case M::RButtonDblClk: out = {1, 255}; return true;
    case M::MButtonDown: out = {0, 1}; return true;
    case M::MButtonUp: out = {0, 0}; return true;
    case M::MButtonDblClk: out = {0, 255}; return true;
    default: return false;
    }
}

// The mask drops whatever lies above bit 31, sign bits included: 0x01230045 gives 0x0123.
uint32_t highWord(LParam lparam) { return static_cast<uint32_t>((lparam >> 16) & 0xFFFF); }

// GL_MAJOR_VERSION exists from 3.0 on; older contexts only have the version string.
GlVersion readGlVersion() {
    GlVersion version;
    // A context before 3.0 leaves the fields as they were, so major has to start at 0 for the
    // fallback to run. There a version string "2.1.0" gives 2 and 1.
    glGetIntegerv(GL_MAJOR_VERSION, &version.major);
    glGetIntegerv(GL_MINOR_VERSION, &version.minor);
    if (version.major == 0) {
        const char* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        if (!text || std::sscanf(text, "%d.%d", &version.major, &version.minor) != 2)
            version = {};
    }
    glGetError();  // the enums above are invalid before 3.0
    return version;
}

// Generic events have no window field where xany expects one, so they are ruled out before the
// comparison. XCheckIfEvent calls this with the display locked, so it must make no Xlib call.
Bool isEventOfWindow(Display*, XEvent* event, XPointer window) {
    return event->type != GenericEvent && event->xany.window == reinterpret_cast<Window>(window);
}

// Any thread: a wake event ends the window thread's wait for the display.
void sendWake(Display* display, Window window, Atom wake) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = wake;
    event.xclient.format = 32;
    // With NoEventMask the event goes to the client that created the window, which is this
    // program, whatever the window's event mask. The flush matters: unsent, the request would sit
    // in the output buffer while the window thread sleeps.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

} // namespace

// Lives as long as its Win32Window, across the successive windows that one makes: open fills in
// the display and the atoms, and destroyWindow resets the colormap and the mapped flag.
struct Win32Window::Native {
    Display* display = nullptr;
    int screen = 0;
    GLXFBConfig config = nullptr;
    Colormap colormap = 0;
    bool mapped = false;
    Atom netWmState = 0, fullScreen = 0, maximizedVert = 0, maximizedHorz = 0;
    x11::TranslationState state;
    XEvent event{};
    // True while event.xcookie owns data from XGetEventData, which has to be freed before event is
    // overwritten.
    bool eventDataHeld = false;
    // Scratch space shared by readEvent and serviceSources; each clears it before filling it and
    // copies the result to the queue.
    std::vector<WindowMsg> translated;
    std::deque<WindowMsg> queue;
    // Started when the window first has message sources.
    std::unique_ptr<MessageSourceWatcher> watcher;

    bool open();
    Window createWindow(uint32_t width, uint32_t height, uint32_t style, const char* title,
                        const char* className, GLXFBConfig config);
    void destroyWindow(Window window);
    void releaseEventData();
    void updateMaximized();
};

// Runs at each create, and in queryGlVersion when there is no window. It has to come before
// createWindow, which registers the deleteWindow atom and carries the atoms into the new state.
bool Win32Window::Native::open() {
    display = x11::display();
    if (!display) {
        const char* name = std::getenv("DISPLAY");
        logLine("No display: the X server \"%s\" cannot be reached", escapeForLog(name ? name : "").c_str());
        return false;
    }
    screen = DefaultScreen(display);
    state.protocols = x11::atom(display, "WM_PROTOCOLS");
    state.deleteWindow = x11::atom(display, "WM_DELETE_WINDOW");
    state.wake = x11::atom(display, "_TQ_WAKE_MESSAGE_LOOP");
    netWmState = x11::atom(display, "_NET_WM_STATE");
    fullScreen = x11::atom(display, "_NET_WM_STATE_FULLSCREEN");
    maximizedVert = x11::atom(display, "_NET_WM_STATE_MAXIMIZED_VERT");
    maximizedHorz = x11::atom(display, "_NET_WM_STATE_MAXIMIZED_HORZ");
    // Held keys then repeat as presses alone, the way the key messages expect.
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    return true;
}

Window Win32Window::Native::createWindow(uint32_t width, uint32_t height, uint32_t style,
                                         const char* title, const char* className,
                                         GLXFBConfig fbConfig) {
    // The window must have the config's visual, or contexts made from that config could not draw
    // to it.
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, fbConfig);
    if (!visual)
        return 0;
    x11::ErrorTrap trap(display);
    const Window root = RootWindow(display, screen);
    // The visual may differ from the root window's. X then demands a matching colormap and an
    // explicit border pixel, and fails the creation with BadMatch if it would have to inherit
    // them.
    colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    XSetWindowAttributes attributes{};
    attributes.colormap = colormap;
    attributes.border_pixel = 0;
    attributes.event_mask = kWindowEvents;
    // X refuses a zero width or height, hence the minimum of 1.
    Window window = XCreateWindow(display, root, 0, 0, std::max(width, 1u), std::max(height, 1u), 0,
                                  visual->depth, InputOutput, visual->visual,
                                  CWColormap | CWBorderPixel | CWEventMask, &attributes);
    XFree(visual);
    XStoreName(display, window, title);
    XClassHint hint{const_cast<char*>(className), const_cast<char*>(className)};
    XSetClassHint(display, window, &hint);
    // Without this protocol a window manager's close button would cut the connection to the
    // display instead of sending a message.
    XSetWMProtocols(display, window, &state.deleteWindow, 1);
    if (style == kWindowStylePopup)
        x11::setNetWmState(display, window, false, true, fullScreen);
    // XCreateWindow returns an id before the server has answered, so a nonzero window proves
    // nothing; the trap's count does, and it covers the requests above as well.
    if (trap.sync() == 0)
        return window;
    if (window)
        XDestroyWindow(display, window);
    XFreeColormap(display, colormap);
    colormap = 0;
    return 0;
}

void Win32Window::Native::destroyWindow(Window window) {
    XDestroyWindow(display, window);
    if (colormap)
        XFreeColormap(display, colormap);
    colormap = 0;
    mapped = false;
    // After the sync the server has handled the destruction and the window's last events are in
    // the local queue. The loop drops them, so that readEvent does not translate them against the
    // state of a later window.
    XSync(display, False);
    XEvent stale;
    while (XCheckIfEvent(display, &stale, isEventOfWindow, reinterpret_cast<XPointer>(window))) {
    }
}

void Win32Window::Native::releaseEventData() {
    if (eventDataHeld)
        XFreeEventData(display, &event.xcookie);
    eventDataHeld = false;
}

// Both directions must be set: a window stretched only in height does not count as maximized.
void Win32Window::Native::updateMaximized() {
    state.maximized = x11::hasNetWmState(display, state.window, maximizedVert) &&
                      x11::hasNetWmState(display, state.window, maximizedHorz);
}

GlVersion glVersion() { return {glMajor.load(), glMinor.load()}; }

LResult defaultWindowProc(WindowHandle, WindowMessage, WParam, LParam) { return 0; }

// Records the class and a default format of 32 colour, 24 depth and 8 stencil bits; the display is
// first opened by create or queryGlVersion.
Win32Window::Win32Window() : native_(std::make_unique<Native>()) {
    windowClass_ = {kClassName, &Win32Window::staticWindowProc, nullptr};
    setPixelFormatAttributes(32, 24, 8, 0, 1);
}

Win32Window::~Win32Window() {
    destroyContexts();
    restoreDisplayMode();
    // Keeps staticWindowProc from calling into a destroyed object. The test spares another window
    // that has taken over the pointer since.
    if (servedWindow == this)
        servedWindow = nullptr;
}

int Win32Window::run(void*) { return 0; }
void Win32Window::keyDown(uint32_t, uint32_t, LParam) {}
void Win32Window::keyUp(uint32_t, uint32_t, LParam) {}
void Win32Window::mouseMove(int, int, LParam) {}
void Win32Window::mouseButton(int, int, int, int, LParam) {}
int Win32Window::idle() { return 0; }

// With idleFlag at most one message is handled per idle call, so a burst of messages cannot starve
// idle. Without it getMessage blocks and idle is not called. quit_ is looked at between messages.
void Win32Window::runMessageLoop(bool idleFlag) {
    WindowMsg msg;
    while (!quit_) {
        // Without a window no message can ever come to end the loop.
        if (!window_)
            return;
        if (idleFlag) {
            if (peekMessage(msg))
                dispatchMessage(msg);
            idle();
        } else if (getMessage(msg)) {
            dispatchMessage(msg);
        }
    }
}

// Answers 1 for a message passed to a handler; anything else gets the default procedure's 0.
LResult Win32Window::windowProc(WindowHandle window, WindowMessage message, WParam wparam,
                                LParam lparam) {
    MouseButton button{};
    switch (message) {
    case WindowMessage::KeyDown:
        keyDown(static_cast<uint32_t>(wparam), highWord(lparam), lparam);
        return 1;
    case WindowMessage::KeyUp:
        keyUp(static_cast<uint32_t>(wparam), highWord(lparam), lparam);
        return 1;
    case WindowMessage::MouseMove:
        mouseMove(pointX(lparam), pointY(lparam), lparam);
        return 1;
    default:
        if (!mouseButtonOf(message, button))
            return defaultWindowProc(window, message, wparam, lparam);
        mouseButton(pointX(lparam), pointY(lparam), button.button, button.state, lparam);
        return 1;
    }
}

// A plain function pointer carries no object, so this one finds its window through servedWindow,
// which createWindow sets by sending NcCreate with this in lparam. Once quit_ is set, ordinary
// messages get the default answer, while GetMinMaxInfo still reaches the window.
LResult Win32Window::staticWindowProc(WindowHandle window, WindowMessage message, WParam wparam,
                                      LParam lparam) {
    switch (message) {
    case WindowMessage::NcCreate:
        servedWindow = reinterpret_cast<Win32Window*>(lparam);
        return 1;
    // Only raises the flag that ends runMessageLoop; the window and its contexts stay until
    // destroyContexts runs.
    case WindowMessage::Close:
        if (servedWindow)
            servedWindow->quit_ = true;
        return 0;
    case WindowMessage::Destroy:
        if (servedWindow)
            servedWindow->postQuitMessage(0);
        return 0;
    case WindowMessage::GetMinMaxInfo:
        return servedWindow ? servedWindow->windowProc(window, message, wparam, lparam) : 1;
    case WindowMessage::Quit: return 1;
    default:
        if (!servedWindow || servedWindow->quit_)
            return defaultWindowProc(window, message, wparam, lparam);
        return servedWindow->windowProc(window, message, wparam, lparam);
    }
}

void Win32Window::setPixelFormatAttributes(int colorBits, int depthBits, int stencilBits,
                                           int samples, int srgb) {
    setPixelFormatAttributes(makePixelFormatAttributes(colorBits, depthBits, stencilBits, samples, srgb));
}

// Takes effect at the next create. It also clears the debug flag, so a debug context has to be
// asked for after the list is set.
void Win32Window::setPixelFormatAttributes(const PixelFormatAttributeList& list) {
    pixelFormatAttributes_ = list;
    debugContext_ = false;
}

bool Win32Window::createWindow(uint32_t width, uint32_t height, uint32_t style, const char* title,
                               void* config) {
    const Window window = native_->createWindow(width, height, style, title,
                                                windowClass_.name.c_str(),
                                                static_cast<GLXFBConfig>(config));
    if (!window)
        return false;
    window_ = window;
    deviceContext_ = window;
    x11::TranslationState& state = native_->state;
    // Starts the translation state afresh for the new window but keeps the atoms that open looked
    // up. The size is clamped as in the native call, so both agree.
    state = {window, state.protocols, state.deleteWindow, state.wake};
    state.width = std::max(width, 1u);
    state.height = std::max(height, 1u);
    style_ = style;
    // Sent directly, not queued: servedWindow has to point here before the first queued message is
    // dispatched.
    if (windowClass_.procedure)
        windowClass_.procedure(window_, WindowMessage::NcCreate, 0, reinterpret_cast<LParam>(this));
    return true;
}

// The order matters: display, format, window, GL contexts, audio, then showing. After an error
// code the parts already built stay in the members, where the next destroyContexts finds them.
int Win32Window::create(uint32_t width, uint32_t height, uint32_t style) {
    if (window_)
        destroyContexts();
    if (!native_->open())
        return kCreateWindowFailed;
    if (style == 0)
        style = kWindowStyleOverlapped;
    if (const int code = choosePixelFormat(width, height, style))
        return code;
    if (!createWindow(width, height, style, kTitle, native_->config))
        return kCreateWindowFailed;
    if (const int code = createGlContexts())
        return code;
    XStoreName(native_->display, window_, kTitle);
    uint32_t clientWidth = 0, clientHeight = 0;
    // The viewport takes the size the server reports, since the requested one may have been 0 and
    // raised to 1.
    clientRect(clientWidth, clientHeight);
    glViewport(0, 0, static_cast<GLsizei>(clientWidth), static_cast<GLsizei>(clientHeight));
    // The result is ignored on purpose of running without sound: fillContextPool then hands out
    // null audio contexts.
    createAudioContexts();
    // Comes last, so a create that fails earlier never maps its window.
    show(ShowCommand::Normal);
    return kCreateOk;
}

// The driver's version can be read only with a current context, which needs a window, and a
// window's visual cannot change after creation. So a window with a basic config serves for the
// questions and is destroyed, and create makes the real one.
int Win32Window::choosePixelFormat(uint32_t width, uint32_t height, uint32_t style) {
    Display* display = native_->display;
    GLXFBConfig basic = glx::basicConfig(display, native_->screen);
    if (!basic)
        return kCreateLoaderFailed;
    if (!createWindow(width, height, style, kTitle, basic))
        return kCreateWindowFailed;
    startUpStep("window");
    GLXContext legacy = glx::createLegacyContext(display, basic);
    const bool loaded = legacy && glXMakeContextCurrent(display, window_, window_, legacy) &&
                        glx::hasContextCreation(display, native_->screen);
    if (loaded)
        driverVersion_ = readGlVersion();
    // Configs belong to the screen and not to the window, so the list outlives the cleanup below.
    const std::vector<GLXFBConfig> formats =
        loaded ? glx::choosePixelFormats(display, native_->screen, pixelFormatAttributes_, kMaxPixelFormats)
               : std::vector<GLXFBConfig>{};
    // Runs on failure too, so the trial window never stays behind. It also detaches the legacy
    // context, which is not in glContexts_ and is therefore deleted separately afterwards.
    destroyContexts();
    if (legacy)
        glXDestroyContext(display, legacy);
    if (!loaded)
        return kCreateLoaderFailed;
    if (formats.empty())
        return kCreatePixelFormatFailed;
    native_->config = formats.front();
    return kCreateOk;
}

int Win32Window::createGlContexts() {
    Display* display = native_->display;
    glx::ContextRequest request{driverVersion_.major, driverVersion_.minor, true, true, debugContext_};
    GLXContext main = glx::createContext(display, native_->config, nullptr, request);
    // Second try with the optional flags off, for drivers that refuse the first request. The
    // shared contexts then repeat whichever request worked.
    if (!main) {
        request = {driverVersion_.major, driverVersion_.minor, false, false, false};
        main = glx::createContext(display, native_->config, nullptr, request);
    }
    if (!main)
        return kCreateContextFailed;
    glContexts_.push_back(main);
    drawables_.push_back(window_);
    glXMakeContextCurrent(display, window_, window_, main);
    startUpStep("context");
    for (int i = 0; i < kSharedContexts; ++i) {
        GLXContext shared = glx::createContext(display, native_->config, main, request);
        if (!shared)
            return kCreateSharedContextFailed;
        glContexts_.push_back(shared);
        // A shared context gets a small drawable of its own, so it can be current on another
        // thread without using the window.
        const GLXPbuffer drawable = glx::createSpareDrawable(display, native_->config);
        // Stored before the check, so that both lists keep the same length on failure and
        // destroyContexts releases the pair.
        drawables_.push_back(drawable);
        if (!drawable || glGetError() != GL_NO_ERROR)
            return kCreateSharedContextFailed;
    }
    return kCreateOk;
}

// One context shared by every pair: an OpenAL source or buffer belongs to the context that made
// it, and sounds read on a loader thread play on the game thread and refill on the sound thread.
bool Win32Window::createAudioContexts() {
    ALCdevice* device = alcOpenDevice(nullptr);
    // Stored before the context is made, so destroyContexts closes the device even if that step
    // fails.
    audioDevice_ = device;
    if (!device)
        return false;
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context)
        return false;
    // With 4 GL contexts this gives four copies of one pointer, which is why destroyContexts
    // destroys only the first.
    audioContexts_.assign(glContexts_.size(), context);
    return true;
}

// Detaches the calling thread only; a context current on another thread stays current there.
void Win32Window::releaseThreadContexts() {
    if (native_->display && glXGetCurrentContext())
        glXMakeContextCurrent(native_->display, None, None, nullptr);
    alcSetThreadContext(nullptr);
}

int Win32Window::destroyContexts() {
    // The watcher goes first because its callback sends to the window that is about to be
    // destroyed.
    native_->watcher.reset();
    releaseThreadContexts();
    Display* display = native_->display;
    for (size_t i = 0; display && i < glContexts_.size(); ++i) {
        // The main context's drawable is the window itself, which destroyWindow handles below; a 0
        // marks a drawable that could not be made.
        if (i < drawables_.size() && drawables_[i] != window_ && drawables_[i] != 0)
            glXDestroyPbuffer(display, drawables_[i]);
        glXDestroyContext(display, static_cast<GLXContext>(glContexts_[i]));
    }
    if (!audioContexts_.empty())
        alcDestroyContext(static_cast<ALCcontext*>(audioContexts_.front()));
    // OpenAL refuses to close a device that still has contexts, so the context is destroyed before
    // this.
    if (audioDevice_)
        alcCloseDevice(static_cast<ALCdevice*>(audioDevice_));
    native_->releaseEventData();
    if (display && window_)
        native_->destroyWindow(window_);
    const WindowHandle destroyed = window_;
    // Messages of the old window, and a Quit meant for it, must not reach the loop of the next
    // one; choosePixelFormat relies on this for its trial window.
    std::erase_if(native_->queue, [destroyed](const WindowMsg& msg) {
        return msg.window == destroyed || msg.message == WindowMessage::Quit;
    });
    window_ = 0;
    deviceContext_ = 0;
    audioDevice_ = nullptr;
    glContexts_.clear();
    drawables_.clear();
    audioContexts_.clear();
    return 1;
}

// Without a window it makes a 1 by 1 one that is never shown, plus a legacy context, and keeps
// both until destroyContexts. With a window it uses the calling thread's current context; if there
// is none, the stored version stays as it was.
int Win32Window::queryGlVersion() {
    if (!window_) {
        if (!native_->open())
            return kCreateWindowFailed;
        GLXFBConfig basic = glx::basicConfig(native_->display, native_->screen);
        if (!basic)
            return kCreateLoaderFailed;
        if (!createWindow(1, 1, kWindowStyleOverlapped, "", basic))
            return kCreateWindowFailed;
        GLXContext legacy = glx::createLegacyContext(native_->display, basic);
        if (!legacy)
            return kCreateLoaderFailed;
        // Kept with the window's contexts so that destroyContexts deletes it.
        glContexts_.push_back(legacy);
        drawables_.push_back(window_);
        glXMakeContextCurrent(native_->display, window_, window_, legacy);
    }
    if (glXGetCurrentContext()) {
        const GlVersion version = readGlVersion();
        glMajor = version.major;
        glMinor = version.minor;
    }
    return kCreateOk;
}

void Win32Window::showCreateError(int code) const {
    const CreateErrorMessage message = createErrorMessage(code, driverVersion_.major);
    if (message.text)
        messageBox(message.text, message.title, message.flags);
}

// Blocks in XNextEvent until an event comes, and answers false only without a display or window.
// One event may yield no message or several, so callers look at the queue again.
bool Win32Window::readEvent() {
    Native& n = *native_;
    if (!n.display || !window_)
        return false;
    // Has to happen before XNextEvent overwrites the event that refers to the data.
    n.releaseEventData();
    XNextEvent(n.display, &n.event);
    if (n.event.type == GenericEvent)
        n.eventDataHeld = XGetEventData(n.display, &n.event.xcookie);
    // Done before the translation, which is given the same state.
    if (n.event.type == PropertyNotify && n.event.xproperty.atom == n.netWmState)
        n.updateMaximized();
    n.translated.clear();
    x11::translateEvent(n.event, n.state, n.translated);
    n.queue.insert(n.queue.end(), n.translated.begin(), n.translated.end());
    return true;
}

// Message sources are read whenever the queue runs dry, before waiting for the display.
size_t Win32Window::serviceSources() {
    Native& n = *native_;
    if (!n.display || !window_ || !hasMessageSources(window_))
        return 0;
    // The callback holds copies of the display, window and atom, so it reads no member of this
    // object when it fires.
    if (!n.watcher)
        n.watcher = std::make_unique<MessageSourceWatcher>(
            window_, [display = n.display, window = window_, wake = n.state.wake] { sendWake(display, window, wake); });
    n.translated.clear();
    const size_t count = serviceMessageSources(window_, 0, n.translated);
    n.queue.insert(n.queue.end(), n.translated.begin(), n.translated.end());
    // Rearmed only after the sources have been read and their messages queued.
    n.watcher->rearm();
    return count;
}

// Takes from the queue first, then from the sources, and only then blocks on the display. False
// means a Quit message, or that there is no window; msg is filled in both cases.
bool Win32Window::getMessage(WindowMsg& msg) {
    while (native_->queue.empty()) {
        // Looks at the queue again instead of blocking, since the sources just read may have
        // filled it.
        if (serviceSources() > 0)
            continue;
        if (!readEvent()) {
            msg = {window_, WindowMessage::Quit, 0, 0};
            return false;
        }
    }
    msg = native_->queue.front();
    native_->queue.pop_front();
    return msg.message != WindowMessage::Quit;
}

// Never waits: XPending confirms an event before readEvent asks for one. Unlike getMessage, it
// hands out Quit as an ordinary message and returns true.
bool Win32Window::peekMessage(WindowMsg& msg) {
    while (native_->queue.empty() && native_->display && window_ && XPending(native_->display) > 0)
        readEvent();
    if (native_->queue.empty())
        serviceSources();
    if (native_->queue.empty())
        return false;
    msg = native_->queue.front();
    native_->queue.pop_front();
    return true;
}

LResult Win32Window::dispatchMessage(const WindowMsg& msg) {
    if (!windowClass_.procedure)
        return 0;
    return windowClass_.procedure(msg.window, msg.message, msg.wparam, msg.lparam);
}

// The queue has no lock and nothing is woken here, so this is for the thread that runs the message
// loop.
void Win32Window::postMessage(WindowMessage message, WParam wparam, LParam lparam) {
    native_->queue.push_back({window_, message, wparam, lparam});
}

void Win32Window::postQuitMessage(int exitCode) {
    postMessage(WindowMessage::Quit, static_cast<WParam>(exitCode), 0);
}

bool Win32Window::quitRequested() const { return quit_ || quitSignalled(); }

// The flag is set before the wake event is sent, so the thread that wakes finds it raised.
void Win32Window::requestQuit() {
    quit_ = true;
    if (native_->display && window_)
        sendWake(native_->display, window_, native_->state.wake);
}

void Win32Window::swapBuffers() {
    if (native_->display && window_)
        glXSwapBuffers(native_->display, window_);
}

bool Win32Window::setSwapInterval(int interval) {
    swapControl_ = native_->display && window_ &&
                   glx::setSwapInterval(native_->display, native_->screen, window_, interval);
    if (!swapControl_)
        logLine("Vsync unsupported: the display offers no swap control");
    return swapControl_;
}

// Entry 0 pairs the main context with the window, the others a shared context with its own
// drawable. The pool gets bare handles that destroyContexts will delete, so it must be done with
// them by then.
void Win32Window::fillContextPool(GLContextPool& pool) const {
    pool.setBinder(&GlxContextBinder::instance());
    for (size_t i = 0; i < glContexts_.size(); ++i) {
        pool.reserve();
        pool.entries().push_back({drawables_[i], glContexts_[i],
                                  i < audioContexts_.size() ? audioContexts_[i] : nullptr, 0});
    }
}

PixelFormatDescription Win32Window::describePixelFormat() const {
    if (!native_->display || !native_->config)
        return {};
    return glx::describePixelFormat(native_->display, native_->config);
}

void Win32Window::setStyle(uint32_t style) {
    style_ = style == 0 ? kWindowStyleOverlapped : style;
    Display* display = native_->display;
    if (!display || !window_)
        return;
    const bool popup = style_ == kWindowStylePopup;
    // Window managers expect a mapped window's state to change by request and an unmapped one's by
    // property, hence the mapped flag.
    x11::setNetWmState(display, window_, native_->mapped, popup, native_->fullScreen);
    // Without a window manager nobody acts on the state: cover the screen ourselves.
    if (popup && !x11::windowManagerPresent(display)) {
        place(0, 0, static_cast<uint32_t>(screenWidth()), static_cast<uint32_t>(screenHeight()));
        XRaiseWindow(display, window_);
    }
    XFlush(display);
}

void Win32Window::show(ShowCommand command) {
    Display* display = native_->display;
    if (!display || !window_)
        return;
    const bool maximize = command == ShowCommand::Maximized;
    // Any command but Maximized clears both directions. mapped is still false at the first show,
    // so the state is in place before the window is mapped.
    x11::setNetWmState(display, window_, native_->mapped, maximize, native_->maximizedVert,
                       native_->maximizedHorz);
    if (maximize && !x11::windowManagerPresent(display))
        place(0, 0, static_cast<uint32_t>(screenWidth()), static_cast<uint32_t>(screenHeight()));
    XMapWindow(display, window_);
    native_->mapped = true;
    XFlush(display);
}

void Win32Window::place(int x, int y, uint32_t width, uint32_t height) {
    if (!native_->display || !window_)
        return;
    XMoveResizeWindow(native_->display, window_, x, y, std::max(width, 1u), std::max(height, 1u));
    // Flushed at once, because a caller may not read events or make another display call for a
    // while.
    XFlush(native_->display);
}

// Asks the server, so the answer costs a round trip but reflects changes made by the window
// manager. On false, width and height are left as they were.
bool Win32Window::clientRect(uint32_t& width, uint32_t& height) const {
    if (!native_->display || !window_)
        return false;
    Window root = 0;
    int x = 0, y = 0;
    unsigned border = 0, depth = 0;
    XGetGeometry(native_->display, window_, &root, &x, &y, &width, &height, &border, &depth);
    return true;
}

void* Win32Window::nativeDisplay() const { return native_->display; }

} // namespace tq
