// Reads arbitrary bytes as a HID report descriptor followed by reports, and checks what the parser
// promises: every data index it hands out, in its capabilities and in a report's data, lies below
// the list length it asks for. Input: a 16-bit little-endian descriptor length, the descriptor,
// then reports, each a length byte and its bytes.
#include "engine/core/log.h"
#include "engine/platform/hid_preparsed_data.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace {

using tq::HidPreparsedData;
using tq::HidReportKind;

constexpr HidReportKind kKinds[] = {HidReportKind::Input, HidReportKind::Output, HidReportKind::Feature};

void require(bool holds) {
    if (!holds)
        __builtin_trap();
}

void checkCaps(const HidPreparsedData& data, HidReportKind kind) {
    const uint32_t length = data.maxDataListLength(kind);
    for (const tq::HidButtonCaps& caps : data.buttonCaps(kind))
        require(caps.dataIndexMin <= caps.dataIndexMax && caps.dataIndexMax < length);
    for (const tq::HidValueCaps& caps : data.valueCaps(kind))
        require(caps.dataIndex < length);
}

void checkReport(const HidPreparsedData& data, HidReportKind kind, std::span<const uint8_t> report) {
    std::vector<tq::HidData> list(data.maxDataListLength(kind));
    uint32_t count = 0;
    if (data.getData(kind, list, count, report) != tq::HidDataStatus::Success)
        return;
    require(count <= list.size());
    for (uint32_t i = 0; i < count; ++i)
        require(list[i].dataIndex < list.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (!bytes || size < 2)
        return 0;
    tq::setLogSink([](std::string_view) {});
    const std::span<const uint8_t> input(bytes, size);
    const size_t length = std::min<size_t>(input[0] | (input[1] << 8), size - 2);
    HidPreparsedData data;
    if (data.parse(input.subspan(2, length))) {
        for (HidReportKind kind : kKinds)
            checkCaps(data, kind);
        for (size_t at = 2 + length; at < size;) {
            const size_t n = std::min<size_t>(input[at], size - at - 1);
            for (HidReportKind kind : kKinds)
                checkReport(data, kind, input.subspan(at + 1, n));
            at += 1 + n;
        }
    }
    tq::setLogSink({});
    return 0;
}
