// Offers arbitrary contents of a window's _NET_WM_STATE property, as any client of the server may
// write it (any type, format 8, 16 or 32, any length), to the reader the window asks whether it
// is maximized or full screen. Needs a display; without one nothing runs.
#include "engine/platform/x11_display.h"
#include "engine/platform/x11_window_state.h"

#include <X11/Xatom.h>

#include <cstdint>
#include <vector>

namespace {

struct Target {
    Display* display = tq::x11::display();
    Window window = display ? XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0) : 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Target target;
    if (!target.window || size < 2)
        return 0;
    Display* display = target.display;
    const Atom types[] = {XA_ATOM, XA_CARDINAL, XA_STRING, tq::x11::atom(display, "_NET_WM_STATE")};
    const Atom type = types[data[0] % 4];
    const int format = 8 << (data[1] % 3);
    const size_t unit = static_cast<size_t>(format / 8);
    const size_t count = (size - 2) / unit;
    // Xlib takes 32-bit items from an array of longs.
    std::vector<long> items(count);
    std::vector<unsigned char> bytes(data + 2, data + 2 + count * unit);
    for (size_t i = 0; format == 32 && i < count; ++i)
        items[i] = static_cast<long>(data[2 + 4 * i] | data[3 + 4 * i] << 8 | data[4 + 4 * i] << 16 |
                                     static_cast<uint32_t>(data[5 + 4 * i]) << 24);
    const auto* payload = format == 32 ? reinterpret_cast<const unsigned char*>(items.data()) : bytes.data();
    {
        tq::x11::ErrorTrap trap(display);
        XChangeProperty(display, target.window, tq::x11::atom(display, "_NET_WM_STATE"), type, format,
                        PropModeReplace, payload, static_cast<int>(count));
        trap.sync();
    }
    for (const char* state : {"_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_HIDDEN"})
        tq::x11::hasNetWmState(display, target.window, tq::x11::atom(display, state));
    return 0;
}
