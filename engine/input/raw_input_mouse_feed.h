#pragma once

#include "engine/core/thread_annotations.h"
#include "engine/input/input_device_list.h"
#include "engine/input/win32_input_feed.h"

#include <atomic>
#include <string>

namespace tq {

// Whether the cursor's bounds are the client area of the attached window, and whether reports
// outside them are held inside.
enum class CursorClip : uint8_t { Unclipped, ToClient };
enum class CursorTrap : uint8_t { Free, Trapped };

// Turns mouse reports into cursor, button and wheel changes. With singleMouse set every mouse
// reports on row 1; otherwise each listed mouse reports on its own row (1 to 16), so that two
// players can each have one, and mice that were never listed report on row 1.
//
// The window thread handles the messages; the game thread may change the flags, attach the
// window and swap player slots meanwhile.
class RawInputMouseFeed : public Win32MouseFeed {
public:
    // Registers for mouse reports (no window, no flags).
    explicit RawInputMouseFeed(RawInputSystem& system = RawInputSystem::native());
    ~RawInputMouseFeed() override;

    // Size (new bounds when clipping), Activate (inactive: releases every held button),
    // SetCursor (hides the cursor over the client area when asked), device changes and mouse
    // reports, which it consumes.
    LResult handleWindowMessage(WindowMessage message, WParam wparam, LParam lparam,
                                InputManager& input) override;

    // With a window, registers for its reports with device notifications; then lists the mice.
    // Returns how many are listed.
    size_t enumerate(WindowHandle window);
    size_t pruneDevices() { return devices.pruneDevices(); }
    void swapPlayerSlots(uint16_t a, uint16_t b) { devices.swapPlayerSlots(a, b); }
    // The name of the mouse at that place in the list; "Default" past its end.
    std::string deviceName(size_t index) const;

    // Places the cursor at a point of the client area given in 0 to 1, y up (0 is the bottom).
    void setCursorNormalized(float x, float y);
    // Reports whose cursor lies outside the bounds (the client area when clipping, else no
    // limit) only release buttons, unless trapCursor holds the cursor inside them.
    void attachWindow(WindowHandle window, CursorClip clip, CursorTrap trap);
    // Bounds of the owner's choice, in client pixels (they may reach beyond the client area), kept
    // until the next attachWindow: a resize no longer replaces them.
    void setClipRect(const ClientRect& rect);
    ClientRect bounds() const TQ_EXCLUDES(boundsMutex_);

    InputDeviceList devices;
    std::atomic<bool> singleMouse{true};
    std::atomic<bool> clipToClient{false};
    std::atomic<bool> trapCursor{false};
    std::atomic<bool> hideCursor{false};
    // Lines on every report; from the platform settings.
    std::atomic<bool> logReports;

private:
    LResult feedReport(const RawMouse& report, RawInputHandle device, InputManager& input);
    LResult releaseOutside(uint16_t buttonFlags, uint16_t device, InputManager& input) const;
    ScreenPoint trap(ScreenPoint point, const ClientRect& limits);
    LResult showOrHideCursor();
    void changeDevices(const RawInput& change);
    void setBounds(const ClientRect& bounds) TQ_EXCLUDES(boundsMutex_);

    mutable Mutex boundsMutex_;
    ClientRect bounds_ TQ_GUARDED_BY(boundsMutex_);
};

} // namespace tq
