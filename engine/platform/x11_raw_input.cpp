#include "engine/platform/raw_input.h"

#include "engine/core/log.h"
#include "engine/core/platform_settings.h"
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

// A master pointer and the master keyboard paired with it; 0 for none.
struct MasterIds {
    int pointer = 0;
    int keyboard = 0;

    bool found() const { return pointer != 0; }
    bool owns(const XIDeviceInfo& device) const {
        return found() && (device.attachment == pointer || device.attachment == keyboard);
    }
};

// The master pointer "<name> pointer", as the server names the pointer of a master it was asked
// to make under that name.
MasterIds findMaster(Display* display, const std::string& name) {
    const std::string pointerName = name + " pointer";
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    MasterIds ids;
    for (int i = 0; i < count && !ids.found(); ++i)
        if (devices[i].use == XIMasterPointer && devices[i].name && pointerName == devices[i].name)
            ids = {devices[i].deviceid, devices[i].attachment};
    XIFreeDeviceInfo(devices);
    return ids;
}

// Keyboards and mice through XInput2: raw events of every master device's sources, selected on
// the root window of the process's display, carry the slave device that made them, so each
// physical device is told apart by its slave id. Hierarchy events announce devices coming and
// going. The cursor is the display's core pointer. Limited to one master, the raw events are
// selected for that master's pointer and keyboard alone, and that pointer becomes the process's
// core pointer, so the cursor, its warps and the key levels are that master's.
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

    bool limitToMaster(const std::string& name);

private:
    bool usable() const { return display_ && opcode_ >= 0; }
    bool limited() const { return !masterName_.empty(); }
    void findOwnMaster();
    void selectEvents();
    // Moves the raw events' selection from the ids selected before (which may be gone) to the
    // master's own: its pointer's mouse events and its keyboard's key events.
    void selectMasterEvents(const MaskBits& masters);
    bool dropKeyEvents(Window window);
    Cursor blankCursor();

    Display* display_ = nullptr;
    int opcode_ = -1;
    std::mutex mutex_;
    std::array<bool, kKinds> registered_{};
    std::array<bool, kKinds> notify_{};
    Cursor blank_ = 0;
    Window hiddenOn_ = 0;
    // The master the process is limited to (empty for none), and its devices' ids while it is
    // there; selected are the ids raw events were last selected for.
    std::string masterName_;
    MasterIds master_;
    MasterIds selected_;
};

X11RawInput::X11RawInput() : display_(x11::display()) {
    int event = 0, error = 0, major = 2, minor = 2;
    if (!display_ || !XQueryExtension(display_, "XInputExtension", &opcode_, &event, &error) ||
        XIQueryVersion(display_, &major, &minor) != Success) {
        opcode_ = -1;
        return;
    }
    if (!platformSettings().inputMaster.empty())
        limitToMaster(platformSettings().inputMaster);
}

bool X11RawInput::limitToMaster(const std::string& name) {
    if (!usable())
        return false;
    std::lock_guard lock(mutex_);
    masterName_ = name;
    master_ = {};
    if (limited())
        findOwnMaster();
    if (limited() && !master_.found())
        logLine("Input master \"%s\" is not there: no keyboard or mouse reports until it comes",
                escapeForLog(masterName_).c_str());
    if (!limited())
        XISetClientPointer(display_, None, findMaster(display_, "Virtual core").pointer);
    selectEvents();
    return !limited() || master_.found();
}

// Looks the master up again (ids are reused as devices come and go) and makes its pointer the
// process's core pointer.
void X11RawInput::findOwnMaster() {
    const MasterIds before = master_;
    master_ = findMaster(display_, masterName_);
    if (master_.found() && master_.pointer != before.pointer)
        XISetClientPointer(display_, None, master_.pointer);
    if (before.found() && !master_.found())
        logLine("Input master \"%s\" went away: no keyboard or mouse reports until it comes back",
                escapeForLog(masterName_).c_str());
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
// for all devices they would come twice, from the slave and the master). A limited process also
// follows the hierarchy, to find its master again.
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
    if (notify_[0] || notify_[1] || limited())
        XISetMask(all.data(), XI_HierarchyChanged);
    MaskBits everyMaster = limited() ? MaskBits{} : masters;
    XIEventMask masks[] = {{XIAllMasterDevices, static_cast<int>(masters.size()), everyMaster.data()},
                           {XIAllDevices, static_cast<int>(all.size()), all.data()}};
    XISelectEvents(display_, DefaultRootWindow(display_), masks, 2);
    if (limited() || selected_.found())
        selectMasterEvents(masters);
    // A round trip, not a flush: the server may take another client's request first, so a device
    // added by that client just after registration would otherwise go unreported.
    XSync(display_, False);
}

void X11RawInput::selectMasterEvents(const MaskBits& masters) {
    x11::ErrorTrap trap(display_);
    MaskBits none{}, keys{}, pointer{};
    for (int event : {XI_RawKeyPress, XI_RawKeyRelease})
        if (XIMaskIsSet(masters.data(), event))
            XISetMask(keys.data(), event);
    for (int event : {XI_RawButtonPress, XI_RawButtonRelease, XI_RawMotion})
        if (XIMaskIsSet(masters.data(), event))
            XISetMask(pointer.data(), event);
    const int size = static_cast<int>(none.size());
    for (int id : {selected_.pointer, selected_.keyboard}) {
        if (!id || id == master_.pointer || id == master_.keyboard)
            continue;
        XIEventMask clear{id, size, none.data()};
        XISelectEvents(display_, DefaultRootWindow(display_), &clear, 1);
    }
    if (master_.found()) {
        XIEventMask own[] = {{master_.pointer, size, pointer.data()}, {master_.keyboard, size, keys.data()}};
        XISelectEvents(display_, DefaultRootWindow(display_), own, 2);
    }
    selected_ = master_;
    trap.sync();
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
        const bool ours = !limited() || master_.owns(device);
        if (ours && device.enabled && (device.use == XISlaveKeyboard || device.use == XISlavePointer))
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
    if (!x11::decodeRawEvent(*reinterpret_cast<const XGenericEventCookie*>(lparam), opcode_, out))
        return false;
    if (out.type == RawInputType::DeviceChange) {
        std::lock_guard lock(mutex_);
        if (limited()) {
            findOwnMaster();
            selectEvents();
        }
    }
    return true;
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

namespace {

X11RawInput& nativeX11() {
    static X11RawInput system;
    return system;
}

} // namespace

RawInputSystem& RawInputSystem::native() { return nativeX11(); }

bool limitNativeInputToMaster(const std::string& name) { return nativeX11().limitToMaster(name); }

} // namespace tq
