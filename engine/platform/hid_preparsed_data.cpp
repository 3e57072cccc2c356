/*
 * Turns a HID report descriptor into capability tables and decodes reports with them. parse()
 * picks one top-level collection from an outline, then feeds the items in order to a Builder,
 * which tracks the descriptor's state and records where each field of that collection lies.
 * Builder::finish() then sets the report lengths, from which HidPreparsedData::finish() fills the
 * summary. getData() finds a report by its ID byte and lists its values and pressed buttons by
 * data index. A refused descriptor leaves the object empty.
 */
#include "engine/platform/hid_preparsed_data.h"

#include "engine/core/log.h"
#include "engine/platform/hid_items.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <optional>

namespace tq {
namespace {

constexpr uint16_t kGenericDesktop = 0x01;
constexpr uint16_t kJoystick = 0x04;
constexpr uint16_t kGamepad = 0x05;

// Main item flags.
constexpr uint32_t kConstant = 0x01;
// When clear, the field is a selector: it holds the number of a usage instead of one usage's own
// state.
constexpr uint32_t kVariable = 0x02;
constexpr uint32_t kRelative = 0x04;
// The field may send a value outside its logical range to say that it has no reading.
constexpr uint32_t kNullState = 0x40;

constexpr uint32_t kMaxReportBits = kHidMaxReportBytes * 8;

// State that carries over from one Main item to the next and that Push and Pop save and restore
// whole. The maximums stay as items because their sign depends on the minimum, which may still
// change before a field uses them.
struct Globals {
    uint16_t usagePage = 0;
    int32_t logicalMin = 0;
    HidItem logicalMax;
    int32_t physicalMin = 0;
    HidItem physicalMax;
    uint32_t unitExponent = 0;
    uint32_t unit = 0;
    uint32_t reportSize = 0;
    uint8_t reportId = 0;
    uint32_t reportCount = 0;
};

// A usage or a range of usages, both ends included.
struct UsageEntry {
    uint16_t page = 0;
    uint16_t min = 0;
    uint16_t max = 0;
    bool isRange = false;
    // Computed in 32 bits, as the full range 0 to 65535 has 65536 usages.
    uint32_t size() const { return static_cast<uint32_t>(max - min) + 1; }
};

// A maximum is signed only where its minimum is negative.
int32_t maximumOf(const HidItem& maximum, int32_t minimum) {
    // The single byte 0xFF is 255 beside a minimum of 0, but -1 beside a minimum of -127.
    return minimum < 0 ? maximum.signedData() : static_cast<int32_t>(maximum.data);
}

// Sign-extends a field of the given width. For 8 bits, 0xFF ^ 0x80 is 127, and 127 - 128 gives -1;
// 0x7F ^ 0x80 is 255, and 255 - 128 gives 127. Widths of 0 or of 32 and more skip this, since
// their shift would be out of range.
int64_t signedBits(uint32_t raw, uint16_t size) {
    if (size == 0 || size >= 32)
        return static_cast<int32_t>(raw);
    const uint32_t sign = uint32_t{1} << (size - 1);
    return static_cast<int64_t>(raw ^ sign) - static_cast<int64_t>(sign);
}

// Clamps, so that a count too large for 16 bits reads as 65535 and does not wrap to a small one.
uint16_t count16(size_t n) { return static_cast<uint16_t>(std::min<size_t>(n, UINT16_MAX)); }

} // namespace

// Builds the tables in one pass. Call take() for each item in descriptor order and stop at the
// first refusal, then call finish() once. Items of every collection are followed, but fields are
// recorded only inside the counted one.
class HidPreparsedData::Builder {
public:
    Builder(HidPreparsedData& out, size_t countedCollection) : out_(out), counted_(countedCollection) {}

    // Null when the item was taken; else why the descriptor is refused.
    const char* take(const HidItem& item);
    // Null when every collection closed; else why the descriptor is refused.
    const char* finish();

private:
    struct ReportBits {
        uint8_t id = 0;
        uint32_t bits = 0;
    };

