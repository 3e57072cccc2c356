// Gamepad reports: the HID parser's data of a report, and the whole report applied to the input
// table, per pad family (0 generic, 1 DualShock 4, 2 Xbox 360), against a decoder written by hand
// for that family's report, in the same run. Each iteration applies one of two reports that differ
// in buttons, sticks, hat and triggers, so every report changes the table.
#include "engine/core/log.h"
#include "engine/input/gamepad_device.h"
#include "engine/input/gamepad_report.h"
#include "engine/input/input_manager.h"
#include "tests/engine/platform/hid_pad_fixtures.h"

#include "bench/bench_compare.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Decoder = void (*)(const Bytes& report, std::vector<uint32_t>& values);

void decodeButtons(uint32_t bits, int count, uint32_t first, std::vector<uint32_t>& values) {
    for (int j = 0; j < count; ++j)
        values[first + static_cast<uint32_t>(j)] = (bits >> j) & 1;
}

// The generic pad: X, Y, Z, Rz, hat, 12 buttons, a vendor bit.
void decodeGeneric(const Bytes& r, std::vector<uint32_t>& v) {
    for (int i = 0; i < 4; ++i)
        v[static_cast<size_t>(i)] = r[static_cast<size_t>(i) + 1];
    v[4] = r[5] & 0x0F;
    decodeButtons(static_cast<uint32_t>(r[5] >> 4) | static_cast<uint32_t>(r[6]) << 4, 12, 5, v);
    v[17] = r[7] & 1;
}

// The DualShock 4: X, Y, Z, Rz, hat, 14 buttons, counter, Rx, Ry, the first vendor byte.
void decodeDualShock4(const Bytes& r, std::vector<uint32_t>& v) {
    for (int i = 0; i < 4; ++i)
        v[static_cast<size_t>(i)] = r[static_cast<size_t>(i) + 1];
    v[4] = r[5] & 0x0F;
    decodeButtons(static_cast<uint32_t>(r[5] >> 4) | static_cast<uint32_t>(r[6]) << 4 |
                      static_cast<uint32_t>(r[7] & 0x3) << 12,
                  14, 5, v);
    v[19] = r[7] >> 2;
    v[20] = r[8];
    v[21] = r[9];
    v[22] = r[10];
}

// The Xbox 360 pad: X, Y, Rx, Ry, Z in 16 bits, 10 buttons, hat.
void decodeXbox360(const Bytes& r, std::vector<uint32_t>& v) {
    for (size_t i = 0; i < 5; ++i)
        v[i] = r[1 + 2 * i] | static_cast<uint32_t>(r[2 + 2 * i]) << 8;
    decodeButtons(r[11] | static_cast<uint32_t>(r[12] & 0x3) << 8, 10, 5, v);
    v[15] = r[13] & 0x0F;
}

struct Family {
    const Bytes& descriptor;
    std::array<Bytes, 2> reports;
    Decoder decode;
};

const Family& family(int64_t index) {
    static const Family families[] = {
        {tq::test::kGenericPad,
         {tq::test::genericReport({.x = 0, .y = 30, .z = 255, .hat = 2, .buttons = 0x0A5}),
          tq::test::genericReport({.x = 255, .y = 200, .z = 128, .hat = tq::test::kHatNull, .buttons = 0x350})},
         decodeGeneric},
        {tq::test::kDualShock4,
         {tq::test::dualShock4Report({.lx = 0, .ly = 30, .rx = 255, .hat = 2, .buttons = 0x20A5, .l2 = 200}),
          tq::test::dualShock4Report({.lx = 255, .ly = 200, .rx = 0, .hat = tq::test::kHatNull, .buttons = 0x1350})},
         decodeDualShock4},
        {tq::test::kXbox360,
         {tq::test::xbox360Report({.x = 0, .y = 9000, .rx = 65535, .z = 65535, .buttons = 0x2A5, .hat = 3}),
          tq::test::xbox360Report({.x = 65535, .y = 60000, .rx = 0, .z = 32768, .buttons = 0x150, .hat = 0})}, decodeXbox360},
    };
    return families[index];
}

