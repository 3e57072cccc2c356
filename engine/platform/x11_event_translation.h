#pragma once

#include "engine/platform/window_message.h"
#include "engine/platform/x11_display.h"

#include <bitset>
#include <vector>

namespace tq::x11 {

// What translation needs to know of the window across events.
struct TranslationState {
    Window window = 0;
    Atom protocols = 0;
    Atom deleteWindow = 0;
    // A client message of this type only wakes a thread that waits for messages.
    Atom wake = 0;
    // Kept by the window from its _NET_WM_STATE property.
    bool maximized = false;
    bool minimized = false;
    unsigned width = 0;
    unsigned height = 0;
    std::bitset<256> keysDown;
};

// Appends the window messages that one X event means for the window; most events mean none.
// An Input message points into the event, whose generic-event data the caller has fetched and
// keeps until the message has been handled.
void translateEvent(XEvent& event, TranslationState& state, std::vector<WindowMsg>& out);

} // namespace tq::x11
