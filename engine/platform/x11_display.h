#pragma once

// For the platform layer's own source files: the X11 headers define macros (None, Bool,
// Status, True) that must not reach the layers above.
#include <X11/Xlib.h>

#include <mutex>

namespace tq::x11 {

// The process's one connection to the X server, shared by every thread (the main thread reads
// events while the game thread swaps). Opened on first use right after XInitThreads and kept for
// the life of the process; null when no display can be opened. Losing the connection of any
// display of the process ends the process at once, with the log line "Display connection lost"
// and kExitDisplayLost; so does a crash while this connection is closed, without crash reports.
Display* display();

// Makes a crash of the process while the connection is closed end as a lost display does (the
// log line, kExitDisplayLost, no crash reports): a GLX driver may crash on the replies it never
// got before Xlib notices anything. display() does it for its connection.
void endCrashesOnClosedConnection(Display* display);

// Holds back Xlib's default error handler, which ends the process, for a stretch of requests
// whose failure the caller handles itself (context creation, window creation, mode changes).
// One trap at a time in the process.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits until the server has handled every request so far; the first error code it
    // reported since the trap was set, 0 for none.
    int sync();

private:
    std::lock_guard<std::mutex> lock_;
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*);
};

// The atom of a name, created when missing.
Atom atom(Display* display, const char* name);

} // namespace tq::x11
