/*
 * Builds a pad's record from its HID report descriptor. readGamepadCaps rejects devices that are
 * not pads, sizes the value arrays, sorts the value capabilities into named axes, hat and D-pad
 * buttons, and then settles which axes are sticks and which are triggers. The layout is guessed
 * last, since it depends on the button count and the final place of the axes. GamepadValue::offset
 * is the matching reader for the raw values that arrive later.
 */
#include "engine/input/gamepad_device.h"

#include "engine/core/log.h"
#include "engine/platform/hid_items.h"

#include <algorithm>
#include <utility>

namespace tq {
namespace {

constexpr uint16_t kUsageX = 0x30;
constexpr uint16_t kUsageY = 0x31;
constexpr uint16_t kUsageZ = 0x32;
constexpr uint16_t kUsageRx = 0x33;
constexpr uint16_t kUsageRy = 0x34;
constexpr uint16_t kUsageRz = 0x35;
constexpr uint16_t kUsageHat = 0x39;
constexpr uint16_t kUsagePadUp = 0x90;
constexpr uint16_t kUsagePadDown = 0x91;
constexpr uint16_t kUsagePadRight = 0x92;
constexpr uint16_t kUsagePadLeft = 0x93;

// The row is the layout and the column the button. Row 0 is simply 15 + j. Row 1 gives buttons 8
// and 13 the same key 28, while row 2 swaps their keys, 28 and 23. Code that releases a key must
// therefore allow for a second button on it.
constexpr GamepadLayoutMap kLayouts[] = {
    {15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34},
    {15, 16, 17, 18, 19, 20, 21, 22, 28, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34},
    {15, 16, 17, 18, 19, 20, 21, 22, 28, 24, 25, 26, 27, 23, 29, 30, 31, 32, 33, 34},
    {16, 17, 15, 18, 19, 20, 23, 24, 25, 26, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34},
};

// On the HID generic desktop page (1), usage 4 is a joystick and 5 a gamepad.
bool isPad(const HidTopLevelCollection& c) { return c.usagePage == 1 && (c.usage == 4 || c.usage == 5); }

// The scale stays 0 here; only takeAxis sets one, as the hat and D-pad buttons are never scaled.
GamepadValue valueOf(const HidValueCaps& caps, int32_t place) {
    return {place, caps.dataIndex, caps.bitSize, caps.logicalMin < 0, caps.logicalMin, 0};
}

// An axis maps from a maximum of LogicalMax, else PhysicalMax, else 255, and a minimum of
// LogicalMin, else PhysicalMin, else 0, each read from its low 16 bits: as a signed number when
// the logical minimum is negative, else unsigned. So a raw value counted from the minimum and
// times the scale runs from 0 to 2. False when the range is empty.
bool takeAxis(GamepadValue& axis, const HidValueCaps& caps, int32_t place, const std::string& pad) {
    const bool isSigned = caps.logicalMin < 0;
    // A maximum that arrives as -1 reads as 65535 when the logical minimum is not negative.
    const auto low16 = [isSigned](int32_t v) -> int32_t {
        return isSigned ? static_cast<int16_t>(v) : static_cast<uint16_t>(v);
    };
    // Zero counts as not given, so a logical maximum of 0 falls through to the physical one.
    const int32_t maximum = low16(caps.logicalMax) ? low16(caps.logicalMax)
                            : low16(caps.physicalMax) ? low16(caps.physicalMax)
                                                      : 255;
    const int32_t minimum = low16(caps.logicalMin) ? low16(caps.logicalMin) : low16(caps.physicalMin);
    // This test comes before the axis is written and keeps the division below from dividing by
    // zero.
    if (maximum == minimum) {
        logLine("Gamepad %s: axis 0x%X runs from %d to %d; it is left out", pad.c_str(), caps.usage, minimum, maximum);
        return false;
    }
    axis = valueOf(caps, place);
    axis.minimum = minimum;
    // With a range of 0 to 255 the scale is 2/255, so raw 255 gives 2. Stick code subtracts 1 to
    // get -1 to 1.
    axis.scale = 2.0f / static_cast<float>(maximum - minimum);
    return true;
}

void takeValue(GamepadDevice& pad, const HidValueCaps& caps, int32_t place) {
    switch (caps.usage) {
    case kUsageX: takeAxis(pad.axisX, caps, place, pad.name); break;
    case kUsageY: takeAxis(pad.axisY, caps, place, pad.name); break;
    case kUsageZ: takeAxis(pad.axisZ, caps, place, pad.name); break;
    case kUsageRx: takeAxis(pad.axisRx, caps, place, pad.name); break;
    case kUsageRy: takeAxis(pad.axisRy, caps, place, pad.name); break;
    case kUsageRz: takeAxis(pad.axisRz, caps, place, pad.name); break;
    case kUsageHat: pad.hat = valueOf(caps, place); break;
    case kUsagePadUp: pad.padUp = valueOf(caps, place); break;
    case kUsagePadDown: pad.padDown = valueOf(caps, place); break;
    case kUsagePadRight: pad.padRight = valueOf(caps, place); break;
    case kUsagePadLeft: pad.padLeft = valueOf(caps, place); break;
    default: break;
    }
}

// The axis must exist, since a cap of -1 would index outside the vector; the caller tests exists()
// first.
int32_t physicalMaximum(const GamepadDevice& pad, const GamepadValue& axis) {
    return static_cast<uint16_t>(pad.inputValueCaps[static_cast<size_t>(axis.cap)].physicalMax);
}

// Pads put their second stick and their triggers on different axes; the right stick ends on Rx
// and Ry, the triggers (when separate) on Z and Rz.
void rearrangeAxes(GamepadDevice& pad) {
    // The pair moves whole, with its data index and scale. The exchange leaves Z and Rz empty, so
    // no trigger is read from the stick's values.
    if (!pad.axisRx.exists() && !pad.axisRy.exists() && pad.axisZ.exists() && pad.axisRz.exists()) {
        pad.axisRx = std::exchange(pad.axisZ, {});
        pad.axisRy = std::exchange(pad.axisRz, {});
        return;
    }
    if (pad.axisZ.exists() && pad.axisRz.exists() && pad.axisRx.exists() && pad.axisRy.exists() &&
        physicalMaximum(pad, pad.axisRx) > physicalMaximum(pad, pad.axisZ) &&
        physicalMaximum(pad, pad.axisRy) > physicalMaximum(pad, pad.axisRz)) {
        std::swap(pad.axisZ, pad.axisRx);
        std::swap(pad.axisRz, pad.axisRy);
        // A trigger rests at one end rather than in the middle, so its 0 to 2 is halved to 0 to 1.
        // The sticks keep the full scale.
        pad.axisZ.scale *= 0.5f;
        pad.axisRz.scale *= 0.5f;
    }
}

bool nameHolds(const std::string& name, const char* part) { return name.find(part) != std::string::npos; }

} // namespace

// An unknown layout gets the generic row. The reference is to a static table, so a pad may keep
// its address.
const GamepadLayoutMap& gamepadLayoutMap(int32_t layout) {
    return kLayouts[layout >= 0 && layout < 4 ? layout : kLayoutGeneric];
}

int64_t GamepadValue::offset(uint32_t raw) const {
    int64_t value = raw;
    if (isSigned && bitSize > 0 && bitSize < 32) {
        // Flipping the sign bit and subtracting its weight extends the sign. For 8 bits, raw 0xF0
        // becomes 0x70, or 112, and 112 - 128 = -16; with a minimum of -128 the offset is 112.
        // Bits above bitSize must be 0.
        const uint32_t sign = uint32_t{1} << (bitSize - 1);
        value = static_cast<int64_t>(raw ^ sign) - static_cast<int64_t>(sign);
    } else if (isSigned) {
        value = static_cast<int32_t>(raw);
    }
    return value - minimum;
}

bool readGamepadCaps(GamepadDevice& pad, HidDeviceHandle handle, const HidDeviceInfo& info) {
    const HidDescriptorOutline outline = outlineDescriptor(info.reportDescriptor);
    // The record is still untouched here; a later refusal leaves it partly filled.
    if (std::none_of(outline.collections.begin(), outline.collections.end(), isPad))
        return false;
    pad.rawHandle = handle;
    pad.name = info.product.empty() ? info.path : info.product;
    if (!pad.preparsedData.parse(info.reportDescriptor))
        return false;
    pad.caps = pad.preparsedData.caps();
    pad.maxDataCount = pad.preparsedData.maxDataListLength(HidReportKind::Input);
    const auto buttons = pad.preparsedData.buttonCaps(HidReportKind::Input);
    if (pad.maxDataCount == 0 || buttons.empty()) {
        logLine("Gamepad %s: no %s; it is left out", pad.name.c_str(), pad.maxDataCount ? "buttons" : "input data");
        return false;
    }
    // These arrays are indexed by data index, so each index must stay below maxDataCount. Both
    // start at 0, so a first raw value of 0 counts as no change.
    pad.currentValues.assign(pad.maxDataCount, 0);
    pad.previousValues.assign(pad.maxDataCount, 0);
    pad.dataList.resize(pad.maxDataCount);
    pad.buttonCaps.assign(buttons.begin(), buttons.end());
    pad.firstButtonIndex = buttons[0].dataIndexMin;
    pad.lastButtonIndex = buttons[0].dataIndexMax;
    // Both ends belong to the range: indices 0 to 9 make 10 buttons.
    pad.buttonCount = static_cast<uint32_t>(pad.lastButtonIndex - pad.firstButtonIndex) + 1;
    const auto values = pad.preparsedData.valueCaps(HidReportKind::Input);
    const auto outputs = pad.preparsedData.valueCaps(HidReportKind::Output);
    pad.inputValueCaps.assign(values.begin(), values.end());
    pad.outputValueCaps.assign(outputs.begin(), outputs.end());
    pad.valueCapsCount = static_cast<uint32_t>(values.size());
    for (size_t i = 0; i < pad.inputValueCaps.size(); ++i)
        takeValue(pad, pad.inputValueCaps[i], static_cast<int32_t>(i));
    // Must run before detectLayout: a pad with only X, Y, Z and Rz has its right stick on Rx and
    // Ry after this, which the 13-button test needs.
    rearrangeAxes(pad);
    detectLayout(pad);
    return true;
}

// The name wins over the counts. The result does more than pick keys: with the Xbox layout, applyZ
// reads Z as both triggers combined.
void detectLayout(GamepadDevice& pad) {
    const bool rightSticks = pad.axisRx.exists() && pad.axisRy.exists();
    if (nameHolds(pad.name, "xbox") || nameHolds(pad.name, "XBOX") || nameHolds(pad.name, "360"))
        pad.layout = kLayoutXbox;
    else if (pad.buttonCount == 10 && pad.valueCapsCount == 6 && pad.axisZ.exists() && !pad.axisRz.exists())
        pad.layout = kLayoutXbox;
    else if (pad.buttonCount == 14 && pad.valueCapsCount == 9 && rightSticks && pad.axisZ.exists() &&
             pad.axisRz.exists())
        pad.layout = kLayoutPlayStation;
    else if (pad.buttonCount == 13 && rightSticks)
        pad.layout = 1;
    else
        pad.layout = kLayoutGeneric;
    pad.layoutMap = &gamepadLayoutMap(pad.layout);
}

} // namespace tq
