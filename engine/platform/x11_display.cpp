#include "engine/platform/x11_display.h"

#include <atomic>

namespace tq::x11 {
namespace {

std::mutex trapMutex;
std::atomic<int> trappedError{0};

int recordError(Display*, XErrorEvent* event) {
    int none = 0;
    trappedError.compare_exchange_strong(none, event->error_code);
    return 0;
}

Display* openDisplay() {
    // Must come before any other Xlib call of the process: older libX11 releases do no locking
    // without it.
    XInitThreads();
    return XOpenDisplay(nullptr);
}

} // namespace

Display* display() {
    static Display* const shared = openDisplay();
    return shared;
}

ErrorTrap::ErrorTrap(Display* display) : lock_(trapMutex), display_(display) {
    XSync(display_, False);
    trappedError = 0;
    previous_ = XSetErrorHandler(recordError);
}

ErrorTrap::~ErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
}

int ErrorTrap::sync() {
    XSync(display_, False);
    return trappedError;
}

Atom atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

} // namespace tq::x11
