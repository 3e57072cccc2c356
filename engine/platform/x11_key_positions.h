#pragma once

#include <cstdint>

namespace tq::x11 {

// Where a key sits on the keyboard, told the way keyboard reports tell it: the virtual key of that
// place on a US layout, the set-1 make code and whether the code carries the 0xE0 prefix. Virtual
// key 0 for a place that has none.
struct KeyPosition {
    uint32_t virtualKey = 0;
    uint16_t makeCode = 0;
    bool extended = false;
};

// X key codes are the kernel's input-event codes plus 8, and those number the keys by their
// place whatever the layout, so the place of a key follows from its code alone.
KeyPosition keyPosition(unsigned keycode);

// True when the key answers to the virtual key: its own, or the side-specific name of a Shift,
// Control or Alt key (the left Shift answers to Shift and to left Shift).
bool answersTo(unsigned keycode, uint32_t virtualKey);

} // namespace tq::x11
