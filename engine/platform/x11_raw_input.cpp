#include "engine/platform/raw_input.h"

#include "engine/platform/x11_display.h"
#include "engine/platform/x11_key_positions.h"
#include "engine/platform/x11_raw_event.h"

#include <X11/extensions/XInput2.h>

#include <array>
#include <mutex>

namespace tq {
namespace {

using MaskBits = std::array<unsigned char, XIMaskLen(XI_LASTEVENT)>;

constexpr int kKinds = 2;
constexpr uint16_t kKeyDown = 0x8000;

size_t indexOf(RawDeviceKind kind) { return kind == RawDeviceKind::Keyboard ? 0 : 1; }

// Keyboards and mice through XInput2: raw events of every master device's sources, selected on
// the root window of the process's display, carry the slave device that made them, so each
// physical device is told apart by its slave id. Hierarchy events announce devices coming and
// going. The cursor is the display's core pointer.
class X11RawInput final : public RawInputSystem {
public:
    X11RawInput();

    bool registerDevices(RawDeviceKind kind, WindowHandle window, uint32_t flags) override;
    void unregisterDevices(RawDeviceKind kind) override;
    std::vector<RawInputDevice> deviceList() override;
    bool deviceInfo(RawInputHandle device, RawDeviceInfo& out) override;
    bool readInput(LParam lparam, RawInput& out) override;
    uint16_t asyncKeyState(uint32_t virtualKey) override;
    bool cursorPosition(WindowHandle window, CursorPosition& out) override;
    bool setCursorPosition(ScreenPoint screen) override;
    bool clientToScreen(WindowHandle window, ScreenPoint& point) override;
    bool clientRect(WindowHandle window, ClientRect& out) override;
    void setCursorHidden(WindowHandle window, bool hidden) override;

private:
    bool usable() const { return display_ && opcode_ >= 0; }
    void selectEvents();
    bool dropKeyEvents(Window window);
    Cursor blankCursor();

    Display* display_ = nullptr;
    int opcode_ = -1;
    std::mutex mutex_;
    std::array<bool, kKinds> registered_{};
    std::array<bool, kKinds> notify_{};
    Cursor blank_ = 0;
    Window hiddenOn_ = 0;
};

X11RawInput::X11RawInput() : display_(x11::display()) {
    int event = 0, error = 0, major = 2, minor = 2;
    if (display_ && XQueryExtension(display_, "XInputExtension", &opcode_, &event, &error) &&
        XIQueryVersion(display_, &major, &minor) == Success)
        return;
    opcode_ = -1;
}

bool X11RawInput::registerDevices(RawDeviceKind kind, WindowHandle window, uint32_t flags) {
    if (!usable())
        return false;
    std::lock_guard lock(mutex_);
    registered_[indexOf(kind)] = true;
    notify_[indexOf(kind)] = (flags & kRawInputDeviceNotify) != 0;
    selectEvents();
    return !(window && (flags & kRawInputNoLegacy)) || dropKeyEvents(static_cast<Window>(window));
}

void X11RawInput::unregisterDevices(RawDeviceKind kind) {
    if (!usable())
        return;
    std::lock_guard lock(mutex_);
    registered_[indexOf(kind)] = false;
    notify_[indexOf(kind)] = false;
    selectEvents();
}

// One selection serves both kinds: each call replaces the client's whole selection on the root.
// Hierarchy changes can only be selected for all devices, raw events for the masters (selected
// for all devices they would come twice, from the slave and the master).
void X11RawInput::selectEvents() {
    MaskBits masters{}, all{};
    if (registered_[indexOf(RawDeviceKind::Keyboard)]) {
        XISetMask(masters.data(), XI_RawKeyPress);
        XISetMask(masters.data(), XI_RawKeyRelease);
    }
    if (registered_[indexOf(RawDeviceKind::Mouse)]) {
        XISetMask(masters.data(), XI_RawButtonPress);
        XISetMask(masters.data(), XI_RawButtonRelease);
        XISetMask(masters.data(), XI_RawMotion);
    }
    if (notify_[0] || notify_[1])
        XISetMask(all.data(), XI_HierarchyChanged);
    XIEventMask masks[] = {{XIAllMasterDevices, static_cast<int>(masters.size()), masters.data()},
                           {XIAllDevices, static_cast<int>(all.size()), all.data()}};
    XISelectEvents(display_, DefaultRootWindow(display_), masks, 2);
    // A round trip, not a flush: the server may take another client's request first, so a device
    // added by that client just after registration would otherwise go unreported.
    XSync(display_, False);
}

// The window's own key messages stop; its other events stay as they were.
bool X11RawInput::dropKeyEvents(Window window) {
    x11::ErrorTrap trap(display_);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes))
        return false;
    XSelectInput(display_, window, attributes.your_event_mask & ~(KeyPressMask | KeyReleaseMask));
    return trap.sync() == 0;
}

