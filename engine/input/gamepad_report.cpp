/*
 * Turns a pad's raw input reports into key and axis calls on the input manager. readReport decodes
 * a report into currentValues; applyReportValues then compares these with previousValues, control
 * by control, acts on the differences and brings previousValues up to date. Sticks and combined
 * triggers also keep state in the pad between reports, so reports must be applied in the order
 * they arrive. The pad must have been through readGamepadCaps, which sizes the arrays and sets the
 * layout map.
 */
#include "engine/input/gamepad_report.h"

#include "engine/core/log.h"
#include "engine/input/input_manager.h"

#include <algorithm>

namespace tq {
namespace {

constexpr int32_t kAxisLeftStick = 2;
constexpr int32_t kAxisRightStick = 3;
constexpr int32_t kAxisZ = 4;
constexpr int32_t kAxisRz = 5;
constexpr int32_t kKeyLeftTrigger = 21;   // "Key_X360_LT"
constexpr int32_t kKeyRightTrigger = 22;  // "Key_X360_RT"
constexpr int32_t kKeyNorth = 35;
constexpr int32_t kKeyEast = 37;
constexpr int32_t kKeySouth = 39;
constexpr int32_t kKeyWest = 41;
constexpr int64_t kHatPositions = 8;
// A direction key goes down past half the stick's travel and up when the stick falls back this
// far from the farthest point of its push.
constexpr float kDirectionPress = 0.5f;
constexpr float kDirectionBack = 0.15f;

struct StickKeys {
    int32_t north, east, south, west;
};
constexpr StickKeys kLeftStickKeys{7, 8, 9, 10};
constexpr StickKeys kRightStickKeys{11, 12, 13, 14};

void applyLevel(bool pressed, int32_t key, uint16_t device, InputManager& input) {
    if (pressed)
        input.pressKey(key, device);
    else
        input.releaseKey(key, device);
}

const char* refusalText(HidDataStatus status) {
    switch (status) {
    case HidDataStatus::Truncated: return "shorter than its report";
    case HidDataStatus::UnknownReportId: return "a report ID the pad's input reports do not have";
    case HidDataStatus::Oversized: return "longer than the pad's longest report";
    default: return "more data than the pad lists";
    }
}

void noteRefusal(GamepadDevice& pad, HidDataStatus status) {
    // The status value is the bit number and must stay below 32. A pad that keeps sending bad
    // reports thus logs each kind once.
    const uint32_t bit = 1u << static_cast<uint32_t>(status);
    if (pad.loggedRefusals & bit)
        return;
    pad.loggedRefusals |= bit;
    logLine("Gamepad %s: a report is refused (%s)", pad.name.c_str(), refusalText(status));
}

// Past the table the generic numbering goes on: button 19 of the generic layout is key 34, and
// button 20 is key 35.
int32_t buttonKey(const GamepadDevice& pad, uint32_t button) {
    return button < kLayoutButtons ? (*pad.layoutMap)[button] : 15 + static_cast<int32_t>(button);
}

// Two buttons of a layout may share a key: the key is down while either is.
bool keyHeld(const GamepadDevice& pad, int32_t key) {
    for (uint32_t j = 0; j < pad.buttonCount; ++j)
        if (buttonKey(pad, j) == key && pad.currentValues[pad.firstButtonIndex + j] > 0)
            return true;
    return false;
}

void applyButtons(GamepadDevice& pad, InputManager& input, uint16_t device) {
    // The last index is included. The counter is wider than the 16-bit index, so it can pass a
    // last index of 65535 and end the loop.
    for (uint32_t i = pad.firstButtonIndex; i <= pad.lastButtonIndex; ++i) {
        if (pad.currentValues[i] == pad.previousValues[i])
            continue;
        pad.previousValues[i] = pad.currentValues[i];
        const int32_t key = buttonKey(pad, i - pad.firstButtonIndex);
        // The level comes from all buttons on the key, not just this one. In layout 1, letting go
        // of button 8 while button 13 is held keeps key 28 down.
        applyLevel(keyHeld(pad, key), key, device, input);
    }
}

// One coordinate of a stick drives its positive and negative direction keys.
void directionKeys(float v, float d, int32_t& state, float& extreme, int32_t positive, int32_t negative,
                   uint16_t device, InputManager& input) {
    // Here v is the position after the dead zone and d the change before it. Going from 0 to 0.6
    // presses the positive key, and moving on to 0.9 raises the extreme to 0.9. Falling to 0.7 is
    // more than 0.15 back, so the key comes up and the extreme returns to 0. A call presses or
    // releases at most one key, because a press needs state 0 and the release tested after it
    // needs the opposite state.
    if (d > 0) {
        if (state == 0 && v - extreme > kDirectionBack && v > kDirectionPress) {
            input.pressKey(positive, device);
            state = 1;
        }
        if (state == 1 && v > extreme)
            extreme = v;
        if (state == -1 && v - extreme > kDirectionBack) {
            input.releaseKey(negative, device);
            state = 0;
            extreme = 0;
        }
        if (state == 0 && v > extreme && v < 0)
            extreme = v;
    } else if (d < 0) {
        if (state == 0 && extreme - v > kDirectionBack && v < -kDirectionPress) {
            input.pressKey(negative, device);
            state = -1;
        }
        if (state == -1 && v < extreme)
            extreme = v;
        if (state == 1 && extreme - v > kDirectionBack) {
            input.releaseKey(positive, device);
            state = 0;
            extreme = 0;
        }
        if (state == 0 && v < extreme && v > 0)
            extreme = v;
    }
}

// The references point into the pad, so what applyStick and directionKeys write there lasts until
// the next report. It is filled by position, so the order of members must match the lists in
// applyReportValues.
struct Stick {
    const GamepadValue& x;
    const GamepadValue& y;
    float deadZone, threshold;
    int32_t axis;
    StickKeys keys;
    int32_t& stateX;
    int32_t& stateY;
    float& extremeX;
    float& extremeY;
};

void applyStick(GamepadDevice& pad, const Stick& stick, InputManager& input, uint16_t device) {
    // A stick needs both axes; with one missing, neither its axis nor its direction keys are
    // driven.
    if (!stick.x.exists() || !stick.y.exists())
        return;
    uint32_t& previousX = pad.previousValues[stick.x.dataIndex];
    uint32_t& previousY = pad.previousValues[stick.y.dataIndex];
    const uint32_t rawX = pad.currentValues[stick.x.dataIndex];
    const uint32_t rawY = pad.currentValues[stick.y.dataIndex];
    // The motion must be worked out before the previous values are overwritten, as previousX and
    // previousY refer straight into the pad's array.
    const StickMotion m = stickDeadZone({stick.x.offset(rawX), stick.y.offset(rawY), stick.x.offset(previousX),
                                         stick.y.offset(previousY), stick.x.scale, stick.y.scale, stick.deadZone,
                                         stick.threshold});
    previousX = rawX;
    previousY = rawY;
    // The raw values are already stored, so small moves inside the dead zone are taken in without
    // an event.
    if (!m.changed)
        return;
    input.setAxisWithExtras(m.x, m.y, 0, m.dx, m.dy, 0, stick.axis, device);
    directionKeys(m.y, m.dy, stick.stateY, stick.extremeY, stick.keys.north, stick.keys.south, device, input);
    directionKeys(m.x, m.dx, stick.stateX, stick.extremeX, stick.keys.east, stick.keys.west, device, input);
}

// One trigger drives v positive, the other negative. A push away from 0 presses its trigger's
// key once; the key comes up when the value falls back, or at the latest when it reaches 0.
void combinedTriggers(GamepadDevice& pad, float v, float d, InputManager& input, uint16_t device) {
    int32_t& state = pad.triggerState;
    // The exact comparison works because mapped returns a plain 0 inside the dead zone. Reaching 0
    // is also what ends states 2 and -2.
    if (v == 0) {
        if (state == 1) {
            input.releaseKey(kKeyLeftTrigger, device);
            logLine("LT Release");
        } else if (state == -1) {
            input.releaseKey(kKeyRightTrigger, device);
            logLine("RT Release");
        }
        state = 0;
    } else if (d > 0) {
        // Going from 0 to 0.5 presses the left trigger, state 1. Falling to 0.4 releases it, state
        // 2, and a new pull to 0.6 presses nothing until the value has been at 0.
        if (state == 0) {
            state = 1;
            input.pressKey(kKeyLeftTrigger, device);
            logLine("LT Press");
        }
        if (state == -1) {
            state = -2;
            input.releaseKey(kKeyRightTrigger, device);
            logLine("RT Release");
        }
    } else if (d < 0) {
        if (state == 0) {
            state = -1;
            input.pressKey(kKeyRightTrigger, device);
            logLine("RT Press");
        }
        if (state == 1) {
            state = 2;
            input.releaseKey(kKeyLeftTrigger, device);
            logLine("LT Release");
        }
    }
    // Each trigger reports its pull as a positive amount on its own axis, so the right one is
    // negated. At 0 it is unknown here which trigger moved last, so both axes are cleared.
    if (v > 0) {
        input.setAxisWithExtras(v, v, v, d, d, d, kAxisZ, device);
    } else if (v < 0) {
        input.setAxisWithExtras(-v, -v, -v, -d, -d, -d, kAxisRz, device);
    } else {
        input.setAxisWithExtras(0, 0, 0, d, d, d, kAxisZ, device);
        input.setAxisWithExtras(0, 0, 0, d, d, d, kAxisRz, device);
    }
}

void applyZ(GamepadDevice& pad, InputManager& input, uint16_t device) {
    const GamepadValue& z = pad.axisZ;
    if (!z.exists() || pad.currentValues[z.dataIndex] == pad.previousValues[z.dataIndex])
        return;
    const uint32_t raw = pad.currentValues[z.dataIndex];
    // In this layout Z rests in the middle, so it is treated like a stick's x with a dead zone.
    // The y inputs are constant and never count as a change. In other layouts Z is one trigger and
    // goes out scaled, without a dead zone.
    if (pad.layout == kLayoutXbox) {
        const StickMotion m = stickDeadZone({z.offset(raw), 0, z.offset(pad.previousValues[z.dataIndex]), 0, z.scale,
                                             1, pad.deadZoneLeft, pad.deadZoneLeftSquared});
        if (m.changed)
            combinedTriggers(pad, m.x, m.dx, input, device);
    } else {
        const float v = static_cast<float>(z.offset(raw)) * z.scale;
        input.setAxis(v, v, v, kAxisZ, device);
    }
    // Stored last, because the combined case still needs the old value above.
    pad.previousValues[z.dataIndex] = raw;
}

void applyRz(GamepadDevice& pad, InputManager& input, uint16_t device) {
    const GamepadValue& rz = pad.axisRz;
    if (!rz.exists() || pad.currentValues[rz.dataIndex] == pad.previousValues[rz.dataIndex])
        return;
    pad.previousValues[rz.dataIndex] = pad.currentValues[rz.dataIndex];
    const float v = static_cast<float>(rz.offset(pad.currentValues[rz.dataIndex])) * rz.scale;
    input.setAxis(v, v, v, kAxisRz, device);
}

// Positions 0 to 7 from the hat's logical minimum are North to Northwest; others are its null
// state.
void applyHat(GamepadDevice& pad, InputManager& input, uint16_t device) {
    const GamepadValue& hat = pad.hat;
    if (!hat.exists() || pad.currentValues[hat.dataIndex] == pad.previousValues[hat.dataIndex])
        return;
    const int64_t before = hat.offset(pad.previousValues[hat.dataIndex]);
    const int64_t now = hat.offset(pad.currentValues[hat.dataIndex]);
    // The old direction is released before the new one is pressed, so moving from North to
    // Northeast never holds both. Position 2 gives 35 + 2 = 37, East. Diagonals have keys of their
    // own, and a null state leaves no key pressed here.
    if (before >= 0 && before < kHatPositions)
        input.releaseKey(kKeyNorth + static_cast<int32_t>(before), device);
    if (now >= 0 && now < kHatPositions)
        input.pressKey(kKeyNorth + static_cast<int32_t>(now), device);
    pad.previousValues[hat.dataIndex] = pad.currentValues[hat.dataIndex];
}

void applyPadButton(GamepadDevice& pad, const GamepadValue& button, int32_t key, InputManager& input, uint16_t device) {
    if (!button.exists() || pad.currentValues[button.dataIndex] == pad.previousValues[button.dataIndex])
        return;
    applyLevel(pad.currentValues[button.dataIndex] != 0, key, device, input);
    pad.previousValues[button.dataIndex] = pad.currentValues[button.dataIndex];
}

void applyDpad(GamepadDevice& pad, InputManager& input, uint16_t device) {
    // Up stands for the whole D-pad: without it the other three are not read. The keys are the
    // same as the hat's four main directions.
    if (!pad.padUp.exists())
        return;
    applyPadButton(pad, pad.padUp, kKeyNorth, input, device);
    applyPadButton(pad, pad.padDown, kKeySouth, input, device);
    applyPadButton(pad, pad.padLeft, kKeyWest, input, device);
    applyPadButton(pad, pad.padRight, kKeyEast, input, device);
}

// The threshold is the dead zone squared, which lets one test cover both signs. The rest is
// stretched to the full range: with 0.2 and 0.04, 0.6 gives (0.6 - 0.2) / 0.8 = 0.5, and 1 still
// gives 1. The dead zone must be less than 1.
float mapped(float c, float deadZone, float threshold) {
    if (c * c <= threshold)
        return 0;
    return (c - (c < 0 ? -deadZone : deadZone)) / (1 - deadZone);
}

} // namespace

StickMotion stickDeadZone(const StickSample& s) {
    if (s.x == s.previousX && s.y == s.previousY)
        return {};
    // Offsets times scale run from 0 to 2, so x becomes -1 to 1. Y is turned over, so a raw value
    // at the minimum gives 1, which is north.
    const float x = static_cast<float>(s.x) * s.scaleX - 1;
    const float y = 1 - static_cast<float>(s.y) * s.scaleY;
    const float previousX = static_cast<float>(s.previousX) * s.scaleX - 1;
    const float previousY = 1 - static_cast<float>(s.previousY) * s.scaleY;
    StickMotion m{mapped(x, s.deadZone, s.threshold), mapped(y, s.deadZone, s.threshold), x - previousX,
                  y - previousY, false};
    // Compares positions after the dead zone: a move from 0.05 to 0.1 maps to 0 both times and is
    // no change. The deltas in m stay unmapped. Each axis is tested alone, so a full push up still
    // drops a slight sideways lean.
    m.changed = m.x != mapped(previousX, s.deadZone, s.threshold) || m.y != mapped(previousY, s.deadZone, s.threshold);
    return m;
}

void applyReportValues(GamepadDevice& pad, InputManager& input, uint16_t device) {
    applyButtons(pad, input, device);
    applyStick(pad,
               {pad.axisX, pad.axisY, pad.deadZoneLeft, pad.deadZoneLeftSquared, kAxisLeftStick, kLeftStickKeys,
                pad.leftStateX, pad.leftStateY, pad.leftExtremeX, pad.leftExtremeY},
               input, device);
    applyStick(pad,
               {pad.axisRx, pad.axisRy, pad.deadZoneRight, pad.deadZoneRightSquared, kAxisRightStick, kRightStickKeys,
                pad.rightStateX, pad.rightStateY, pad.rightExtremeX, pad.rightExtremeY},
               input, device);
    applyZ(pad, input, device);
    applyRz(pad, input, device);
    applyHat(pad, input, device);
    applyDpad(pad, input, device);
}

LResult readReport(GamepadDevice& pad, std::span<const uint8_t> report, InputManager& input, bool singleGamepad) {
    uint32_t count = 0;
    const HidDataStatus status = pad.preparsedData.getData(HidReportKind::Input, pad.dataList, count, report);
    // A refused report returns before currentValues is touched, so held keys and stick positions
    // stay as they were.
    if (status != HidDataStatus::Success) {
        noteRefusal(pad, status);
        return 0;
    }
    // Whatever the data list leaves out reads as 0, so a button missing from this report counts as
    // released. Without the clearing it would keep its value from the last report.
    std::fill(pad.currentValues.begin(), pad.currentValues.end(), 0);
    for (uint32_t i = 0; i < count; ++i)
        pad.currentValues[pad.dataList[i].dataIndex] = pad.dataList[i].rawValue;
    // With singleGamepad set, input from any pad goes out under one shared device id; otherwise
    // each pad uses its own number.
    applyReportValues(pad, input, singleGamepad ? kDeviceGamepad : pad.deviceNumber);
    return 1;
}

} // namespace tq
