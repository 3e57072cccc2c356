/*
 * Drops the modes that are not offered and folds a run of one size at equal or rising rates into
 * one entry, so the order of the modes decides the outcome.
 */
#include "game/frontend/resolution_list.h"

#include <algorithm>

namespace {

bool offered(const tq::DisplayMode& mode) {
    const bool rate = mode.refresh == 0 || mode.refresh >= kLowestOfferedRefresh;
    return rate && mode.bitsPerPixel == kOfferedBitsPerPixel;
}

} // namespace

void buildResolutions(std::span<const tq::DisplayMode> modes, const tq::DisplayMode& current,
                      std::vector<Resolution>& list, uint64_t& index) {
    list.clear();
    // The mode appended last, with the rate it was appended at.
    Resolution remembered;
    for (const tq::DisplayMode& mode : modes) {
        if (!offered(mode))
            continue;
        if (!list.empty() && mode.width == remembered.width && mode.height == remembered.height) {
            if (mode.refresh == remembered.refresh)
                continue;
            if (mode.refresh > remembered.refresh) {
                list.back().refresh = mode.refresh;
                continue;
            }
        }
        remembered = {mode.width, mode.height, mode.refresh};
        list.push_back(remembered);
        // Only the size is compared: 75 Hz followed by 60 Hz at the current size gives two
        // entries, and the index ends on the second.
        if (mode.width == current.width && mode.height == current.height)
            index = list.size() - 1;
    }
    // An index carried over from a longer list is cut back: 9 with 4 entries becomes 3.
    index = list.empty() ? 0 : std::min<uint64_t>(index, list.size() - 1);
}
