#include "engine/input/win32_input_feed.h"

#include "engine/input/input_manager.h"
#include "engine/input/virtual_key_to_key.h"

namespace tq {
namespace {

constexpr uint16_t kKeyDownBit = 0x8000;

} // namespace

Win32InputFeed::Win32InputFeed(RawInputSystem& system, uint16_t defaultDevice)
    : defaultDevice(defaultDevice), system_(system) {}

uint16_t Win32InputFeed::pollKey(uint32_t virtualKey, InputManager& input) {
    const uint16_t level = system_.asyncKeyState(virtualKey);
    applyLevel((level & kKeyDownBit) != 0, virtual_key_to_key(virtualKey), defaultDevice, input);
    return level;
}

void Win32InputFeed::poll(InputManager& input) {
    for (const auto& [virtualKey, key] : polledKeys)
        applyLevel((system_.asyncKeyState(virtualKey) & kKeyDownBit) != 0, key, defaultDevice, input);
}

void Win32InputFeed::applyLevel(bool pressed, int32_t key, uint16_t device, InputManager& input) {
    if (pressed)
        input.pressKey(key, device);
    else
        input.releaseKey(key, device);
}

// A row already cleared has nothing left to release, so rows named twice cost nothing.
void Win32InputFeed::releaseHeldKeys(const std::vector<InputDeviceRecord>& listed, InputManager& input) const {
    input.clearTransientKeys(defaultDevice);
    for (const InputDeviceRecord& record : listed)
        input.clearTransientKeys(record.deviceNumber);
}

Win32KeyboardFeed::Win32KeyboardFeed(RawInputSystem& system) : Win32InputFeed(system, kDeviceKeyboard) {}

Win32MouseFeed::Win32MouseFeed(RawInputSystem& system) : Win32InputFeed(system, kDeviceMouse) {}

void Win32MouseFeed::poll(InputManager& input) {
    CursorPosition cursor;
    if (pollCursor && system_.cursorPosition(window, cursor))
        input.setAxis(static_cast<float>(cursor.client.x), static_cast<float>(cursor.client.y), 0, kKeyCursor,
                      defaultDevice);
    Win32InputFeed::poll(input);
}

} // namespace tq
