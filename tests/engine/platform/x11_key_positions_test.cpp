/*
 * Checks two lookups on X key codes: keyPosition, which gives a key's virtual key, make code and
 * extended flag, and answersTo, which tells whether a key code matches a virtual key. Both are
 * called directly with fixed key codes, and the tests open no display of their own.
 */
#include "engine/platform/x11_key_positions.h"

#include "engine/platform/virtual_keys.h"

#include <gtest/gtest.h>

namespace {

namespace vk = tq::vk;

TEST(X11KeyPositionsTest, KeyCodesGiveThePlaceOfTheKey) {
    const struct {
        unsigned keycode;
        uint32_t virtualKey;
        uint16_t makeCode;
        // The virtual key is the generic one for shift, control and menu, so the side shows in the
        // other two columns. Codes 50 and 62 are both kShift with make codes 0x2A and 0x36, while
        // 37 and 105 share 0x1D and differ only in the extended flag.
        bool extended;
    } cases[] = {
        {38, 'A', 0x1E, false},           {24, 'Q', 0x10, false},           {19, '0', 0x0B, false},
        {50, vk::kShift, 0x2A, false},    {62, vk::kShift, 0x36, false},    {37, vk::kControl, 0x1D, false},
        {105, vk::kControl, 0x1D, true},  {64, vk::kMenu, 0x38, false},     {108, vk::kMenu, 0x38, true},
        {36, vk::kReturn, 0x1C, false},   {104, vk::kReturn, 0x1C, true},   {111, vk::kUp, 0x48, true},
        {90, vk::kNumpad0, 0x52, false},  {106, vk::kDivide, 0x35, true},   {94, vk::kOem102, 0x56, false},
        {95, vk::kF1 + 10, 0x57, false},  {96, vk::kF12, 0x58, false},      {133, vk::kLeftWin, 0x5B, true},
        {135, vk::kApps, 0x5D, true},     {49, vk::kOem3, 0x29, false},     {9, vk::kEscape, 0x01, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keycode);
        const tq::x11::KeyPosition place = tq::x11::keyPosition(c.keycode);
        EXPECT_EQ(place.virtualKey, c.virtualKey);
        EXPECT_EQ(place.makeCode, c.makeCode);
        EXPECT_EQ(place.extended, c.extended);
    }
    // Codes below the offset, gaps of the table and codes past it name no key.
    for (unsigned keycode : {0u, 7u, 92u, 200u, 255u, 300u})
        EXPECT_EQ(tq::x11::keyPosition(keycode).virtualKey, 0u) << keycode;
}

TEST(X11KeyPositionsTest, SideKeysAnswerToTheirGenericAndSideNames) {
    EXPECT_TRUE(tq::x11::answersTo(62, vk::kShift));
    // keyPosition gives code 62 only the generic kShift, so this match cannot come from comparing
    // virtualKey alone.
    EXPECT_TRUE(tq::x11::answersTo(62, vk::kRightShift));
    EXPECT_FALSE(tq::x11::answersTo(62, vk::kLeftShift));
    EXPECT_TRUE(tq::x11::answersTo(37, vk::kLeftControl));
    EXPECT_TRUE(tq::x11::answersTo(105, vk::kRightControl));
    EXPECT_TRUE(tq::x11::answersTo(108, vk::kRightMenu));
    EXPECT_FALSE(tq::x11::answersTo(108, vk::kLeftMenu));
    EXPECT_TRUE(tq::x11::answersTo(38, 'A'));
    EXPECT_FALSE(tq::x11::answersTo(38, vk::kLeftShift));
    // A key without a place answers to nothing, not even to 0.
    EXPECT_FALSE(tq::x11::answersTo(7, 0));
}

} // namespace