tq::GamepadDevice padOf(const Family& f) {
    tq::GamepadDevice pad;
    readGamepadCaps(pad, 1, {"/dev/hidraw0", "", f.descriptor});
    pad.deviceNumber = 33;
    return pad;
}

void quietLog() {
    tq::setLogSink([](std::string_view) {});
}

// The parser's part of a report: its data, set into the pad's values.
void BM_GetData(benchmark::State& state) {
    const Family& f = family(state.range(0));
    tq::GamepadDevice pad = padOf(f);
    size_t n = 0;
    for (auto _ : state) {
        uint32_t count = 0;
        pad.preparsedData.getData(tq::HidReportKind::Input, pad.dataList, count, f.reports[n++ & 1]);
        std::fill(pad.currentValues.begin(), pad.currentValues.end(), 0);
        for (uint32_t i = 0; i < count; ++i)
            pad.currentValues[pad.dataList[i].dataIndex] = pad.dataList[i].rawValue;
        benchmark::DoNotOptimize(pad.currentValues.data());
    }
}
BENCHMARK(BM_GetData)->DenseRange(0, 2);

// Baseline: the same values by a decoder that knows the family's report.
void BM_HandDecoder(benchmark::State& state) {
    const Family& f = family(state.range(0));
    tq::GamepadDevice pad = padOf(f);
    for (const Bytes& report : f.reports) {
        std::vector<uint32_t> byHand(pad.maxDataCount);
        f.decode(report, byHand);
        uint32_t count = 0;
        pad.preparsedData.getData(tq::HidReportKind::Input, pad.dataList, count, report);
        std::vector<uint32_t> parsed(pad.maxDataCount);
        for (uint32_t i = 0; i < count; ++i)
            parsed[pad.dataList[i].dataIndex] = pad.dataList[i].rawValue;
        if (parsed != byHand)
            state.SkipWithError("the decoder and the parser disagree");
    }
    size_t n = 0;
    for (auto _ : state) {
        f.decode(f.reports[n++ & 1], pad.currentValues);
        benchmark::DoNotOptimize(pad.currentValues.data());
    }
}
BENCHMARK(BM_HandDecoder)->DenseRange(0, 2);

// The whole report: the parser's data, then buttons, sticks, triggers and hat into the table.
void BM_ReadReport(benchmark::State& state) {
    quietLog();
    const Family& f = family(state.range(0));
    tq::GamepadDevice pad = padOf(f);
    tq::InputManager input;
    size_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(readReport(pad, f.reports[n++ & 1], input, false));
}
BENCHMARK(BM_ReadReport)->DenseRange(0, 2);

// Baseline: the hand-written decoder, then the same changes into the table.
void BM_HandDecoderApplied(benchmark::State& state) {
    quietLog();
    const Family& f = family(state.range(0));
    tq::GamepadDevice pad = padOf(f);
    tq::InputManager input;
    size_t n = 0;
    for (auto _ : state) {
        f.decode(f.reports[n++ & 1], pad.currentValues);
        applyReportValues(pad, input, pad.deviceNumber);
        benchmark::DoNotOptimize(input.axisRecord(33, 2));
    }
}
BENCHMARK(BM_HandDecoderApplied)->DenseRange(0, 2);

TQ_BENCH_COMPARE("BM_GetData/0", "BM_HandDecoder/0");
TQ_BENCH_COMPARE("BM_GetData/1", "BM_HandDecoder/1");
TQ_BENCH_COMPARE("BM_GetData/2", "BM_HandDecoder/2");
TQ_BENCH_COMPARE("BM_ReadReport/0", "BM_HandDecoderApplied/0");
TQ_BENCH_COMPARE("BM_ReadReport/1", "BM_HandDecoderApplied/1");
TQ_BENCH_COMPARE("BM_ReadReport/2", "BM_HandDecoderApplied/2");

} // namespace

TQ_BENCH_MAIN()
