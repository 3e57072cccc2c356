#pragma once

#include "engine/platform/x11_display.h"

namespace tq::x11 {

// True when a window manager that keeps the extended window-manager hints runs: it names
// itself on the root window.
bool windowManagerPresent(Display* display);

// Adds or removes window-manager states (_NET_WM_STATE_FULLSCREEN, the two maximized states):
// a mapped window asks the window manager, an unmapped one carries them in its property, which
// the window manager reads when the window is mapped.
void setNetWmState(Display* display, Window window, bool mapped, bool add, Atom first,
                   Atom second = 0);

// True when the window's _NET_WM_STATE property holds the state.
bool hasNetWmState(Display* display, Window window, Atom state);

} // namespace tq::x11