std::vector<RawInputDevice> X11RawInput::deviceList() {
    std::vector<RawInputDevice> out;
    if (!usable())
        return out;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display_, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& device = devices[i];
        if (device.enabled && (device.use == XISlaveKeyboard || device.use == XISlavePointer))
            out.push_back({static_cast<RawInputHandle>(device.deviceid),
                           device.use == XISlaveKeyboard ? RawDeviceKind::Keyboard : RawDeviceKind::Mouse});
    }
    XIFreeDeviceInfo(devices);
    return out;
}

// Asking for one device by id raises an error once it is gone, so the whole list is searched.
bool X11RawInput::deviceInfo(RawInputHandle device, RawDeviceInfo& out) {
    if (!usable())
        return false;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display_, XIAllDevices, &count);
    bool found = false;
    for (int i = 0; i < count && !found; ++i) {
        if (static_cast<RawInputHandle>(devices[i].deviceid) != device)
            continue;
        out.path = "xinput:" + std::to_string(device);
        out.product = devices[i].name ? devices[i].name : "";
        found = true;
    }
    XIFreeDeviceInfo(devices);
    return found;
}

bool X11RawInput::readInput(LParam lparam, RawInput& out) {
    if (!usable() || !lparam)
        return false;
    return x11::decodeRawEvent(*reinterpret_cast<const XGenericEventCookie*>(lparam), opcode_, out);
}

uint16_t X11RawInput::asyncKeyState(uint32_t virtualKey) {
    if (!display_)
        return 0;
    char keys[32] = {};
    XQueryKeymap(display_, keys);
    for (unsigned code = 0; code < 256; ++code)
        if ((keys[code / 8] >> (code % 8)) & 1 && x11::answersTo(code, virtualKey))
            return kKeyDown;
    return 0;
}

bool X11RawInput::cursorPosition(WindowHandle window, CursorPosition& out) {
    if (!display_)
        return false;
    const Window root = DefaultRootWindow(display_);
    Window rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    const bool sameScreen = XQueryPointer(display_, window ? static_cast<Window>(window) : root, &rootReturn, &child,
                                          &rootX, &rootY, &x, &y, &mask);
    out.screen = {rootX, rootY};
    out.client = window && sameScreen ? ScreenPoint{x, y} : out.screen;
    return true;
}

bool X11RawInput::setCursorPosition(ScreenPoint screen) {
    if (!display_)
        return false;
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, screen.x, screen.y);
    XFlush(display_);
    return true;
}

bool X11RawInput::clientToScreen(WindowHandle window, ScreenPoint& point) {
    if (!display_ || !window)
        return false;
    Window child = 0;
    int x = 0, y = 0;
    if (!XTranslateCoordinates(display_, static_cast<Window>(window), DefaultRootWindow(display_), point.x, point.y,
                               &x, &y, &child))
        return false;
    point = {x, y};
    return true;
}

bool X11RawInput::clientRect(WindowHandle window, ClientRect& out) {
    if (!display_ || !window)
        return false;
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display_, static_cast<Window>(window), &root, &x, &y, &width, &height, &border, &depth))
        return false;
    out = {0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    return true;
}

void X11RawInput::setCursorHidden(WindowHandle window, bool hidden) {
    if (!display_ || !window)
        return;
    std::lock_guard lock(mutex_);
    const Window target = static_cast<Window>(window);
    if (hidden == (hiddenOn_ == target))
        return;
    if (hidden)
        XDefineCursor(display_, target, blankCursor());
    else
        XUndefineCursor(display_, target);
    hiddenOn_ = hidden ? target : 0;
    XFlush(display_);
}

// A cursor whose only pixel is transparent.
Cursor X11RawInput::blankCursor() {
    if (blank_)
        return blank_;
    const char bits[1] = {0};
    const Pixmap pixmap = XCreateBitmapFromData(display_, DefaultRootWindow(display_), bits, 1, 1);
    XColor black{};
    blank_ = XCreatePixmapCursor(display_, pixmap, pixmap, &black, &black, 0, 0);
    XFreePixmap(display_, pixmap);
    return blank_;
}

} // namespace

RawInputSystem& RawInputSystem::native() {
    static X11RawInput system;
    return system;
}

} // namespace tq
