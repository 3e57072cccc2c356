/*
 * Splits a HID report descriptor into items and outlines its top-level collections. The reader
 * moves its offset only past an item that fits whole, so after a failed read offset() still points
 * at the item that failed.
 */
#include "engine/platform/hid_items.h"

namespace tq {
namespace {

constexpr uint8_t kLongItemPrefix = 0xFE;
// The prefix, the size byte and the tag byte.
constexpr size_t kLongItemHeader = 3;

} // namespace

// One byte 0xFF gives -1, while two bytes holding 0x00FF give 255.
int32_t HidItem::signedData() const {
    switch (size) {
    case 1: return static_cast<int8_t>(data);
    case 2: return static_cast<int16_t>(data);
    case 4: return static_cast<int32_t>(data);
    default: return 0;
    }
}

bool HidItemReader::next(HidItem& item) {
    if (offset_ >= bytes_.size())
        return false;
    const uint8_t prefix = bytes_[offset_];
    if (prefix == kLongItemPrefix) {
        // A prefix in the last byte has no size byte to read; length 0 then still fails the check
        // below, as the header itself does not fit.
        const size_t length = offset_ + 1 < bytes_.size() ? bytes_[offset_ + 1] : 0;
        if (offset_ + kLongItemHeader + length > bytes_.size()) {
            truncated_ = true;
            return false;
        }
        item = {HidItemType::Reserved, offset_ + 2 < bytes_.size() ? bytes_[offset_ + 2] : uint8_t{0}, 0, 0, true};
        offset_ += kLongItemHeader + length;
        return true;
    }
    const uint8_t size = (prefix & 0x3) == 3 ? 4 : prefix & 0x3;
    if (offset_ + 1 + size > bytes_.size()) {
        truncated_ = true;
        return false;
    }
    uint32_t data = 0;
    for (uint8_t i = 0; i < size; ++i)
        data |= static_cast<uint32_t>(bytes_[offset_ + 1 + i]) << (8 * i);
    // The bytes 26 FF 00 give size 2, type 1 (Global), tag 2 (Logical Maximum) and data 255.
    item = {static_cast<HidItemType>((prefix >> 2) & 0x3), static_cast<uint8_t>(prefix >> 4), size, data, false};
    offset_ += 1 + size;
    return true;
}

HidDescriptorOutline outlineDescriptor(std::span<const uint8_t> descriptor) {
    HidDescriptorOutline outline;
    HidItemReader reader(descriptor);
    HidItem item;
    uint16_t usagePage = 0;
    uint32_t usage = 0;
    bool usageHasPage = false;
    int depth = 0;
    while (reader.next(item)) {
        if (item.type == HidItemType::Global && item.tag == hid_tag::kUsagePage)
            usagePage = static_cast<uint16_t>(item.data);
        else if (item.type == HidItemType::Global && item.tag == hid_tag::kReportId)
            outline.usesReportIds = true;
        else if (item.type == HidItemType::Local && item.tag == hid_tag::kUsage && !item.isLong) {
            usage = item.data;
            // A four-byte usage carries its own page in the high half, which wins over the current
            // usage page.
            usageHasPage = item.size == 4;
        } else if (item.type == HidItemType::Main) {
            if (item.tag == hid_tag::kCollection && depth++ == 0)
                outline.collections.push_back({usageHasPage ? static_cast<uint16_t>(usage >> 16) : usagePage,
                                               static_cast<uint16_t>(usage)});
            else if (item.tag == hid_tag::kEndCollection && depth > 0)
                --depth;
            // Local items last only until the next Main item, so a usage must not reach a later
            // collection.
            usage = 0;
            usageHasPage = false;
        }
    }
    return outline;
}

} // namespace tq
