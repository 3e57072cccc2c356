/*
 * Reads and changes the _NET_WM_STATE of a window and checks whether a window manager announces
 * itself on the root window. setNetWmState takes one of two paths: for a mapped window it sends a
 * request to the root window, and for an unmapped one it reads the property, edits the list and
 * writes it back. hasNetWmState reads the same property, so after a request it shows the new state
 * only once the window manager has acted on it.
 */
#include "engine/platform/x11_window_state.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <vector>

namespace tq::x11 {
namespace {

constexpr long kNetWmStateRemove = 0;
constexpr long kNetWmStateAdd = 1;
constexpr long kSourceApplication = 1;

// Returns an empty list when the property is missing or is not a list of atoms. The length of 64
// counts 32-bit units, so at most 64 atoms are read.
std::vector<Atom> readAtoms(Display* display, Window window, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> atoms;
    if (XGetWindowProperty(display, window, property, 0, 64, False, XA_ATOM, &type, &format, &count,
                           &after, &data) == Success && data && format == 32) {
        // Xlib hands out format 32 data as an array of unsigned long, even where a long has 64
        // bits.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        atoms.assign(values, values + count);
    }
    if (data)
        XFree(data);
    return atoms;
}

void editProperty(Display* display, Window window, bool add, Atom first, Atom second) {
    const Atom property = atom(display, "_NET_WM_STATE");
    std::vector<Atom> states = readAtoms(display, window, property);
    for (Atom state : {first, second}) {
        if (!state)
            continue;
        // Erasing before adding keeps a state from being listed twice, and the window's other
        // states stay in the list.
        std::erase(states, state);
        if (add)
            states.push_back(state);
    }
    XChangeProperty(display, window, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()),
                    static_cast<int>(states.size()));
}

void askWindowManager(Display* display, Window window, bool add, Atom first, Atom second) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(display, "_NET_WM_STATE");
    event.xclient.format = 32;
    event.xclient.data.l[0] = add ? kNetWmStateAdd : kNetWmStateRemove;
    event.xclient.data.l[1] = static_cast<long>(first);
    event.xclient.data.l[2] = static_cast<long>(second);
    event.xclient.data.l[3] = kSourceApplication;
    // The message names the window but goes to the root, where the window manager listens through
    // these two masks.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

} // namespace

bool windowManagerPresent(Display* display) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display),
                                          atom(display, "_NET_SUPPORTING_WM_CHECK"), 0, 1, False,
                                          XA_WINDOW, &type, &format, &count, &after, &data);
    // A property of another type comes back with a count of 0, so it does not pass as a window
    // manager.
    const bool present = status == Success && data && count == 1;
    if (data)
        XFree(data);
    return present;
}

void setNetWmState(Display* display, Window window, bool mapped, bool add, Atom first, Atom second) {
    if (mapped)
        askWindowManager(display, window, add, first, second);
    else
        editProperty(display, window, add, first, second);
    // Sends the queued request out now; it does not wait for the window manager to carry it out.
    XFlush(display);
}

bool hasNetWmState(Display* display, Window window, Atom state) {
    const std::vector<Atom> states = readAtoms(display, window, atom(display, "_NET_WM_STATE"));
    return std::find(states.begin(), states.end(), state) != states.end();
}

} // namespace tq::x11
