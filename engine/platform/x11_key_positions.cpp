/*
 * Maps an X key code to a place on the keyboard through a table built at compile time, and tells
 * whether a key code answers to a given virtual key. kPlaces lists the keys row by row, and
 * makeTable spreads the rows into kTable, indexed by event code, so a lookup costs one
 * subtraction, one range check and one array read. keyPosition does that lookup; answersTo builds
 * on it and adds the left and right names that sideVirtualKey derives from the place. Nothing here
 * changes at run time, so the calls need no order and no lock.
 */
#include "engine/platform/x11_key_positions.h"

#include "engine/platform/virtual_keys.h"

#include <array>
#include <cstddef>

namespace tq::x11 {
namespace {

constexpr unsigned kKeycodeOffset = 8;
// The table covers event codes 0 to 127, which are key codes 8 to 135. The last row of kPlaces,
// 127, fills the last slot, so a row with a higher code needs a larger table.
constexpr unsigned kEventCodes = 128;

struct Place {
    uint16_t eventCode;
    uint32_t virtualKey;
    uint16_t makeCode;
    // Tells apart keys that share a make code: Return and the keypad's Enter are both 0x1C, and
    // only the second is extended.
    bool extended;
};

// Kernel input-event codes 1 to 88 equal their set-1 make codes; the rest are listed with the
// make code that follows their 0xE0 prefix.
constexpr Place kPlaces[] = {
    {1, vk::kEscape, 0x01, false},    {2, '1', 0x02, false},          {3, '2', 0x03, false},
    {4, '3', 0x04, false},            {5, '4', 0x05, false},          {6, '5', 0x06, false},
    {7, '6', 0x07, false},            {8, '7', 0x08, false},          {9, '8', 0x09, false},
    {10, '9', 0x0A, false},           {11, '0', 0x0B, false},         {12, vk::kOemMinus, 0x0C, false},
    {13, vk::kOemPlus, 0x0D, false},  {14, vk::kBack, 0x0E, false},   {15, vk::kTab, 0x0F, false},
    {16, 'Q', 0x10, false},           {17, 'W', 0x11, false},         {18, 'E', 0x12, false},
    {19, 'R', 0x13, false},           {20, 'T', 0x14, false},         {21, 'Y', 0x15, false},
    {22, 'U', 0x16, false},           {23, 'I', 0x17, false},         {24, 'O', 0x18, false},
    {25, 'P', 0x19, false},           {26, vk::kOem4, 0x1A, false},   {27, vk::kOem6, 0x1B, false},
    {28, vk::kReturn, 0x1C, false},   {29, vk::kControl, 0x1D, false}, {30, 'A', 0x1E, false},
    {31, 'S', 0x1F, false},           {32, 'D', 0x20, false},         {33, 'F', 0x21, false},
    {34, 'G', 0x22, false},           {35, 'H', 0x23, false},         {36, 'J', 0x24, false},
    {37, 'K', 0x25, false},           {38, 'L', 0x26, false},         {39, vk::kOem1, 0x27, false},
    {40, vk::kOem7, 0x28, false},     {41, vk::kOem3, 0x29, false},   {42, vk::kShift, 0x2A, false},
    {43, vk::kOem5, 0x2B, false},     {44, 'Z', 0x2C, false},         {45, 'X', 0x2D, false},
    {46, 'C', 0x2E, false},           {47, 'V', 0x2F, false},         {48, 'B', 0x30, false},
    {49, 'N', 0x31, false},           {50, 'M', 0x32, false},         {51, vk::kOemComma, 0x33, false},
    {52, vk::kOemPeriod, 0x34, false}, {53, vk::kOem2, 0x35, false},  {54, vk::kShift, 0x36, false},
    {55, vk::kMultiply, 0x37, false}, {56, vk::kMenu, 0x38, false},   {57, vk::kSpace, 0x39, false},
    {58, vk::kCapital, 0x3A, false},  {59, vk::kF1, 0x3B, false},     {60, vk::kF1 + 1, 0x3C, false},
    {61, vk::kF1 + 2, 0x3D, false},   {62, vk::kF1 + 3, 0x3E, false}, {63, vk::kF1 + 4, 0x3F, false},
    {64, vk::kF1 + 5, 0x40, false},   {65, vk::kF1 + 6, 0x41, false}, {66, vk::kF1 + 7, 0x42, false},
    {67, vk::kF1 + 8, 0x43, false},   {68, vk::kF1 + 9, 0x44, false}, {69, vk::kNumLock, 0x45, false},
    {70, vk::kScroll, 0x46, false},   {71, vk::kNumpad0 + 7, 0x47, false},
    {72, vk::kNumpad0 + 8, 0x48, false}, {73, vk::kNumpad0 + 9, 0x49, false},
    {74, vk::kSubtract, 0x4A, false}, {75, vk::kNumpad0 + 4, 0x4B, false},
    {76, vk::kNumpad0 + 5, 0x4C, false}, {77, vk::kNumpad0 + 6, 0x4D, false},
    {78, vk::kAdd, 0x4E, false},      {79, vk::kNumpad0 + 1, 0x4F, false},
    {80, vk::kNumpad0 + 2, 0x50, false}, {81, vk::kNumpad0 + 3, 0x51, false},
    {82, vk::kNumpad0, 0x52, false},  {83, vk::kDecimal, 0x53, false}, {86, vk::kOem102, 0x56, false},
    {87, vk::kF1 + 10, 0x57, false},  {88, vk::kF12, 0x58, false},
    {96, vk::kReturn, 0x1C, true},    {97, vk::kControl, 0x1D, true}, {98, vk::kDivide, 0x35, true},
    {99, vk::kSnapshot, 0x37, true},  {100, vk::kMenu, 0x38, true},   {102, vk::kHome, 0x47, true},
    {103, vk::kUp, 0x48, true},       {104, vk::kPrior, 0x49, true},  {105, vk::kLeft, 0x4B, true},
    {106, vk::kRight, 0x4D, true},    {107, vk::kEnd, 0x4F, true},    {108, vk::kDown, 0x50, true},
    {109, vk::kNext, 0x51, true},     {110, vk::kInsert, 0x52, true}, {111, vk::kDelete, 0x53, true},
    {125, vk::kLeftWin, 0x5B, true},  {126, vk::kRightWin, 0x5C, true}, {127, vk::kApps, 0x5D, true},
};

// Starts from a zeroed table, so event codes without a row, such as 84 or 101, keep virtual key 0.
// If two rows named the same event code, the later one would win.
constexpr std::array<KeyPosition, kEventCodes> makeTable() {
    std::array<KeyPosition, kEventCodes> table{};
    for (const Place& place : kPlaces)
        table[place.eventCode] = {place.virtualKey, place.makeCode, place.extended};
    return table;
}

// Built during compilation, where an index outside the array is an error, so a row with an event
// code of 128 or more does not compile.
constexpr std::array<KeyPosition, kEventCodes> kTable = makeTable();

// The side-specific virtual key of a Shift, Control or Alt position; 0 for any other key.
uint32_t sideVirtualKey(const KeyPosition& place) {
    // The two Shift keys both lack the prefix and differ in make code, 0x2A and 0x36. The two
    // Control keys share 0x1D and the two Alt keys 0x38, so there only the prefix tells the sides
    // apart.
    switch (place.virtualKey) {
    case vk::kShift: return place.makeCode == 0x36 ? vk::kRightShift : vk::kLeftShift;
    case vk::kControl: return place.extended ? vk::kRightControl : vk::kLeftControl;
    case vk::kMenu: return place.extended ? vk::kRightMenu : vk::kLeftMenu;
    default: return 0;
    }
}

} // namespace

// Key codes below 8 or above 135 give the default position, the same answer as for an unlisted
// key. Key code 38 becomes event code 30, which is 'A' with make code 0x1E.
KeyPosition keyPosition(unsigned keycode) {
    if (keycode < kKeycodeOffset || keycode - kKeycodeOffset >= kEventCodes)
        return {};
    return kTable[keycode - kKeycodeOffset];
}

// Virtual key 0 has to be turned away first: it would match unlisted places, and also ordinary
// keys, whose side-specific key is 0. Several key codes may answer to one virtual key, as 36 and
// 104 both do to Return.
bool answersTo(unsigned keycode, uint32_t virtualKey) {
    const KeyPosition place = keyPosition(keycode);
    return virtualKey != 0 && (place.virtualKey == virtualKey || sideVirtualKey(place) == virtualKey);
}

} // namespace tq::x11
