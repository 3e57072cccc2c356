/*
 * Checks the table that turns virtual key codes into the engine's keys. One test compares chosen
 * codes with keys looked up by name, the other walks the keyboard places of the X11 side and asks
 * that each named place leads to some key. Together they tie the two platform tables to one set of
 * keys.
 */
#include "engine/input/virtual_key_to_key.h"

#include "engine/input/input_names.h"
#include "engine/platform/virtual_keys.h"
#include "engine/platform/x11_key_positions.h"

#include <gtest/gtest.h>

namespace {

namespace vk = tq::vk;

// The first and last code of every run of the table, and the codes between runs.
TEST(VirtualKeyToKeyTest, VirtualKeysGiveTheirKeys) {
    // A run is checked at its two ends, such as '0' and '9' or 'A' and 'Z', so a run that is
    // shifted or cut short fails at one of them. The codes right outside are checked too: 47 comes
    // just before '0' and 64 just before 'A'. Codes 256 and 100000 do not fit in a byte and must
    // give Key_None, not read past the table.
    const struct {
        uint32_t virtualKey;
        const char* key;
    } cases[] = {
        {vk::kBack, "Key_Backspace"},   {vk::kTab, "Key_Tab"},           {vk::kClear, "Key_Clear"},
        {vk::kReturn, "Key_Enter"},     {vk::kShift, "Key_Shift"},       {vk::kControl, "Key_Control"},
        {vk::kMenu, "Key_Alt"},         {vk::kCapital, "Key_Capslock"},  {vk::kEscape, "Key_Esc"},
        {vk::kSpace, "Key_Space"},      {vk::kPrior, "Key_Pageup"},      {vk::kNext, "Key_Pagedown"},
        {vk::kEnd, "Key_End"},          {vk::kHome, "Key_Home"},         {vk::kLeft, "Key_Left"},
        {vk::kUp, "Key_Up"},            {vk::kRight, "Key_Right"},       {vk::kDown, "Key_Down"},
        {vk::kSelect, "Key_Select"},    {vk::kSnapshot, "Key_Printscreen"}, {vk::kInsert, "Key_Insert"},
        {vk::kDelete, "Key_Delete"},    {'0', "Key_0"},                  {'9', "Key_9"},
        {'A', "Key_A"},                 {'Z', "Key_Z"},                  {vk::kLeftWin, "Key_Lwin"},
        {vk::kRightWin, "Key_Rwin"},    {vk::kApps, "Key_Winapps"},      {vk::kNumpad0, "Key_Numpad0"},
        {vk::kNumpad9, "Key_Numpad9"},  {vk::kMultiply, "Key_Multiply"}, {vk::kAdd, "Key_Add"},
        {vk::kSeparator, "Key_Separator"}, {vk::kSubtract, "Key_Subtract"}, {vk::kDecimal, "Key_Decimal"},
        {vk::kDivide, "Key_Divide"},    {vk::kF1, "Key_F1"},             {vk::kF12, "Key_F12"},
        {vk::kNumLock, "Key_Numlock"},  {vk::kScroll, "Key_Scroll"},     {vk::kLeftShift, "Key_Lshift"},
        {vk::kRightShift, "Key_Rshift"}, {vk::kLeftControl, "Key_Lcontrol"}, {vk::kRightControl, "Key_Rcontrol"},
        {vk::kOem1, "Key_Vary1"},       {vk::kOemPlus, "Key_Plus"},      {vk::kOemComma, "Key_Comma"},
        {vk::kOemMinus, "Key_Minus"},   {vk::kOemPeriod, "Key_Period"},  {vk::kOem2, "Key_Vary2"},
        {vk::kOem3, "Key_Vary3"},       {vk::kOem4, "Key_Vary4"},        {vk::kOem8, "Key_Vary8"},
        {vk::kOem102, "Key_Vary102"},
        // Codes that name no key: mouse buttons, Pause, the gaps, F13, the side Alt keys and codes
        // past the table.
        {0, "Key_None"},                {1, "Key_None"},                 {19, "Key_None"},
        {42, "Key_None"},               {47, "Key_None"},                {64, "Key_None"},
        {94, "Key_None"},               {124, "Key_None"},               {vk::kLeftMenu, "Key_None"},
        {vk::kRightMenu, "Key_None"},   {193, "Key_None"},               {224, "Key_None"},
        {255, "Key_None"},              {256, "Key_None"},               {100000, "Key_None"},
    };
    // Expected keys are found by name, so the cases hold no key numbers and survive a renumbering.
    for (const auto& c : cases)
        EXPECT_EQ(tq::virtual_key_to_key(c.virtualKey), tq::keyFromName(c.key)) << c.virtualKey << " " << c.key;
}

// Every place of the keyboard that the display names reaches a key of the table.
TEST(VirtualKeyToKeyTest, EveryKeyboardPlaceHasAKey) {
    // X11 key codes fit in eight bits, so this covers the whole range.
    for (unsigned keycode = 0; keycode < 256; ++keycode) {
        const uint32_t virtualKey = tq::x11::keyPosition(keycode).virtualKey;
        // A place with virtual key 0 has no name. Code 0 gives Key_None, so without this test such
        // places would fail.
        if (virtualKey != 0) {
            EXPECT_NE(tq::virtual_key_to_key(virtualKey), tq::kKeyNone) << keycode;
        }
    }
}

} // namespace
