#include "engine/input/virtual_key_to_key.h"

#include "engine/platform/virtual_keys.h"

#include <array>
#include <cstddef>

namespace tq {
namespace {

constexpr size_t kVirtualKeys = 256;

struct Run {
    uint32_t firstVirtualKey;
    uint32_t count;
    int32_t firstKey;
};

// Consecutive virtual keys that map to consecutive key ids.
constexpr Run kRuns[] = {
    {vk::kBack, 1, 131},          {vk::kTab, 1, 52},            {vk::kClear, 1, 152},
    {vk::kReturn, 1, 53},         {vk::kShift, 1, 51},          {vk::kControl, 1, 48},
    {vk::kMenu, 1, 49},           {vk::kCapital, 1, 132},       {vk::kEscape, 1, 133},
    {vk::kSpace, 1, 134},         {vk::kPrior, 4, 135},         {vk::kLeft, 1, 139},
    {vk::kUp, 1, 141},            {vk::kRight, 1, 140},         {vk::kDown, 1, 142},
    {vk::kSelect, 1, 143},        {vk::kSnapshot, 3, 144},      {'0', 10, 92},
    {'A', 26, 54},                {vk::kLeftWin, 2, 150},       {vk::kApps, 1, 149},
    {vk::kNumpad0, 10, 115},      {vk::kMultiply, 6, 125},      {vk::kF1, 12, 80},
    {vk::kNumLock, 2, 147},       {vk::kLeftShift, 4, 153},     {vk::kOem1, 1, 106},
    {vk::kOemPlus, 1, 102},       {vk::kOemComma, 1, 105},      {vk::kOemMinus, 1, 103},
    {vk::kOemPeriod, 1, 104},     {vk::kOem2, 2, 107},          {vk::kOem4, 5, 109},
    {vk::kOem102, 1, 114},
};

constexpr std::array<uint8_t, kVirtualKeys> makeTable() {
    std::array<uint8_t, kVirtualKeys> table{};
    for (const Run& run : kRuns)
        for (uint32_t i = 0; i < run.count; ++i)
            table[run.firstVirtualKey + i] = static_cast<uint8_t>(run.firstKey + static_cast<int32_t>(i));
    return table;
}

constexpr std::array<uint8_t, kVirtualKeys> kTable = makeTable();

} // namespace

int32_t virtual_key_to_key(uint32_t virtualKey) {
    return virtualKey < kVirtualKeys ? kTable[virtualKey] : 0;
}

} // namespace tq
