#pragma once

#include <cstdint>

namespace tq {
class RawInputGamepad;
class UISoftPointer;
} // namespace tq

// Gives the pointer's focus-mode faces "pointer", "grab" and "nodrop" the ones of the pad family
// of the gamepad numbered `gamepad`: "XB" for an Xbox-style pad, "PS" for any other or none.
// Nothing for no pointer.
void showGamepadFaces(tq::UISoftPointer* pointer, const tq::RawInputGamepad& gamepads, uint16_t gamepad);
