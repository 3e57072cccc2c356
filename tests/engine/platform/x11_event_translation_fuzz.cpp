// Offers arbitrary core X events to the translation into window messages: any event type, any
// window (the game's or another), any fields, and a window state that carries over from event to
// event as the game's does. Key events are looked up in the display's key map, so they are
// translated only when a display can be opened.
#include "engine/platform/x11_display.h"
#include "engine/platform/x11_event_translation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Display* const display = tq::x11::display();
    static tq::x11::TranslationState state = [] {
        tq::x11::TranslationState made;
        made.window = 0x400001;
        made.protocols = 301;
        made.deleteWindow = 302;
        made.wake = 303;
        return made;
    }();
    if (size < 2)
        return 0;
    XEvent event{};
    std::memcpy(&event, data + 2, std::min(size - 2, sizeof event));
    event.type = KeyPress + data[0] % (LASTEvent - KeyPress);
    event.xany.display = display;
    if (data[1] & 1)
        event.xany.window = state.window;
    if ((event.type == KeyPress || event.type == KeyRelease) && !display)
        return 0;
    std::vector<tq::WindowMsg> out;
    tq::x11::translateEvent(event, state, out);
    return 0;
}
