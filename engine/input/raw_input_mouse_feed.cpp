#include "engine/input/raw_input_mouse_feed.h"
#include "engine/core/log.h"

#include "engine/core/platform_settings.h"
#include "engine/input/input_manager.h"

#include <algorithm>
#include <limits>

namespace tq {
namespace {

constexpr ClientRect kUnbounded{0, 0, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()};

struct Button {
    uint16_t down;
    uint16_t up;
    int32_t key;
};

// In the order their changes reach the table: left, middle, right, button 4, button 5.
constexpr Button kButtons[] = {
    {kRawMouseLeftDown, kRawMouseLeftUp, 43},       {kRawMouseMiddleDown, kRawMouseMiddleUp, 45},
    {kRawMouseRightDown, kRawMouseRightUp, 44},     {kRawMouseButton4Down, kRawMouseButton4Up, 46},
    {kRawMouseButton5Down, kRawMouseButton5Up, 47},
};

bool isOutside(ScreenPoint point, const ClientRect& r) {
    return point.x < r.left || point.x > r.right || point.y < r.top || point.y > r.bottom;
}

void logPoint(const char* label, ScreenPoint point) { logLine("\t%s: %d, %d", label, point.x, point.y); }

void logRect(const char* label, const ClientRect& r) {
    logLine("\t%s: %d, %d, %d, %d", label, r.left, r.top, r.right, r.bottom);
}

void applyButtons(uint16_t flags, uint16_t device, InputManager& input) {
    for (const Button& button : kButtons) {
        if (flags & button.down)
            input.pressKey(button.key, device);
        else if (flags & button.up)
            input.releaseKey(button.key, device);
    }
}

} // namespace

RawInputMouseFeed::RawInputMouseFeed(RawInputSystem& system)
    : Win32MouseFeed(system), devices(system, RawDeviceKind::Mouse, kDeviceMouse),
      logReports(platformSettings().logInputReports), bounds_(kUnbounded) {
    system_.registerDevices(RawDeviceKind::Mouse, 0, 0);
}

RawInputMouseFeed::~RawInputMouseFeed() { system_.unregisterDevices(RawDeviceKind::Mouse); }

size_t RawInputMouseFeed::enumerate(WindowHandle window) {
    devices.enumerate(window, 0);
    return devices.size();
}

std::string RawInputMouseFeed::deviceName(size_t index) const {
    const std::vector<InputDeviceRecord> records = devices.records();
    return index < records.size() ? records[index].name : "Default";
}

void RawInputMouseFeed::setCursorNormalized(float x, float y) {
    ClientRect area;
    if (!system_.clientRect(window, area))
        return;
    const float width = static_cast<float>(area.right - area.left);
    const float height = static_cast<float>(area.bottom - area.top);
    ScreenPoint point{area.left + static_cast<int32_t>(width * x), area.top - static_cast<int32_t>(height * (y - 1))};
    system_.clientToScreen(window, point);
    system_.setCursorPosition(point);
}

void RawInputMouseFeed::attachWindow(WindowHandle attached, CursorClip clipping, CursorTrap trapping) {
    const bool clip = clipping == CursorClip::ToClient;
    window = attached;
    clipToClient = clip;
    trapCursor = trapping == CursorTrap::Trapped;
    ClientRect area;
    setBounds(clip && system_.clientRect(attached, area) ? area : kUnbounded);
}

void RawInputMouseFeed::setClipRect(const ClientRect& rect) {
    clipToClient = false;
    setBounds(rect);
}

ClientRect RawInputMouseFeed::bounds() const {
    const LockGuard lock(boundsMutex_);
    return bounds_;
}

void RawInputMouseFeed::setBounds(const ClientRect& bounds) {
    const LockGuard lock(boundsMutex_);
    bounds_ = bounds;
}

LResult RawInputMouseFeed::handleWindowMessage(WindowMessage message, WParam wparam, LParam lparam,
                                               InputManager& input) {
    ClientRect area;
    RawInput raw;
    switch (message) {
    case WindowMessage::Size:
        if (window && clipToClient && system_.clientRect(window, area))
            setBounds(area);
        return 0;
    case WindowMessage::Activate:
        noteActivation(wparam);
        if (!windowActive())
            releaseHeldKeys(devices.records(), input);
        return 0;
    case WindowMessage::SetCursor: return showOrHideCursor();
    case WindowMessage::Input:
        if (!system_.readInput(lparam, raw))
            return 0;
        if (raw.type == RawInputType::DeviceChange)
            changeDevices(raw);
        if (raw.type != RawInputType::Mouse || !windowActive())
            return 0;
        return feedReport(raw.mouse, raw.device, input);
    default: return 0;
    }
}

void RawInputMouseFeed::changeDevices(const RawInput& change) {
    if (change.removed)
        pruneDevices();
    if (change.arrived)
        enumerate(0);
}

// Hidden only while over the client area; anywhere else the window's usual cursor comes back.
LResult RawInputMouseFeed::showOrHideCursor() {
    CursorPosition cursor;
    ClientRect area;
    const WindowHandle attached = window;
    const bool over = hideCursor && system_.cursorPosition(attached, cursor) && system_.clientRect(attached, area) &&
                      !isOutside(cursor.client, {0, 0, area.right, area.bottom});
    system_.setCursorHidden(attached, over);
    return over ? 1 : 0;
}

LResult RawInputMouseFeed::feedReport(const RawMouse& report, RawInputHandle handle, InputManager& input) {
    const uint16_t listed = singleMouse ? 0 : devices.numberOf(handle);
    const uint16_t device = listed ? listed : defaultDevice;
    const WindowHandle attached = window;
    CursorPosition cursor;
    system_.cursorPosition(attached, cursor);
    const bool log = logReports;
    if (log) {
        ClientRect area;
        system_.clientRect(attached, area);
        logLine("Mouse");
        logRect("Client", area);
        logPoint("Point", cursor.screen);
        logPoint("Point StC", cursor.client);
    }
    ScreenPoint point = cursor.client;
    const ClientRect limits = bounds();
    if (isOutside(point, limits)) {
        if (!trapCursor)
            return releaseOutside(report.buttonFlags, device, input);
        point = trap(point, limits);
    }
    if (report.lastX != 0 || report.lastY != 0) {
        if (log)
            logPoint("Feed Point", point);
        input.setAxisWithExtras(static_cast<float>(point.x), static_cast<float>(point.y), 0,
                                static_cast<float>(report.lastX), static_cast<float>(report.lastY), 0, kKeyCursor,
                                device);
    }
    if (report.buttonFlags != 0)
        applyButtons(report.buttonFlags, device, input);
    if (report.buttonFlags & kRawMouseWheel)
        input.addRelativeMotion(report.buttonData, 0, 0, device);
    return 1;
}

// Outside the bounds a report only lets buttons go, so that none stays held.
LResult RawInputMouseFeed::releaseOutside(uint16_t buttonFlags, uint16_t device, InputManager& input) const {
    if (logReports)
        logLine("\tMouseUp check");
    bool released = false;
    for (const Button& button : kButtons) {
        if (buttonFlags & button.up) {
            input.releaseKey(button.key, device);
            released = true;
        }
    }
    return released ? 1 : 0;
}

ScreenPoint RawInputMouseFeed::trap(ScreenPoint point, const ClientRect& limits) {
    const bool log = logReports;
    if (log)
        logRect("Screen", limits);
    point.x = std::max(limits.left, std::min(point.x, limits.right));
    point.y = std::max(limits.top, std::min(point.y, limits.bottom));
    if (log)
        logPoint("Point Trap", point);
    ScreenPoint screen = point;
    system_.clientToScreen(window, screen);
    system_.setCursorPosition(screen);
    if (log)
        logPoint("Point Screen", screen);
    return point;
}

} // namespace tq
