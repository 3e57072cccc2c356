#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The items of a HID report descriptor: a prefix byte (data size in bits 0-1, where 3 means four
// bytes; type in bits 2-3; tag in bits 4-7) followed by its data, or a long item (prefix 0xFE, a
// data size byte, a tag byte, then the data), which no HID class usage defines and readers skip.
namespace tq {

enum class HidItemType : uint8_t { Main = 0, Global = 1, Local = 2, Reserved = 3 };

// Tags by type.
namespace hid_tag {
// Main items.
inline constexpr uint8_t kInput = 0x8;
inline constexpr uint8_t kOutput = 0x9;
inline constexpr uint8_t kCollection = 0xA;
inline constexpr uint8_t kFeature = 0xB;
inline constexpr uint8_t kEndCollection = 0xC;
// Global items.
inline constexpr uint8_t kUsagePage = 0x0;
inline constexpr uint8_t kLogicalMinimum = 0x1;
inline constexpr uint8_t kLogicalMaximum = 0x2;
inline constexpr uint8_t kPhysicalMinimum = 0x3;
inline constexpr uint8_t kPhysicalMaximum = 0x4;
inline constexpr uint8_t kUnitExponent = 0x5;
inline constexpr uint8_t kUnit = 0x6;
inline constexpr uint8_t kReportSize = 0x7;
inline constexpr uint8_t kReportId = 0x8;
inline constexpr uint8_t kReportCount = 0x9;
inline constexpr uint8_t kPush = 0xA;
inline constexpr uint8_t kPop = 0xB;
// Local items.
inline constexpr uint8_t kUsage = 0x0;
inline constexpr uint8_t kUsageMinimum = 0x1;
inline constexpr uint8_t kUsageMaximum = 0x2;
} // namespace hid_tag

struct HidItem {
    HidItemType type = HidItemType::Main;
    uint8_t tag = 0;
    uint8_t size = 0;  // data bytes: 0, 1, 2 or 4
    uint32_t data = 0;  // little-endian, zero-extended
    bool isLong = false;

    // The data read as a two's-complement number of its own size.
    int32_t signedData() const;
};

// Walks the items of a descriptor in order.
class HidItemReader {
public:
    explicit HidItemReader(std::span<const uint8_t> descriptor) : bytes_(descriptor) {}

    // The next item. False at the end, and also when an item's data runs past the end of the
    // descriptor: then truncated() is true.
    bool next(HidItem& item);
    bool truncated() const { return truncated_; }
    // Where the item that next() will read begins.
    size_t offset() const { return offset_; }

private:
    std::span<const uint8_t> bytes_;
    size_t offset_ = 0;
    bool truncated_ = false;
};

// A collection that no other collection encloses, named by its usage.
struct HidTopLevelCollection {
    uint16_t usagePage = 0;
    uint16_t usage = 0;
};

// What a device offers at a glance, read without judging the rest of the descriptor: its
// top-level collections in order, and whether its reports begin with a report ID byte.
struct HidDescriptorOutline {
    std::vector<HidTopLevelCollection> collections;
    bool usesReportIds = false;
};
HidDescriptorOutline outlineDescriptor(std::span<const uint8_t> descriptor);

} // namespace tq
