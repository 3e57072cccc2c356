#pragma once

#include "engine/input/gamepad_device.h"
#include "engine/platform/window_message.h"

#include <cstdint>
#include <span>

namespace tq {

class InputManager;

// A stick's raw sample and the one before it, each counted from its axis's minimum.
struct StickSample {
    int64_t x = 0, y = 0;
    int64_t previousX = 0, previousY = 0;
    float scaleX = 0, scaleY = 0;
    float deadZone = 0;
    float threshold = 0;  // the dead zone squared
};

// The stick's position with the dead zone applied (-1 to 1, y up), and its motion before the
// dead zone.
struct StickMotion {
    float x = 0, y = 0;
    float dx = 0, dy = 0;
    bool changed = false;  // the position with the dead zone applied moved
};

// Maps a coordinate c whose square is above the threshold to (c - deadZone, signed as c) /
// (1 - deadZone), others to 0. Nothing is computed when the raw sample did not move.
StickMotion stickDeadZone(const StickSample& sample);

// Applies one input report (its ID byte first) to the input manager's table on the pad's device
// row (33 for every pad when singleGamepad): buttons on their layout's keys, the sticks on axes 2
// and 3 with their direction keys, Z and Rz on axes 4 and 5 (on Xbox-style pads, both triggers on
// Z drive axes 4 and 5 and keys 21 and 22), the hat and the D-pad on keys 35 to 42. A report the
// pad's layout refuses changes nothing and is logged once per kind of refusal. Returns 1 when
// the report was applied.
LResult readReport(GamepadDevice& pad, std::span<const uint8_t> report, InputManager& input, bool singleGamepad);

// The part of readReport after the report's data is in currentValues.
void applyReportValues(GamepadDevice& pad, InputManager& input, uint16_t device);

} // namespace tq
