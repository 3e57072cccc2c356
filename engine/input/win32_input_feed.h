#pragma once

#include "engine/input/input_device_list.h"
#include "engine/platform/raw_input.h"
#include "engine/platform/window_message.h"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

namespace tq {

class InputManager;

// A source of key and axis changes for the input manager, fed by the window procedure on the
// window thread. The feeds of one window get every message in turn, and a message that any of
// them consumed gets no default processing.
class Win32InputFeed {
public:
    Win32InputFeed(RawInputSystem& system, uint16_t defaultDevice);
    virtual ~Win32InputFeed() = default;
    Win32InputFeed(const Win32InputFeed&) = delete;
    Win32InputFeed& operator=(const Win32InputFeed&) = delete;

    // Not 0 when the feed consumed the message.
    virtual LResult handleWindowMessage(WindowMessage message, WParam wparam, LParam lparam,
                                        InputManager& input) = 0;
    // Sets the key of the virtual key on the default device from its level now (pressed: press
    // rule, else release rule). Returns the level (high bit set while down).
    virtual uint16_t pollKey(uint32_t virtualKey, InputManager& input);
    // Sets every polled key on the default device from its level now.
    virtual void poll(InputManager& input);

    uint16_t defaultDevice;
    // Virtual key and key id pairs that poll reads; empty unless a user fills it.
    std::vector<std::pair<uint32_t, int32_t>> polledKeys;

protected:
    // Follows Activate messages. Reports are the foreground window's: while the window is
    // inactive they are not read, since the display hands out every device's input whatever
    // window has the focus.
    void noteActivation(WParam wparam) { windowActive_ = (wparam & 0xFFFF) != 0; }
    bool windowActive() const { return windowActive_; }
    // Releases the held keys of the default device and of every listed device's row.
    void releaseHeldKeys(const std::vector<InputDeviceRecord>& listed, InputManager& input) const;

    RawInputSystem& system_;

    // The key rule for a feed that reports levels: press when pressed, else release.
    static void applyLevel(bool pressed, int32_t key, uint16_t device, InputManager& input);

private:
    bool windowActive_ = true;
};

class Win32KeyboardFeed : public Win32InputFeed {
public:
    explicit Win32KeyboardFeed(RawInputSystem& system);
};

class Win32MouseFeed : public Win32InputFeed {
public:
    explicit Win32MouseFeed(RawInputSystem& system);

    // Also sets the cursor axis of the default device from the cursor's client position first,
    // when pollCursor is set.
    void poll(InputManager& input) override;

    std::atomic<bool> pollCursor{false};
    std::atomic<WindowHandle> window{0};
};

} // namespace tq
