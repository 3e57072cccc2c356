#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

// A HID device's report descriptor turned into what readers of its reports ask: the device's
// capabilities, its buttons and values with their ranges, and the data in a report.
//
// Only the first top-level collection of Generic Desktop usage 4 (joystick) or 5 (gamepad)
// counts; without one, the first top-level collection does. Every usage of its input, output and
// feature items gets a data index of its kind, counting from 0 in descriptor order. Buttons are
// the items of one-bit fields and every selector (array) item; values are the other data fields,
// one capability per usage (the last usage of an item covers its remaining fields). Constant
// fields are padding.
namespace tq {

enum class HidReportKind : uint8_t { Input, Output, Feature };
inline constexpr size_t kHidReportKinds = 3;

// The longest report and the largest descriptor a device may have; larger ones are refused.
inline constexpr size_t kHidMaxReportBytes = 4096;
inline constexpr size_t kHidMaxDescriptorBytes = 4096;
// Data indices of one kind that a descriptor may use.
inline constexpr size_t kHidMaxDataIndices = 4096;

struct HidCaps {
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    // The longest report of each kind plus its report ID byte (which is 0 on devices without
    // IDs); 0 when the device has no report of the kind.
    uint16_t inputReportByteLength = 0;
    uint16_t outputReportByteLength = 0;
    uint16_t featureReportByteLength = 0;
    uint16_t numberInputButtonCaps = 0;
    uint16_t numberInputValueCaps = 0;
    uint16_t numberInputDataIndices = 0;
    uint16_t numberOutputButtonCaps = 0;
    uint16_t numberOutputValueCaps = 0;
    uint16_t numberOutputDataIndices = 0;
    uint16_t numberFeatureButtonCaps = 0;
    uint16_t numberFeatureValueCaps = 0;
    uint16_t numberFeatureDataIndices = 0;
};

// Range fields hold the same number twice when the capability has one usage.
struct HidButtonCaps {
    uint16_t usagePage = 0;
    uint8_t reportId = 0;
    bool isRange = false;
    uint16_t usageMin = 0;
    uint16_t usageMax = 0;
    uint16_t dataIndexMin = 0;
    uint16_t dataIndexMax = 0;
    uint16_t bitField = 0;  // the main item's flags
    bool isAbsolute = true;
};

struct HidValueCaps {
    uint16_t usagePage = 0;
    uint8_t reportId = 0;
    uint16_t usage = 0;
    uint16_t dataIndex = 0;
    uint16_t bitField = 0;
    bool isAbsolute = true;
    bool hasNull = false;
    uint16_t bitSize = 0;
    uint16_t reportCount = 0;
    // Signed as the descriptor's minimums; a maximum reads unsigned when its minimum is not
    // negative (so 0 to 0xFFFF in two bytes is 0 to 65535, not 0 to -1).
    int32_t logicalMin = 0;
    int32_t logicalMax = 0;
    int32_t physicalMin = 0;
    int32_t physicalMax = 0;
    uint32_t units = 0;
    uint32_t unitsExp = 0;
};

// One item of a report's data: a button that is on (rawValue 1) or a value, as its raw bits.
struct HidData {
    uint16_t dataIndex = 0;
    uint32_t rawValue = 0;
};

enum class HidDataStatus : uint8_t {
    Success,
    Truncated,        // shorter than its report
    UnknownReportId,  // no report of this kind has that ID
    Oversized,        // longer than the longest report of the kind
    BufferTooSmall,   // more data than the list holds
};

class HidPreparsedData {
public:
    // Reads a report descriptor. A malformed one (items running past the end, collections that
    // do not close or close unopened, Pop without Push, report ID 0, an upside-down usage range,
    // a report or data-index count beyond the limits) is refused with a log line, leaving this
    // empty.
    bool parse(std::span<const uint8_t> descriptor);

    const HidCaps& caps() const { return caps_; }
    std::span<const HidButtonCaps> buttonCaps(HidReportKind kind) const { return of(kind).buttons; }
    std::span<const HidValueCaps> valueCaps(HidReportKind kind) const { return of(kind).values; }
    // How many data items a report of the kind can hold: its number of data indices.
    uint32_t maxDataListLength(HidReportKind kind) const { return of(kind).dataIndices; }

    // Fills the list with every value of the report (ID byte first), then the buttons that are
    // on, and sets count to the number written; the list needs room for maxDataListLength items.
    // Nothing is written unless the result is Success.
    HidDataStatus getData(HidReportKind kind, std::span<HidData> list, uint32_t& count,
                          std::span<const uint8_t> report) const;

private:
    // Where bits lie in a report's data: at most 32 of them, read from the bytes that hold them,
    // shifted and masked; worked out once when the descriptor is read.
    struct Bits {
        uint32_t byte = 0;
        uint8_t bytes = 0;
        uint8_t shift = 0;
        uint32_t mask = 0;
    };
    // Where a report's data lies: one value, a run of up to 32 one-bit buttons, or selector fields
    // that each name one of their usages (by number from logicalMin).
    struct Field {
        Bits at;                 // the value or the run; unused for selectors
        uint16_t dataIndex = 0;  // of the value, of the first button, or of the selector's first usage
        uint32_t bitOffset = 0;  // selectors: from the first byte after the report ID byte
        uint16_t bitSize = 0;
        uint16_t count = 1;
        int32_t logicalMin = 0;
        uint16_t usages = 0;     // how many usages it names
    };
    // A report's fields by kind, so that reading each kind is one loop without branches on it.
    struct Report {
        uint8_t id = 0;
        uint32_t bits = 0;
        std::vector<Field> values;
        std::vector<Field> buttons;
        std::vector<Field> selectors;
    };
    struct Kind {
        std::vector<HidButtonCaps> buttons;
        std::vector<HidValueCaps> values;
        std::vector<Report> reports;
        uint32_t dataIndices = 0;
    };
    class Builder;

    const Kind& of(HidReportKind kind) const { return kinds_[static_cast<size_t>(kind)]; }
    static Bits locate(uint32_t bitOffset, uint32_t bitSize);
    // The data holds size bytes, at least up to the end of the bits. Where eight bytes are left,
    // one load takes them all.
    static uint32_t read(const uint8_t* data, size_t size, const Bits& bits) {
        uint64_t word = 0;
        if (std::endian::native == std::endian::little && bits.byte + sizeof word <= size) {
            std::memcpy(&word, data + bits.byte, sizeof word);
        } else {
            for (uint8_t i = 0; i < bits.bytes; ++i)
                word |= static_cast<uint64_t>(data[bits.byte + i]) << (8 * i);
        }
        return static_cast<uint32_t>(word >> bits.shift) & bits.mask;
    }
    static uint32_t readSelectors(std::span<const Field> selectors, const uint8_t* data, size_t size,
                                  std::span<HidData> list, uint32_t n);
    void finish();

    HidCaps caps_;
    std::array<Kind, kHidReportKinds> kinds_;
    bool usesReportIds_ = false;
};

} // namespace tq
