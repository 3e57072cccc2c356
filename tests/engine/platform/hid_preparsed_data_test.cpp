/*
 * Exercises a HID report descriptor parser against whole pad descriptors and small hand-built
 * ones. A descriptor goes through parse, which fills the capability tables and numbers the
 * controls with data indices; getData then uses that numbering to turn a raw input report into
 * pairs of data index and raw value. The helpers follow the same path: pad wraps loose items in a
 * collection, parsed runs the parser, and valueCap and dataOf look into the result. The later
 * tests cover refusals, where parse must fail with a logged message and getData must return the
 * matching status.
 */
#include "engine/platform/hid_preparsed_data.h"

#include "tests/engine/platform/hid_pad_fixtures.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using tq::HidDataStatus;
using tq::HidPreparsedData;
using tq::HidReportKind;
using Bytes = std::vector<uint8_t>;

// Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions returning
// void. A failed parse is therefore recorded, but the caller still goes on with the returned
// object.
HidPreparsedData parsed(const Bytes& descriptor) {
    HidPreparsedData data;
    EXPECT_TRUE(data.parse(descriptor));
    return data;
}

// Matches on the usage alone, not the usage page, and gives the first hit, so a test should ask
// for a usage that is unique among the value caps of that kind. The pointer is used after the
// local caps is gone, so this relies on valueCaps handing out a view of storage held by data, and
// data must outlive the pointer.
const tq::HidValueCaps* valueCap(const HidPreparsedData& data, HidReportKind kind, uint16_t usage) {
    const auto caps = data.valueCaps(kind);
    const auto found = std::find_if(caps.begin(), caps.end(), [usage](const auto& c) { return c.usage == usage; });
    return found == caps.end() ? nullptr : &*found;
}

// Data index -> raw value of a report's data; the status must be Success.
std::map<uint16_t, uint32_t> dataOf(const HidPreparsedData& data, const Bytes& report) {
    // Sized to the longest list the parser says it can produce, so a valid report should not end
    // in BufferTooSmall.
    std::vector<tq::HidData> list(data.maxDataListLength(HidReportKind::Input));
    uint32_t count = 0;
    EXPECT_EQ(data.getData(HidReportKind::Input, list, count, report), HidDataStatus::Success);
    std::map<uint16_t, uint32_t> out;
    for (uint32_t i = 0; i < count; ++i) {
        // emplace reports false when the key is already there, which is how a control listed twice
        // shows up; the map alone would hide it.
        EXPECT_TRUE(out.emplace(list[i].dataIndex, list[i].rawValue).second) << "index listed twice";
        EXPECT_LT(list[i].dataIndex, data.maxDataListLength(HidReportKind::Input));
    }
    return out;
}

// A gamepad collection around the given items.
Bytes pad(const Bytes& items) {
    // Opens a Generic Desktop, Game Pad application collection. The usage page is a global item,
    // so the given items can name X as 0x09, 0x30 without setting a page first. Only one End
    // Collection is added, so collections opened inside items must be closed there, unless the
    // test wants them unbalanced.
    Bytes out = {0x05, 0x01, 0x09, 0x05, 0xA1, 0x01};
    out.insert(out.end(), items.begin(), items.end());
    out.push_back(0xC0);
    return out;
}

