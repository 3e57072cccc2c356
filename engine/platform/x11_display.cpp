#include "engine/platform/x11_display.h"

#include "engine/core/log.h"
#include "engine/platform/crash_handler.h"
#include "engine/platform/exit_status.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace tq::x11 {
namespace {

// The log line, with the line break that begins every line of the log.
constexpr char kLostLine[] = "\nDisplay connection lost";

std::mutex trapMutex;
std::atomic<int> trappedError{0};
// The connection the crash handler looks at; null until one is open.
std::atomic<Display*> watchedConnection{nullptr};
// Set by the first thread that ends the process for a lost display.
std::atomic<bool> endingForLostDisplay{false};

int recordError(Display*, XErrorEvent* event) {
    int none = 0;
    trappedError.compare_exchange_strong(none, event->error_code);
    return 0;
}

// Another thread is ending the process already: wait for it. Async-signal-safe.
[[noreturn]] void awaitTheEnd() {
    for (;;)
        pause();
}

// Xlib's own handler exits through the static destructors, which make GL calls without a
// context while the game thread still draws. Nothing can go on without the server, and every
// save replaces its file whole, so the process ends here and now, without crash reports.
int connectionLost(Display*) {
    if (endingForLostDisplay.exchange(true))
        awaitTheEnd();
    logLineAndExit(kExitDisplayLost, kLostLine + 1);
}

// Whether the server has closed the connection (or it failed). Async-signal-safe.
bool connectionClosed(Display* display) {
    pollfd connection{ConnectionNumber(display), POLLRDHUP, 0};
    return poll(&connection, 1, 0) > 0 && (connection.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
}

// In the crash handler: a GLX driver that reads a closed connection through xcb may crash on the
// reply it never got before Xlib notices anything. That is a lost display, not a crash of the
// game, and ends as one: the same line, written straight to standard output (the log), and the
// same status. Async-signal-safe.
void endIfDisplayLost() {
    Display* display = watchedConnection.load();
    if (!display || !connectionClosed(display))
        return;
    if (endingForLostDisplay.exchange(true))
        awaitTheEnd();
    [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, kLostLine, sizeof kLostLine - 1);
    _exit(kExitDisplayLost);
}

Display* openDisplay() {
    // Must come before any other Xlib call of the process: older libX11 releases do no locking
    // without it.
    XInitThreads();
    XSetIOErrorHandler(connectionLost);
    // A write to a connection that the server closed raises SIGPIPE, whose default ends the
    // process without a word; ignored, the write fails and Xlib calls connectionLost. The
    // process writes to no pipe or socket that needs the signal.
    std::signal(SIGPIPE, SIG_IGN);
    Display* display = XOpenDisplay(nullptr);
    if (display)
        endCrashesOnClosedConnection(display);
    return display;
}

} // namespace

void endCrashesOnClosedConnection(Display* display) {
    watchedConnection = display;
    beforeCrashReports = endIfDisplayLost;
}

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
