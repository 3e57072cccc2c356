#pragma once

#include "engine/platform/hid_input.h"
#include "engine/platform/hid_preparsed_data.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tq {

// The key ids of a pad's first 20 buttons; button j from 20 on is key 15 + j.
inline constexpr size_t kLayoutButtons = 20;
using GamepadLayoutMap = std::array<int32_t, kLayoutButtons>;

// Pad families: 0 generic, 1 and 2 (PlayStation-style) and 3 (Xbox-style) move some buttons
// onto the keys their names expect.
inline constexpr int32_t kLayoutGeneric = 0;
inline constexpr int32_t kLayoutPlayStation = 2;
inline constexpr int32_t kLayoutXbox = 3;
const GamepadLayoutMap& gamepadLayoutMap(int32_t layout);

// One value of a pad's reports (an axis, the hat or a D-pad button) and how its raw value reads:
// as a number of bitSize bits (two's complement when signed), less the minimum, times the scale.
struct GamepadValue {
    int32_t cap = -1;  // its place in the pad's input value capabilities; -1 when the pad has none
    uint16_t dataIndex = 0;
    uint16_t bitSize = 0;
    bool isSigned = false;
    int32_t minimum = 0;
    float scale = 0;

    bool exists() const { return cap >= 0; }
    // The raw value counted from the minimum.
    int64_t offset(uint32_t raw) const;
};

// A listed joystick or gamepad: what its capabilities say of it, the values of its latest report
// and the state its sticks and triggers keep between reports.
struct GamepadDevice {
    std::string name;  // the product name, else the device path
    uint16_t deviceNumber = 0;
    int32_t layout = kLayoutGeneric;
    const GamepadLayoutMap* layoutMap = nullptr;
    HidDeviceHandle rawHandle = 0;
    HidPreparsedData preparsedData;
    HidCaps caps;
    std::vector<HidButtonCaps> buttonCaps;
    std::vector<HidValueCaps> inputValueCaps;
    std::vector<HidValueCaps> outputValueCaps;
    // One per data index: the latest report's raw values, and those already applied.
    std::vector<uint32_t> currentValues;
    std::vector<uint32_t> previousValues;
    std::vector<HidData> dataList;
    uint32_t maxDataCount = 0;
    // The data-index range of the first input button capability.
    uint32_t buttonCount = 0;
    uint16_t firstButtonIndex = 0;
    uint16_t lastButtonIndex = 0;
    uint32_t valueCapsCount = 0;
    GamepadValue axisX, axisY, axisZ, axisRx, axisRy, axisRz;
    GamepadValue hat;
    GamepadValue padUp, padDown, padRight, padLeft;
    float deadZoneLeft = 0.2f;
    float deadZoneRight = 0.2f;
    float deadZoneLeftSquared = 0.04f;
    float deadZoneRightSquared = 0.04f;
    // Direction keys of the sticks: the farthest point of the latest push, and -1, 0 or 1.
    float leftExtremeX = 0, leftExtremeY = 0, rightExtremeX = 0, rightExtremeY = 0;
    int32_t leftStateX = 0, leftStateY = 0, rightStateX = 0, rightStateY = 0;
    // Combined triggers: 1 left pressed, -1 right pressed, 2 and -2 released before the rest.
    int32_t triggerState = 0;
    // The kinds of refused reports already logged, one bit per HidDataStatus.
    uint32_t loggedRefusals = 0;
};

// Fills a zeroed record from what the device tells of itself. Refuses (false) a device with no
// top-level collection of joystick or gamepad usage, a descriptor the parser refuses, and a pad
// without data or buttons. Axes are found by usage (X 0x30 to Rz 0x35; a later capability of a
// usage replaces an earlier one), the hat (0x39) and D-pad buttons (0x90 to 0x93) likewise;
// an axis whose range is empty is left out with a log line. A stick on Z and Rz moves to Rx and
// Ry; a pad whose Rx and Ry have larger physical maximums than Z and Rz has its sticks there, and
// its triggers, on Z and Rz, run from 0 to 1.
bool readGamepadCaps(GamepadDevice& pad, HidDeviceHandle handle, const HidDeviceInfo& info);

// Guesses the pad's family from its name and capabilities and sets its layout and map.
void detectLayout(GamepadDevice& pad);

} // namespace tq