    const char* takeMain(const HidItem& item);
    const char* takeGlobal(const HidItem& item);
    const char* takeLocal(const HidItem& item);
    const char* addField(HidReportKind kind, uint32_t flags);
    const char* addSelector(Kind& kind, Report& report, uint32_t offset, uint32_t flags);
    const char* addButtons(Kind& kind, Report& report, uint32_t offset, uint32_t flags);
    const char* addValues(Kind& kind, Report& report, uint32_t offset, uint32_t flags);
    const char* claimIndices(Kind& kind, uint32_t n, uint16_t& first) const;
    Report& reportOf(Kind& kind);

    HidPreparsedData& out_;
    // Position of the recorded collection among the top-level ones, from 0.
    const size_t counted_;
    Globals globals_;
    std::vector<Globals> pushed_;
    std::vector<UsageEntry> usages_;
    // The two ends of a usage range, held until both have come, in either order.
    std::optional<UsageEntry> pendingMin_, pendingMax_;
    int depth_ = 0;
    size_t topLevel_ = 0;  // collections seen at depth 0
    bool inCounted_ = false;
    // Running length of each report by kind and ID, over all collections. It is kept apart from
    // the output, which lists only the reports of the counted collection.
    std::array<std::vector<ReportBits>, kHidReportKinds> bits_;
};

// Long items and reserved types are passed over without a refusal.
const char* HidPreparsedData::Builder::take(const HidItem& item) {
    if (item.isLong)
        return nullptr;
    switch (item.type) {
    case HidItemType::Main: return takeMain(item);
    case HidItemType::Global: return takeGlobal(item);
    case HidItemType::Local: return takeLocal(item);
    default: return nullptr;
    }
}

const char* HidPreparsedData::Builder::takeMain(const HidItem& item) {
    const char* refusal = nullptr;
    switch (item.tag) {
    case hid_tag::kCollection:
        // Only a collection opened at depth 0 can switch recording on or off; nested ones leave it
        // as it is.
        if (depth_++ == 0)
            inCounted_ = topLevel_++ == counted_;
        break;
    case hid_tag::kEndCollection:
        if (depth_ == 0)
            return "End Collection without a Collection";
        if (--depth_ == 0)
            inCounted_ = false;
        break;
    case hid_tag::kInput: refusal = addField(HidReportKind::Input, item.data); break;
    case hid_tag::kOutput: refusal = addField(HidReportKind::Output, item.data); break;
    case hid_tag::kFeature: refusal = addField(HidReportKind::Feature, item.data); break;
    default: break;
    }
    // Local items belong to the one Main item that follows them. Clearing after every Main item,
    // collections included, keeps a collection's own usage from becoming the usage of its first
    // field.
    usages_.clear();
    pendingMin_.reset();
    pendingMax_.reset();
    return refusal;
}

const char* HidPreparsedData::Builder::takeGlobal(const HidItem& item) {
    Globals& g = globals_;
    switch (item.tag) {
    case hid_tag::kUsagePage: g.usagePage = static_cast<uint16_t>(item.data); break;
    case hid_tag::kLogicalMinimum: g.logicalMin = item.signedData(); break;
    case hid_tag::kLogicalMaximum: g.logicalMax = item; break;
    case hid_tag::kPhysicalMinimum: g.physicalMin = item.signedData(); break;
    case hid_tag::kPhysicalMaximum: g.physicalMax = item; break;
    case hid_tag::kUnitExponent: g.unitExponent = item.data; break;
    case hid_tag::kUnit: g.unit = item.data; break;
    case hid_tag::kReportSize: g.reportSize = item.data; break;
    case hid_tag::kReportCount: g.reportCount = item.data; break;
    case hid_tag::kReportId:
        // ID 0 is what getData() expects from devices without IDs, and anything above 255 would
        // not fit the report's one ID byte.
        if (item.data == 0 || item.data > UINT8_MAX)
            return "a report ID outside 1 to 255";
        g.reportId = static_cast<uint8_t>(item.data);
        // One Report ID item anywhere, even in a collection that is not recorded, makes this true
        // for the whole device, and getData() then refuses ID 0.
        out_.usesReportIds_ = true;
        break;
    case hid_tag::kPush: pushed_.push_back(g); break;
    case hid_tag::kPop:
        if (pushed_.empty())
            return "Pop without Push";
        // Restores the report ID and the field size and count along with the rest.
        g = pushed_.back();
        pushed_.pop_back();
        break;
    default: break;
    }
    return nullptr;
}

const char* HidPreparsedData::Builder::takeLocal(const HidItem& item) {
    // A four-byte usage names its page in its high half.
    const UsageEntry usage{item.size == 4 ? static_cast<uint16_t>(item.data >> 16) : globals_.usagePage,
                           static_cast<uint16_t>(item.data), static_cast<uint16_t>(item.data), false};
    switch (item.tag) {
    case hid_tag::kUsage: usages_.push_back(usage); break;
    case hid_tag::kUsageMinimum: pendingMin_ = usage; break;
    case hid_tag::kUsageMaximum: pendingMax_ = usage; break;
    default: return nullptr;
    }
    // A range enters the list once both ends are known and takes its page from the minimum. Usages
    // 1 and 10 become one entry of size 10. An end without its partner is dropped at the next Main
    // item.
    if (!pendingMin_ || !pendingMax_)
        return nullptr;
    if (pendingMin_->min > pendingMax_->min)
        return "a usage range whose minimum is above its maximum";
    usages_.push_back({pendingMin_->page, pendingMin_->min, pendingMax_->min, true});
    pendingMin_.reset();
    pendingMax_.reset();
    return nullptr;
}

// Reports take the length of all their items, whichever collection holds them.
const char* HidPreparsedData::Builder::finish() {
    if (depth_ != 0)
        return "a collection is not closed";
    // Runs last because a later collection may still add fields to a recorded report, which would
    // make a length copied earlier too short.
    for (size_t k = 0; k < kHidReportKinds; ++k)
        for (Report& report : out_.kinds_[k].reports)
            for (const ReportBits& bits : bits_[k])
                if (bits.id == report.id)
                    report.bits = bits.bits;
    return nullptr;
}

// Finds the bytes, shift and mask for a field. Offset 13 with 10 bits starts in byte 1 at shift 5,
// spans (5 + 10 + 7) / 8 = 2 bytes and has mask 0x3FF. Fields wider than 32 bits keep their low
// 32, which at shift 7 span 5 bytes. Width 32 gets its mask directly, as shifting a 32-bit one by
// 32 is undefined.
HidPreparsedData::Bits HidPreparsedData::locate(uint32_t bitOffset, uint32_t bitSize) {
    const uint32_t width = std::min<uint32_t>(bitSize, 32);
    const uint8_t shift = static_cast<uint8_t>(bitOffset & 7);
    return {bitOffset >> 3, static_cast<uint8_t>((shift + width + 7) / 8), shift,
            width == 32 ? ~0u : (1u << width) - 1};
}

// Finds the current ID's report or adds it with length 0, which finish() replaces. Adding another
// report may move the vector, so the reference must not be kept beyond the current item.
HidPreparsedData::Report& HidPreparsedData::Builder::reportOf(Kind& kind) {
    const uint8_t id = globals_.reportId;
    const auto found = std::find_if(kind.reports.begin(), kind.reports.end(), [id](const Report& r) { return r.id == id; });
    if (found != kind.reports.end())
        return *found;
    kind.reports.push_back({id, 0, {}});
    return kind.reports.back();
}

// Every item takes its bits in its report, counted or not, so the counted items' offsets hold.
const char* HidPreparsedData::Builder::addField(HidReportKind kindOf, uint32_t flags) {
    std::vector<ReportBits>& reports = bits_[static_cast<size_t>(kindOf)];
    const uint8_t id = globals_.reportId;
    auto found = std::find_if(reports.begin(), reports.end(), [id](const ReportBits& r) { return r.id == id; });
    if (found == reports.end())
        found = reports.insert(reports.end(), {id, 0});
    // The product is taken in 64 bits because size and count are both 32-bit numbers from the
    // descriptor. Once it passes the limit, the later offsets and 16-bit sizes cannot overflow.
    const uint64_t bits = uint64_t{globals_.reportSize} * globals_.reportCount;
    if (found->bits + bits > kMaxReportBits)
        return "a report longer than 4096 bytes";
    const uint32_t offset = found->bits;
    found->bits += static_cast<uint32_t>(bits);
    if (!inCounted_)
        return nullptr;
    Kind& kind = out_.kinds_[static_cast<size_t>(kindOf)];
    // The report is entered before constant fields are left out, so one made only of padding is
    // still known to getData() and has its length.
    Report& report = reportOf(kind);
    if ((flags & kConstant) || bits == 0)
        return nullptr;
    if (!(flags & kVariable))
        return addSelector(kind, report, offset, flags);
    // A variable field of one bit is a button; any other width is a value.
    if (globals_.reportSize == 1)
        return addButtons(kind, report, offset, flags);
    return addValues(kind, report, offset, flags);
}

// Hands out n consecutive data indices of this kind. The limit is checked before the cast, so the
// first index fits 16 bits, and a refusal leaves the count unchanged.
const char* HidPreparsedData::Builder::claimIndices(Kind& kind, uint32_t n, uint16_t& first) const {
    if (kind.dataIndices + n > kHidMaxDataIndices)
        return "more than 4096 data indices";
    first = static_cast<uint16_t>(kind.dataIndices);
    kind.dataIndices += n;
    return nullptr;
}

// A selector field holds the number of one of its usages, counted from the logical minimum.
const char* HidPreparsedData::Builder::addSelector(Kind& kind, Report& report, uint32_t offset, uint32_t flags) {
    uint32_t total = 0;
    for (const UsageEntry& entry : usages_)
        total += entry.size();
    if (total == 0)
        return nullptr;
    uint16_t first = 0;
    if (const char* refusal = claimIndices(kind, total, first))
        return refusal;
    uint16_t index = first;
    for (const UsageEntry& entry : usages_) {
        kind.buttons.push_back({entry.page, globals_.reportId, entry.isRange, entry.min, entry.max, index,
                                static_cast<uint16_t>(index + entry.size() - 1), static_cast<uint16_t>(flags),
                                !(flags & kRelative)});
        index = static_cast<uint16_t>(index + entry.size());
    }
    // All usages of the item share one run of indices, so a single entry describes every slot of
    // the field.
    report.selectors.push_back({{}, first, offset, static_cast<uint16_t>(globals_.reportSize),
                                static_cast<uint16_t>(globals_.reportCount), globals_.logicalMin,
                                static_cast<uint16_t>(total)});
    return nullptr;
}

// One-bit fields take the usages in order; fields past the last usage name nothing.
const char* HidPreparsedData::Builder::addButtons(Kind& kind, Report& report, uint32_t offset, uint32_t flags) {
    uint32_t field = 0;
    for (const UsageEntry& entry : usages_) {
        if (field >= globals_.reportCount)
            break;
        // A range longer than the fields left is cut: usages 1 to 16 over 10 fields become usages
        // 1 to 10.
        const uint32_t n = std::min(entry.size(), globals_.reportCount - field);
        uint16_t first = 0;
        if (const char* refusal = claimIndices(kind, n, first))
            return refusal;
        kind.buttons.push_back({entry.page, globals_.reportId, entry.isRange, entry.min,
                                static_cast<uint16_t>(entry.min + n - 1), first, static_cast<uint16_t>(first + n - 1),
                                static_cast<uint16_t>(flags), !(flags & kRelative)});
        // One read yields at most 32 bits, so 40 buttons become a read of 32 and one of 8, the
        // second starting 32 indices later.
        for (uint32_t chunk = 0; chunk < n; chunk += 32) {
            const uint32_t width = std::min<uint32_t>(32, n - chunk);
            report.buttons.push_back({locate(offset + field + chunk, width), static_cast<uint16_t>(first + chunk)});
        }
        field += n;
    }
    return nullptr;
}

// One capability per usage; the last usage takes the fields that remain.
const char* HidPreparsedData::Builder::addValues(Kind& kind, Report& report, uint32_t offset, uint32_t flags) {
    std::vector<UsageEntry> usages;
    for (const UsageEntry& entry : usages_)
        for (uint32_t u = entry.min; u <= entry.max && usages.size() < globals_.reportCount; ++u)
            usages.push_back({entry.page, static_cast<uint16_t>(u), static_cast<uint16_t>(u), false});
    // Fields without any usage still get one capability, under the current page with usage 0.
    if (usages.empty())
        usages.push_back({globals_.usagePage, 0, 0, false});
    uint16_t first = 0;
    if (const char* refusal = claimIndices(kind, static_cast<uint32_t>(usages.size()), first))
        return refusal;
    const Globals& g = globals_;
    const uint16_t size = static_cast<uint16_t>(g.reportSize);
    for (size_t i = 0; i < usages.size(); ++i) {
        const bool last = i + 1 == usages.size();
        // With two usages and a count of 4, the first takes one field and the second the other
        // three.
        const uint32_t fields = last ? g.reportCount - static_cast<uint32_t>(i) : 1;
        const uint16_t index = static_cast<uint16_t>(first + i);
        kind.values.push_back({usages[i].page, g.reportId, usages[i].min, index, static_cast<uint16_t>(flags),
                               !(flags & kRelative), (flags & kNullState) != 0, size, count16(fields), g.logicalMin,
                               maximumOf(g.logicalMax, g.logicalMin), g.physicalMin,
                               maximumOf(g.physicalMax, g.physicalMin), g.unit, g.unitExponent});
        // Only the first field of each usage is located, so getData() gives one value per index
        // even where the capability covers several fields.
        report.values.push_back({locate(offset + static_cast<uint32_t>(i) * size, size), index});
    }
    return nullptr;
}

bool HidPreparsedData::parse(std::span<const uint8_t> descriptor) {
    *this = {};
    if (descriptor.size() > kHidMaxDescriptorBytes) {
        logLine("HID report descriptor refused: %zu bytes, more than %zu", descriptor.size(), kHidMaxDescriptorBytes);
        return false;
    }
    // The first joystick or gamepad collection counts, else the first collection.
    const HidDescriptorOutline outline = outlineDescriptor(descriptor);
    const auto pad = std::find_if(outline.collections.begin(), outline.collections.end(), [](const auto& c) {
        return c.usagePage == kGenericDesktop && (c.usage == kJoystick || c.usage == kGamepad);
    });
    // Without a joystick or gamepad this is 0. If there are no collections at all, the summary
    // keeps its empty usage and the builder records no fields.
    const size_t counted = pad == outline.collections.end() ? 0 : static_cast<size_t>(pad - outline.collections.begin());
    if (counted < outline.collections.size()) {
        caps_.usagePage = outline.collections[counted].usagePage;
        caps_.usage = outline.collections[counted].usage;
    }
    Builder builder(*this, counted);
    HidItemReader reader(descriptor);
    HidItem item;
    const char* refusal = nullptr;
    size_t at = 0;
    // The offset is taken before next() moves on, so the log names the byte where the refused item
    // begins.
    while (!refusal && (at = reader.offset(), reader.next(item)))
        refusal = builder.take(item);
    // next() returns false both at the end and on a cut-off item; only this test tells them apart.
    if (!refusal && reader.truncated())
        refusal = "an item runs past the end";
    if (!refusal)
        refusal = builder.finish();
    if (refusal) {
        logLine("HID report descriptor refused: %s (byte %zu of %zu)", refusal, at, descriptor.size());
        *this = {};
        return false;
    }
    finish();
    return true;
}

// Needs the bit lengths that Builder::finish() has set.
void HidPreparsedData::finish() {
    std::array<uint16_t, kHidReportKinds> lengths{};
    for (size_t k = 0; k < kHidReportKinds; ++k) {
        uint32_t longest = 0;
        for (const Report& report : kinds_[k].reports)
            longest = std::max(longest, (report.bits + 7) / 8);
        // The added byte is the leading report ID, present as 0 on devices without IDs. A longest
        // report of 50 bits takes 7 bytes and gives a length of 8; a kind with no reports gives 0.
        lengths[k] = kinds_[k].reports.empty() ? 0 : count16(longest + 1);
    }
    HidCaps& c = caps_;
    const auto& [input, output, feature] = kinds_;
    c.inputReportByteLength = lengths[0];
    c.outputReportByteLength = lengths[1];
    c.featureReportByteLength = lengths[2];
    c.numberInputButtonCaps = count16(input.buttons.size());
    c.numberInputValueCaps = count16(input.values.size());
    c.numberInputDataIndices = count16(input.dataIndices);
    c.numberOutputButtonCaps = count16(output.buttons.size());
    c.numberOutputValueCaps = count16(output.values.size());
    c.numberOutputDataIndices = count16(output.dataIndices);
    c.numberFeatureButtonCaps = count16(feature.buttons.size());
    c.numberFeatureValueCaps = count16(feature.values.size());
    c.numberFeatureDataIndices = count16(feature.dataIndices);
}

// Two selector fields may name one usage; it is listed once.
uint32_t HidPreparsedData::readSelectors(std::span<const Field> selectors, const uint8_t* data, size_t size,
                                         std::span<HidData> list, uint32_t n) {
    std::bitset<kHidMaxDataIndices> named;
    for (const Field& field : selectors) {
        for (uint32_t k = 0; k < field.count; ++k) {
            const uint32_t raw = read(data, size, locate(field.bitOffset + k * field.bitSize, field.bitSize));
            // Slots are signed only when the logical minimum is negative, the same rule as for
            // maximums.
            const int64_t value = field.logicalMin < 0 ? signedBits(raw, field.bitSize) : int64_t{raw};
            const int64_t usage = value - field.logicalMin;
            const size_t index = field.dataIndex + static_cast<size_t>(usage);
            // A number outside the usages means that the slot names nothing: with a minimum of 1,
            // an idle slot holding 0 gives -1. The sign test must come first, because the index
            // made from a negative number is meaningless and would be out of the bitset's range.
            if (usage < 0 || usage >= field.usages || named.test(index))
                continue;
            named.set(index);
            list[n++] = {static_cast<uint16_t>(index), 1};
        }
    }
    return n;
}

HidDataStatus HidPreparsedData::getData(HidReportKind kindOf, std::span<HidData> list, uint32_t& count,
                                        std::span<const uint8_t> report) const {
    const Kind& kind = of(kindOf);
    if (report.empty())
        return HidDataStatus::Truncated;
    const uint8_t id = report[0];
    const auto found = std::find_if(kind.reports.begin(), kind.reports.end(), [id](const Report& r) { return r.id == id; });
    // The ID byte must be 0 exactly when the device uses no IDs.
    if (found == kind.reports.end() || (id != 0) != usesReportIds_)
        return HidDataStatus::UnknownReportId;
    const size_t lengths[] = {caps_.inputReportByteLength, caps_.outputReportByteLength, caps_.featureReportByteLength};
    // The report must hold all of its own fields, yet it may be padded up to the longest report of
    // its kind.
    if (report.size() < 1 + (found->bits + 7) / 8)
        return HidDataStatus::Truncated;
    if (report.size() > lengths[static_cast<size_t>(kindOf)])
        return HidDataStatus::Oversized;
    // Asks for room for every index of the kind, however few are on now. Each index is listed at
    // most once, so the writes below need no further check. The failing returns leave count
    // untouched.
    if (list.size() < kind.dataIndices)
        return HidDataStatus::BufferTooSmall;
    const uint8_t* data = report.data() + 1;
    const size_t size = report.size() - 1;
    uint32_t n = 0;
    // Values are listed as their raw bits, without sign extension.
    for (const Field& field : found->values)
        list[n++] = {field.dataIndex, read(data, size, field.at)};
    // Each round lists the lowest set bit and clears it: bits 101 with a first index of 4 list
    // indices 4 and 6. Buttons that are off are not listed.
    for (const Field& field : found->buttons)
        for (uint32_t on = read(data, size, field.at); on; on &= on - 1)
            list[n++] = {static_cast<uint16_t>(field.dataIndex + std::countr_zero(on)), 1};
    if (!found->selectors.empty())
        n = readSelectors(found->selectors, data, size, list, n);
    count = n;
    return HidDataStatus::Success;
}

} // namespace tq
