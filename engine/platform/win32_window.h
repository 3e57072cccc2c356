#pragma once

#include "engine/platform/pixel_format.h"
#include "engine/platform/window_message.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tq {

class GLContextPool;

// Window styles; 0 given to create means overlapped.
inline constexpr uint32_t kWindowStyleOverlapped = 0x1;  // framed and resizable
inline constexpr uint32_t kWindowStylePopup = 0x2;       // frameless, in the full-screen state

enum class ShowCommand { Normal, Maximized };

// What every window of a class shares: its name (the X class hint) and its procedure, to which
// dispatchMessage hands every message.
struct WindowClass {
    std::string name;
    WindowProcedure procedure = nullptr;
    void* instance = nullptr;
};

struct GlVersion {
    int major = 0;
    int minor = 0;
};

// The OpenGL version that queryGlVersion last read; 0.0 before.
GlVersion glVersion();

// What a procedure returns for a message it leaves to the system.
LResult defaultWindowProc(WindowHandle window, WindowMessage message, WParam wparam, LParam lparam);

// The game's one window on the main thread, with four OpenGL contexts that share objects (the
// first draws into the window, the others into 1x1 drawables of their own, so that loader
// threads can hold them), one OpenAL context that each of them pairs with, the message queue
// and the window procedure. Everything runs on the main thread unless said otherwise.
class Win32Window {
public:
    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    virtual int run(void* instance);
    // keyData is the key data's high word (the key code and the flags, see tq::keyData).
    virtual void keyDown(uint32_t virtualKey, uint32_t keyData, LParam raw);
    virtual void keyUp(uint32_t virtualKey, uint32_t keyData, LParam raw);
    virtual void mouseMove(int x, int y, LParam raw);
    // button: -1 left, 1 right, 0 middle; state: 1 down, 0 up, 255 double click.
    virtual void mouseButton(int x, int y, int button, int state, LParam raw);
    // Handles messages until the quit flag is set: with idle, takes what is there and calls
    // idle() between; without, waits for each message.
    virtual void runMessageLoop(bool idle);
    virtual int idle();
    virtual LResult windowProc(WindowHandle window, WindowMessage message, WParam wparam,
                               LParam lparam);

    // The class procedure. It keeps the window being served (named by NcCreate). Close only sets
    // the quit flag: the window and its contexts live on until their owner destroys them, after
    // the threads that draw into them have ended.
    static LResult staticWindowProc(WindowHandle window, WindowMessage message, WParam wparam,
                                    LParam lparam);

    // Writes the pixel-format request and clears the debug-context flag.
    void setPixelFormatAttributes(int colorBits, int depthBits, int stencilBits, int samples,
                                  int srgb);
    void setPixelFormatAttributes(const PixelFormatAttributeList& list);
    const PixelFormatAttributeList& pixelFormatAttributes() const { return pixelFormatAttributes_; }
    void setDebugContext(bool debug) { debugContext_ = debug; }

    // Makes the window (style 0: overlapped), its four contexts (the first one current on the
    // calling thread) and the audio contexts, and shows it. 0 or a WindowCreateError code.
    int create(uint32_t width, uint32_t height, uint32_t style);
    // One OpenAL context on the default output device, paired with every OpenGL context; false
    // when the device or the context could not be made (the game then runs silent).
    bool createAudioContexts();
    // Releases the calling thread's contexts, deletes every context and the window, and drops
    // the window's pending messages. Returns 1.
    int destroyContexts();
    // Reads the current context's OpenGL version into glVersion(); without a window it first
    // makes a bare one with a context of its own. 0 or a WindowCreateError code.
    int queryGlVersion();
    // Shows the message box of a create error code (nothing for 0 or unknown codes).
    void showCreateError(int code) const;

    // The message queue (main thread). getMessage waits for a message and returns false for
    // Quit; peekMessage takes one when there is one. Both read the window's message sources
    // (message_source.h) whenever the queue runs dry.
    bool getMessage(WindowMsg& msg);
    bool peekMessage(WindowMsg& msg);
    LResult dispatchMessage(const WindowMsg& msg);
    void postMessage(WindowMessage message, WParam wparam, LParam lparam);
    void postQuitMessage(int exitCode);

    // Any thread. Once set the flag stays set; a quit signal (quit_signal.h) counts as set.
    bool quitRequested() const;
    // Any thread: sets the quit flag and wakes the message loop.
    void requestQuit();

    // The thread drawing into the window (its first context current there).
    void swapBuffers();
    // False (with a log line) when the display offers no swap control: vsync is unsupported.
    bool setSwapInterval(int interval);
    // Whether the last setSwapInterval found swap control (false before any).
    bool hasSwapControl() const { return swapControl_; }
    // Appends one free entry per context: {drawable, OpenGL context, OpenAL context of the same
    // index}, and gives the pool this platform's binder.
    void fillContextPool(GLContextPool& pool) const;
    // Leaves the calling thread without OpenGL and OpenAL contexts.
    void releaseThreadContexts();

    // The version the driver reported while create chose the pixel format.
    GlVersion driverGlVersion() const { return driverVersion_; }
    PixelFormatDescription describePixelFormat() const;

    // Window management (any thread; the provider's display-mode changes use them).
    void setStyle(uint32_t style);
    void show(ShowCommand command);
    void place(int x, int y, uint32_t width, uint32_t height);
    // The client area's size as the X server has it now; false without a window.
    bool clientRect(uint32_t& width, uint32_t& height) const;

    uint32_t clientWidth() const { return clientWidth_; }
    uint32_t clientHeight() const { return clientHeight_; }
    void setClientSize(uint32_t width, uint32_t height) {
        clientWidth_ = width;
        clientHeight_ = height;
    }

    const WindowClass& windowClass() const { return windowClass_; }
    WindowHandle windowHandle() const { return window_; }
    uint64_t deviceContext() const { return deviceContext_; }
    // The X Display* shared by every thread (null before create); the input feeds select their
    // raw events on its root window and receive them as Input messages.
    void* nativeDisplay() const;
    const std::vector<void*>& glContexts() const { return glContexts_; }
    const std::vector<uint64_t>& drawables() const { return drawables_; }
    const std::vector<void*>& audioContexts() const { return audioContexts_; }

private:
    struct Native;

    int choosePixelFormat(uint32_t width, uint32_t height, uint32_t style);
    int createGlContexts();
    bool createWindow(uint32_t width, uint32_t height, uint32_t style, const char* title, void* config);
    bool readEvent();
    size_t serviceSources();

    std::atomic<bool> quit_{false};
    std::atomic<bool> swapControl_{false};
    WindowClass windowClass_;
    PixelFormatAttributeList pixelFormatAttributes_{};
    bool debugContext_ = false;
    WindowHandle window_ = 0;
    uint64_t deviceContext_ = 0;
    std::vector<void*> glContexts_;
    std::vector<uint64_t> drawables_;
    void* audioDevice_ = nullptr;
    std::vector<void*> audioContexts_;
    uint32_t clientWidth_ = 0;
    uint32_t clientHeight_ = 0;
    uint32_t style_ = kWindowStyleOverlapped;
    GlVersion driverVersion_;
    std::unique_ptr<Native> native_;
};

} // namespace tq
