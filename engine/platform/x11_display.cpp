#include "engine/platform/x11_display.h"

#include "engine/core/log.h"
#include "engine/platform/exit_status.h"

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

// Xlib's own handler exits through the static destructors, which make GL calls without a
// context while the game thread still draws. Nothing can go on without the server, and every
// save replaces its file whole, so the process ends here and now, without crash reports.
int connectionLost(Display*) { logLineAndExit(kExitDisplayLost, "Display connection lost"); }

Display* openDisplay() {
    // Must come before any other Xlib call of the process: older libX11 releases do no locking
    // without it.
    XInitThreads();
    XSetIOErrorHandler(connectionLost);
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
