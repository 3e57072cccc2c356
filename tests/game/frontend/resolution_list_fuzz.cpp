// Offers arbitrary bytes as the display modes an output lists (16 bytes a mode: width, height,
// refresh and pixel size, 32 bits each), the current mode and the position chosen before (the
// first 24 bytes) to the options' resolution list: the chosen position never leaves the list, and
// the list holds only modes of an offered rate.
#include "game/frontend/resolution_list.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

tq::DisplayMode readMode(const uint8_t* bytes) {
    uint32_t fields[4];
    std::memcpy(fields, bytes, sizeof fields);
    return {fields[0], fields[1], fields[2], fields[3]};
}

void check(bool holds) {
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kModeBytes = 16;
    if (size < kModeBytes + 8)
        return 0;
    uint64_t index = 0;
    std::memcpy(&index, data, sizeof index);
    const tq::DisplayMode current = readMode(data + 8);
    std::vector<tq::DisplayMode> modes;
    for (size_t at = 8 + kModeBytes; at + kModeBytes <= size; at += kModeBytes)
        modes.push_back(readMode(data + at));
    std::vector<Resolution> list;
    buildResolutions(modes, current, list, index);
    check(list.empty() ? index == 0 : index < list.size());
    for (const Resolution& entry : list)
        check(entry.refresh == 0 || entry.refresh >= kLowestOfferedRefresh);
    return 0;
}