// Byte lengths count the leading ID byte even for pads without report IDs: the generic pad has 4
// axis bytes, 2 for hat and buttons and 1 vendor byte, so 7 + 1 = 8. Data indices go to usages,
// not to fields: 4 axes, the hat, 12 buttons and a single vendor usage over 8 bits give 18.
// Constant padding adds to the length but gets neither a cap nor an index.
TEST(HidPreparsedDataTest, CapsOfEachPadFamily) {
    const struct {
        const char* name;
        const Bytes& descriptor;
        uint16_t usage, input, output, feature, buttonCaps, valueCaps, dataIndices, outputValueCaps;
    } cases[] = {
        {"generic", tq::test::kGenericPad, 4, 8, 5, 0, 2, 5, 18, 1},
        {"generic, 13 buttons", tq::test::kGenericPad13, 5, 10, 0, 0, 1, 7, 20, 0},
        {"generic, signed", tq::test::kSignedGenericPad, 4, 7, 0, 0, 1, 5, 17, 0},
        {"DualShock 4", tq::test::kDualShock4, 5, 64, 32, 37, 1, 9, 23, 1},
        {"Xbox 360", tq::test::kXbox360, 5, 14, 0, 0, 1, 6, 16, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HidPreparsedData data = parsed(c.descriptor);
        const tq::HidCaps& caps = data.caps();
        EXPECT_EQ(caps.usagePage, 1);
        EXPECT_EQ(caps.usage, c.usage);
        EXPECT_EQ(caps.inputReportByteLength, c.input);
        EXPECT_EQ(caps.outputReportByteLength, c.output);
        EXPECT_EQ(caps.featureReportByteLength, c.feature);
        EXPECT_EQ(caps.numberInputButtonCaps, c.buttonCaps);
        EXPECT_EQ(caps.numberInputValueCaps, c.valueCaps);
        EXPECT_EQ(caps.numberInputDataIndices, c.dataIndices);
        EXPECT_EQ(caps.numberOutputValueCaps, c.outputValueCaps);
        // The list bound equals the number of input data indices, since a control is listed at
        // most once per report.
        EXPECT_EQ(data.maxDataListLength(HidReportKind::Input), c.dataIndices);
        EXPECT_EQ(data.buttonCaps(HidReportKind::Input).size(), c.buttonCaps);
        EXPECT_EQ(data.valueCaps(HidReportKind::Input).size(), c.valueCaps);
    }
}

// Values and buttons share one run of data indices in descriptor order. On the DualShock 4 the
// axes take 0 to 3, the hat 4, the 14 buttons 5 to 18 and the counter 19, which puts Rx at 20. The
// 54 vendor bytes have one usage between them, so they form one cap with a report count of 54 and
// a single index, 22.
TEST(HidPreparsedDataTest, ValueCapsKeepTheirDataIndexSizeAndRanges) {
    const struct {
        const char* name;
        const Bytes& descriptor;
        uint16_t usage, dataIndex, bitSize, reportCount;
        uint8_t reportId;
        int32_t logicalMin, logicalMax, physicalMax;
        bool hasNull;
    } cases[] = {
        {"DualShock 4 X", tq::test::kDualShock4, 0x30, 0, 8, 1, 1, 0, 255, 0, false},
        {"DualShock 4 Rz", tq::test::kDualShock4, 0x35, 3, 8, 1, 1, 0, 255, 0, false},
        {"DualShock 4 hat", tq::test::kDualShock4, 0x39, 4, 4, 1, 1, 0, 7, 315, true},
        // The hat's Physical Maximum is a global: it still holds for Rx and Ry.
        {"DualShock 4 Rx", tq::test::kDualShock4, 0x33, 20, 8, 1, 1, 0, 255, 315, false},
        {"DualShock 4 Ry", tq::test::kDualShock4, 0x34, 21, 8, 1, 1, 0, 255, 315, false},
        {"DualShock 4 vendor bytes", tq::test::kDualShock4, 0x21, 22, 8, 54, 1, 0, 255, 315, false},
        {"Xbox 360 X", tq::test::kXbox360, 0x30, 0, 16, 1, 0, 0, 65535, 65535, false},
        {"Xbox 360 Z", tq::test::kXbox360, 0x32, 4, 16, 1, 0, 0, 65535, 65535, false},
        {"Xbox 360 hat", tq::test::kXbox360, 0x39, 15, 4, 1, 0, 1, 8, 315, true},
        {"signed X", tq::test::kSignedGenericPad, 0x30, 0, 8, 1, 0, -127, 127, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HidPreparsedData data = parsed(c.descriptor);
        const tq::HidValueCaps* cap = valueCap(data, HidReportKind::Input, c.usage);
        // Fatal because the lines below dereference cap. It ends the whole test, so rows after a
        // missing cap are not checked.
        ASSERT_NE(cap, nullptr);
        EXPECT_EQ(cap->dataIndex, c.dataIndex);
        EXPECT_EQ(cap->bitSize, c.bitSize);
        EXPECT_EQ(cap->reportCount, c.reportCount);
        EXPECT_EQ(cap->reportId, c.reportId);
        EXPECT_EQ(cap->logicalMin, c.logicalMin);
        EXPECT_EQ(cap->logicalMax, c.logicalMax);
        EXPECT_EQ(cap->physicalMax, c.physicalMax);
        EXPECT_EQ(cap->hasNull, c.hasNull);
    }
}

TEST(HidPreparsedDataTest, ButtonCapsCoverTheirUsagesInDescriptorOrder) {
    const HidPreparsedData ds4 = parsed(tq::test::kDualShock4);
    ASSERT_EQ(ds4.buttonCaps(HidReportKind::Input).size(), 1u);
    const tq::HidButtonCaps& buttons = ds4.buttonCaps(HidReportKind::Input)[0];
    EXPECT_EQ(buttons.usagePage, 9);
    EXPECT_TRUE(buttons.isRange);
    EXPECT_EQ(buttons.usageMin, 1);
    EXPECT_EQ(buttons.usageMax, 14);
    // Within a range the index follows the usage: button u sits at dataIndexMin + (u - usageMin),
    // so button 14 is 5 + 13 = 18.
    EXPECT_EQ(buttons.dataIndexMin, 5);
    EXPECT_EQ(buttons.dataIndexMax, 18);

    // The vendor bits of the generic pad are buttons too, after the pad's own; its one usage names
    // the first of them.
    const HidPreparsedData generic = parsed(tq::test::kGenericPad);
    ASSERT_EQ(generic.buttonCaps(HidReportKind::Input).size(), 2u);
    EXPECT_EQ(generic.buttonCaps(HidReportKind::Input)[0].dataIndexMin, 5);
    EXPECT_EQ(generic.buttonCaps(HidReportKind::Input)[0].dataIndexMax, 16);
    EXPECT_EQ(generic.buttonCaps(HidReportKind::Input)[1].usagePage, 0xFF00);
    EXPECT_EQ(generic.buttonCaps(HidReportKind::Input)[1].dataIndexMin, 17);

    const tq::HidValueCaps* rumble = valueCap(ds4, HidReportKind::Output, 0x22);
    ASSERT_NE(rumble, nullptr);
    EXPECT_EQ(rumble->reportId, 5);
    EXPECT_EQ(rumble->reportCount, 31);
    // Each report kind numbers its data from 0: this output value has index 0 although the input X
    // axis has it too.
    EXPECT_EQ(rumble->dataIndex, 0);
}

// The bytes of a maximum are ambiguous by themselves: 0xFF is 255 or -1. With a minimum of 0 it
// must read as 255, or the range would end below its start; with a minimum of -1 it is
// sign-extended like the minimum and gives -1.
TEST(HidPreparsedDataTest, AMaximumReadsUnsignedUnlessItsMinimumIsNegative) {
    const struct {
        const char* name;
        Bytes range;
        int32_t min, max;
    } cases[] = {
        {"0 to 0xFF in one byte", {0x15, 0x00, 0x25, 0xFF}, 0, 255},
        {"0 to 0xFFFF in two bytes", {0x15, 0x00, 0x26, 0xFF, 0xFF}, 0, 65535},
        {"-127 to 127", {0x15, 0x81, 0x25, 0x7F}, -127, 127},
        {"-1 to 0xFF: both signed", {0x15, 0xFF, 0x25, 0xFF}, -1, -1},
        {"-32768 to 32767", {0x16, 0x00, 0x80, 0x26, 0xFF, 0x7F}, -32768, 32767},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes items = c.range;
        // Completes the range with a 16-bit X input. Logical limits are globals and do nothing
        // visible until a main item such as Input takes them up.
        items.insert(items.end(), {0x09, 0x30, 0x75, 0x10, 0x95, 0x01, 0x81, 0x02});
        const HidPreparsedData data = parsed(pad(items));
        const tq::HidValueCaps* x = valueCap(data, HidReportKind::Input, 0x30);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->logicalMin, c.min);
        EXPECT_EQ(x->logicalMax, c.max);
    }
}

TEST(HidPreparsedDataTest, PushAndPopKeepGlobalsAcrossItems) {
    const HidPreparsedData data = parsed(pad({
        0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x01,  // 0 to 255, one byte
        0xA4,                                                  // Push
        0x25, 0x0F, 0x75, 0x04, 0x95, 0x02,                    // 0 to 15, two nibbles
        0x09, 0x30, 0x09, 0x31, 0x81, 0x02,                    // X, Y
        0xB4,                                                  // Pop
        0x09, 0x32, 0x81, 0x02,                                // Z
    }));
    EXPECT_EQ(valueCap(data, HidReportKind::Input, 0x31)->logicalMax, 15);
    EXPECT_EQ(valueCap(data, HidReportKind::Input, 0x32)->logicalMax, 255);
    // The bit size has to be checked by itself: had Pop not restored it, Z would be two 4-bit
    // fields, still one byte, and the report length below would be unchanged.
    EXPECT_EQ(valueCap(data, HidReportKind::Input, 0x32)->bitSize, 8);
    EXPECT_EQ(data.caps().inputReportByteLength, 3);
    // X and Y share the first data byte, lowest bits first, so 0x21 gives X = 1 and Y = 2. Z
    // follows in the next byte, and its index carries on at 2 across the Pop.
    EXPECT_EQ(dataOf(data, {0, 0x21, 0x7F}), (std::map<uint16_t, uint32_t>{{0, 1}, {1, 2}, {2, 0x7F}}));
}

// Buttons appear only while pressed, with the value 1, whereas values are listed whatever they
// hold, including zeros and a hat in its null state.
TEST(HidPreparsedDataTest, GetDataListsPressedButtonsAndEveryValue) {
    using Map = std::map<uint16_t, uint32_t>;
    {
        // DualShock 4: sticks, hat North-east, Square (button 0) and the touchpad button (13).
        tq::test::DualShock4State s{.lx = 10, .ly = 20, .rx = 30, .ry = 40, .hat = 1, .buttons = 0x2001,
                                    .l2 = 50, .r2 = 60, .counter = 5};
        Bytes report = tq::test::dualShock4Report(s);
        report[10] = 0xAB;  // first vendor byte
        // Buttons 0x2001 set bits 0 and 13, which land at 5 + 0 = 5 and 5 + 13 = 18. The counter
        // shares its byte with the last two buttons and must come out shifted down, as 5. Of the
        // 54 vendor bytes only the first is given, as the value of index 22.
        EXPECT_EQ(dataOf(parsed(tq::test::kDualShock4), report),
                  (Map{{0, 10}, {1, 20}, {2, 30}, {3, 40}, {4, 1}, {5, 1}, {18, 1}, {19, 5}, {20, 50}, {21, 60},
                       {22, 0xAB}}));
    }
    {
        // Xbox 360: 16-bit values and the hat in its null state, buttons 1 and 10.
        tq::test::Xbox360State s{.x = 0, .y = 65535, .rx = 1, .ry = 0x1234, .z = 32768, .buttons = 0x201};
        // Buttons 0x201 set bits 0 and 9, giving indices 5 and 14. The hat's 0 lies outside its
        // logical range of 1 to 8 and is still passed on, so telling the null state apart is left
        // to the reader of the list.
        EXPECT_EQ(dataOf(parsed(tq::test::kXbox360), tq::test::xbox360Report(s)),
                  (Map{{0, 0}, {1, 65535}, {2, 1}, {3, 0x1234}, {4, 32768}, {5, 1}, {14, 1}, {15, 0}}));
    }
    {
        // Signed axes come as their raw bits.
        tq::test::GenericPadState s{.x = 0x81, .y = 0x7F, .z = 0, .rz = 0xFF, .hat = 7, .buttons = 0x800};
        // 0x81 must come back as 129, not sign-extended to -127; a reader needs the cap's logical
        // minimum and bit size to interpret it. Button bit 11 becomes index 5 + 11 = 16.
        EXPECT_EQ(dataOf(parsed(tq::test::kSignedGenericPad),
                         tq::test::genericReport(s, tq::test::GenericForm::Signed)),
                  (Map{{0, 0x81}, {1, 0x7F}, {2, 0}, {3, 0xFF}, {4, 7}, {16, 1}}));
    }
}

TEST(HidPreparsedDataTest, OnlyTheFirstJoystickOrGamepadCollectionCounts) {
    const Bytes composite = {
        0x05, 0x01, 0x09, 0x02, 0xA1, 0x01,              // Mouse
        0x85, 0x01, 0x09, 0x30, 0x75, 0x08, 0x95, 0x01,  //   report 1: X
        0x15, 0x81, 0x25, 0x7F, 0x81, 0x06, 0xC0,        //   (relative)
        0x09, 0x05, 0xA1, 0x01,                          // Game Pad
        0x85, 0x02, 0x09, 0x31, 0x09, 0x32, 0x95, 0x02,  //   report 2: Y, Z
        0x15, 0x00, 0x26, 0xFF, 0x00, 0x81, 0x02, 0xC0,  //
        0x09, 0x04, 0xA1, 0x01,                          // Joystick
        0x85, 0x03, 0x09, 0x35, 0x95, 0x04, 0x81, 0x02,  //   report 3: Rz
        0xC0,
    };
    // The Game Pad collection sets neither a usage page nor a report size; both carry over from
    // the mouse. The parser must therefore follow global items through collections it otherwise
    // skips.
    const HidPreparsedData data = parsed(composite);
    EXPECT_EQ(data.caps().usage, 5);
    // One ID byte plus Y and Z. The joystick's report would take 1 + 4 = 5 bytes, so a length of 3
    // shows it was left out.
    EXPECT_EQ(data.caps().inputReportByteLength, 3);
    EXPECT_EQ(data.caps().numberInputValueCaps, 2);
    EXPECT_EQ(dataOf(data, {2, 7, 9}), (std::map<uint16_t, uint32_t>{{0, 7}, {1, 9}}));
    std::vector<tq::HidData> list(2);
    uint32_t count = 0;
    // This report is also shorter than the pad's 3 bytes, yet the status must name the unknown ID
    // rather than a truncation.
    EXPECT_EQ(data.getData(HidReportKind::Input, list, count, Bytes{1, 5}), HidDataStatus::UnknownReportId);
    EXPECT_EQ(data.getData(HidReportKind::Input, list, count, Bytes{3, 1, 2}), HidDataStatus::UnknownReportId);
}

TEST(HidPreparsedDataTest, SelectorFieldsNameEachOfTheirUsagesOnce) {
    // Two 4-bit slots that each name button 1 to 8 by number from 1; 0 names none.
    const HidPreparsedData data = parsed(pad({0x05, 0x09, 0x19, 0x01, 0x29, 0x08, 0x15, 0x01, 0x25, 0x08, 0x75,
                                              0x04, 0x95, 0x02, 0x81, 0x00}));
    ASSERT_EQ(data.buttonCaps(HidReportKind::Input).size(), 1u);
    // Indices are given to the 8 nameable buttons, 0 to 7, and not to the 2 slots that carry them.
    EXPECT_EQ(data.buttonCaps(HidReportKind::Input)[0].dataIndexMax, 7);
    using Map = std::map<uint16_t, uint32_t>;
    // A slot's value minus the logical minimum of 1 is the index: the low nibble 2 gives 1 and the
    // high nibble 5 gives 4.
    EXPECT_EQ(dataOf(data, {0, 0x52}), (Map{{1, 1}, {4, 1}}));
    // Both slots name button 3, which must be listed once.
    EXPECT_EQ(dataOf(data, {0, 0x33}), (Map{{2, 1}}));
    // The low slot is 0 and the high slot is 9, one past the logical maximum, so neither names a
    // button.
    EXPECT_EQ(dataOf(data, {0, 0x90}), Map{});
}

TEST(HidPreparsedDataTest, MalformedDescriptorsAreRefused) {
    // Needs both a false return and the logged message. A new capture for each call keeps one
    // refusal's message from satisfying the next check. The caps must also be empty, even when the
    // fault appears after good items have been read.
    const auto refused = [](const Bytes& descriptor) {
        tq::test::LogCapture log;
        HidPreparsedData data;
        const bool parsedOk = data.parse(descriptor);
        EXPECT_EQ(data.caps().numberInputValueCaps, 0);
        return !parsedOk && log.take().find("HID report descriptor refused") != std::string::npos;
    };
    {
        // An item whose data runs past the end.
        EXPECT_TRUE(refused({0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x26, 0xFF}));
        Bytes cut = tq::test::kDualShock4;
        cut.resize(cut.size() - 30);
        cut.push_back(0x27);
        EXPECT_TRUE(refused(cut));
    }
    {
        // A long item longer than what is left.
        EXPECT_TRUE(refused(pad({0xFE, 0x10, 0x00, 0x01})));
    }
    {
        // End Collection without a Collection.
        EXPECT_TRUE(refused({0x05, 0x01, 0x09, 0x05, 0xC0}));
    }
    {
        // A collection never closed.
        Bytes open = tq::test::kXbox360;
        // The last byte is the End Collection of the outer application collection. The six input
        // values before it are well formed, so this also checks that a late refusal leaves no
        // partial caps.
        open.pop_back();
        EXPECT_TRUE(refused(open));
    }
    {
        // Pop without Push.
        EXPECT_TRUE(refused(pad({0xA4, 0xB4, 0xB4})));
    }
    {
        // Report ID 0.
        EXPECT_TRUE(refused(pad({0x85, 0x00, 0x09, 0x30, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02})));
    }
    {
        // A report longer than 4096 bytes: 4097 one-byte fields.
        EXPECT_TRUE(refused(pad({0x09, 0x30, 0x75, 0x08, 0x96, 0x01, 0x10, 0x81, 0x03})));
        // Size and count are both 0xFFFFFFFF. Multiplied in 32 bits they wrap to 1, which would
        // pass for a one-bit field, so the limit has to be tested on a product that cannot wrap.
        EXPECT_TRUE(refused(pad({0x09, 0x30, 0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x02})));
    }
    {
        // A usage range whose minimum is above its maximum.
        EXPECT_TRUE(refused(pad({0x05, 0x09, 0x19, 0x08, 0x29, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02})));
    }
    {
        // More data indices than a reader can list: a selector of 65536 usages.
        EXPECT_TRUE(refused(pad({0x05, 0x07, 0x19, 0x00, 0x2A, 0xFF, 0xFF, 0x75, 0x10, 0x95, 0x01, 0x81, 0x00})));
    }
    {
        // A descriptor longer than a device may have.
        Bytes huge = pad(Bytes(4100, 0x00));
        // 4107 bytes with the wrapping. A 0x00 byte is a complete short item without data, so no
        // item is cut off and the collection is closed; the length is what is under test.
        EXPECT_TRUE(refused(huge));
    }
}

TEST(HidPreparsedDataTest, ReportsThatDoNotFitTheirLayoutAreRefused) {
    const HidPreparsedData ds4 = parsed(tq::test::kDualShock4);
    const HidPreparsedData x360 = parsed(tq::test::kXbox360);
    Bytes full = tq::test::dualShock4Report({});
    Bytes cut = full;
    cut.resize(63);
    Bytes longer = full;
    longer.push_back(0);
    Bytes wrongId = full;
    // IDs are looked up per report kind, so an ID known for output is still unknown for input.
    wrongId[0] = 5;  // an output report's ID
    Bytes xbox = tq::test::xbox360Report({});
    Bytes xboxWithId = xbox;
    // Without report IDs the leading byte is still there and must be 0.
    xboxWithId[0] = 1;
    const struct {
        const char* name;
        const HidPreparsedData& data;
        Bytes report;
        HidDataStatus status;
    } cases[] = {
        {"empty", ds4, {}, HidDataStatus::Truncated},
        {"one byte short", ds4, cut, HidDataStatus::Truncated},
        {"one byte long", ds4, longer, HidDataStatus::Oversized},
        {"an ID no input report has", ds4, wrongId, HidDataStatus::UnknownReportId},
        {"an ID on a device without IDs", x360, xboxWithId, HidDataStatus::UnknownReportId},
        {"just the ID byte", x360, {0}, HidDataStatus::Truncated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<tq::HidData> list(c.data.maxDataListLength(HidReportKind::Input));
        // A marker value that no valid list here would produce, to show that a refused report
        // leaves count untouched.
        uint32_t count = 99;
        EXPECT_EQ(c.data.getData(HidReportKind::Input, list, count, c.report), c.status);
        EXPECT_EQ(count, 99u);
    }
    // Even with no button pressed a DualShock 4 report lists its 9 values, so room for 3 is too
    // little.
    std::vector<tq::HidData> small(3);
    uint32_t count = 0;
    EXPECT_EQ(ds4.getData(HidReportKind::Input, small, count, full), HidDataStatus::BufferTooSmall);
}

} // namespace
