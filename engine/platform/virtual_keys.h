#pragma once

#include <cstdint>

// The virtual-key codes in which keyboard reports name keys. Letters and digits are their upper-case
// ASCII codes ('A' to 'Z', '0' to '9'). The generic Shift, Control and Menu (Alt) codes name both keys
// of a pair; the side-specific ones are what key-state queries may also ask for.
namespace tq::vk {

inline constexpr uint32_t kBack = 8;
inline constexpr uint32_t kTab = 9;
inline constexpr uint32_t kClear = 12;
inline constexpr uint32_t kReturn = 13;
inline constexpr uint32_t kShift = 16;
inline constexpr uint32_t kControl = 17;
inline constexpr uint32_t kMenu = 18;
inline constexpr uint32_t kCapital = 20;
inline constexpr uint32_t kEscape = 27;
inline constexpr uint32_t kSpace = 32;
inline constexpr uint32_t kPrior = 33;
inline constexpr uint32_t kNext = 34;
inline constexpr uint32_t kEnd = 35;
inline constexpr uint32_t kHome = 36;
inline constexpr uint32_t kLeft = 37;
inline constexpr uint32_t kUp = 38;
inline constexpr uint32_t kRight = 39;
inline constexpr uint32_t kDown = 40;
inline constexpr uint32_t kSelect = 41;
inline constexpr uint32_t kSnapshot = 44;
inline constexpr uint32_t kInsert = 45;
inline constexpr uint32_t kDelete = 46;
inline constexpr uint32_t kLeftWin = 91;
inline constexpr uint32_t kRightWin = 92;
inline constexpr uint32_t kApps = 93;
inline constexpr uint32_t kNumpad0 = 96;
inline constexpr uint32_t kNumpad9 = 105;
inline constexpr uint32_t kMultiply = 106;
inline constexpr uint32_t kAdd = 107;
inline constexpr uint32_t kSeparator = 108;
inline constexpr uint32_t kSubtract = 109;
inline constexpr uint32_t kDecimal = 110;
inline constexpr uint32_t kDivide = 111;
inline constexpr uint32_t kF1 = 112;
inline constexpr uint32_t kF12 = 123;
inline constexpr uint32_t kNumLock = 144;
inline constexpr uint32_t kScroll = 145;
inline constexpr uint32_t kLeftShift = 160;
inline constexpr uint32_t kRightShift = 161;
inline constexpr uint32_t kLeftControl = 162;
inline constexpr uint32_t kRightControl = 163;
inline constexpr uint32_t kLeftMenu = 164;
inline constexpr uint32_t kRightMenu = 165;
// The layout-dependent keys, named by the character they carry on a US layout.
inline constexpr uint32_t kOem1 = 186;       // ;
inline constexpr uint32_t kOemPlus = 187;    // =
inline constexpr uint32_t kOemComma = 188;   // ,
inline constexpr uint32_t kOemMinus = 189;   // -
inline constexpr uint32_t kOemPeriod = 190;  // .
inline constexpr uint32_t kOem2 = 191;       // /
inline constexpr uint32_t kOem3 = 192;       // `
inline constexpr uint32_t kOem4 = 219;       // [
inline constexpr uint32_t kOem5 = 220;       // backslash
inline constexpr uint32_t kOem6 = 221;       // ]
inline constexpr uint32_t kOem7 = 222;       // '
inline constexpr uint32_t kOem8 = 223;
inline constexpr uint32_t kOem102 = 226;     // the extra key beside the left Shift on ISO keyboards

} // namespace tq::vk
