// Reads arbitrary bytes as a pad: a report descriptor, which readGamepadCaps takes or refuses,
// then reports, each applied by readReport and then, as raw values of every data index that no
// report could carry, by applyReportValues. Input: a 16-bit little-endian descriptor length, the
// descriptor, then reports, each a length byte and its bytes (the layout of the HID parser's
// target, whose seeds are read too). The input's length picks the product name, so that the
// name-based layouts come up as well. Checks what the report readers rely on and promise: every
// value the pad reads lies within its data list, and every axis of the input table stays finite.
#include "engine/core/log.h"
#include "engine/input/gamepad_device.h"
#include "engine/input/gamepad_report.h"
#include "engine/input/input_manager.h"
#include "engine/input/input_names.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace {

constexpr const char* kProducts[] = {"", "Controller (XBOX 360 For Windows)", "Wireless Controller"};
constexpr int32_t kAxes = 6;

void require(bool holds) {
    if (!holds)
        __builtin_trap();
}

void requireWithin(const tq::GamepadDevice& pad, const tq::GamepadValue& value) {
    require(!value.exists() || (value.dataIndex < pad.maxDataCount && std::isfinite(value.scale)));
}

// What applyReportValues indexes with.
void checkCaps(const tq::GamepadDevice& pad) {
    require(pad.currentValues.size() == pad.maxDataCount && pad.previousValues.size() == pad.maxDataCount);
    require(pad.firstButtonIndex <= pad.lastButtonIndex && pad.lastButtonIndex < pad.maxDataCount);
    require(pad.layoutMap != nullptr);
    for (const tq::GamepadValue* value : {&pad.axisX, &pad.axisY, &pad.axisZ, &pad.axisRx, &pad.axisRy, &pad.axisRz,
                                          &pad.hat, &pad.padUp, &pad.padDown, &pad.padRight, &pad.padLeft})
        requireWithin(pad, *value);
}

void checkAxes(const tq::InputManager& input, uint16_t device) {
    for (int32_t axis = 1; axis <= kAxes; ++axis) {
        const tq::AxisRecord* record = input.axisRecord(device, axis);
        require(record != nullptr);
        for (size_t i = 0; i < 3; ++i)
            require(std::isfinite(record->value[i]) && std::isfinite(record->delta[i]));
    }
}

// Every data index gets four of the report's bytes, in turn (little-endian), whatever its size.
void setRawValues(tq::GamepadDevice& pad, std::span<const uint8_t> report) {
    for (size_t i = 0; i < pad.currentValues.size(); ++i) {
        uint32_t raw = 0;
        for (size_t b = 0; b < 4 && !report.empty(); ++b)
            raw |= static_cast<uint32_t>(report[(4 * i + b) % report.size()]) << (8 * b);
        pad.currentValues[i] = raw;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static const bool quiet = [] {
        tq::setLogSink([](std::string_view) {});
        return true;
    }();
    static_cast<void>(quiet);
    if (!bytes || size < 2)
        return 0;
    const std::span<const uint8_t> input(bytes, size);
    const size_t length = std::min<size_t>(input[0] | (input[1] << 8), size - 2);
    const auto descriptor = input.subspan(2, length);
    tq::HidDeviceInfo info{"/dev/hidraw0", kProducts[size % 3], {descriptor.begin(), descriptor.end()}};
    tq::GamepadDevice pad;
    pad.deviceNumber = tq::kDeviceGamepad + 1;
    if (!tq::readGamepadCaps(pad, 1, info))
        return 0;
    checkCaps(pad);
    tq::InputManager manager;
    bool single = false;
    for (size_t at = 2 + length; at < size;) {
        const size_t n = std::min<size_t>(input[at], size - at - 1);
        const auto report = input.subspan(at + 1, n);
        tq::readReport(pad, report, manager, single);
        checkAxes(manager, single ? tq::kDeviceGamepad : pad.deviceNumber);
        setRawValues(pad, report);
        tq::applyReportValues(pad, manager, pad.deviceNumber);
        checkAxes(manager, pad.deviceNumber);
        single = !single;
        at += 1 + n;
    }
    return 0;
}
