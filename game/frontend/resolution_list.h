#pragma once

#include "engine/platform/display_mode.h"

#include <cstdint>
#include <span>
#include <vector>

// A display mode the options offer.
struct Resolution {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refresh = 0;

    bool operator==(const Resolution&) const = default;
};

// The full-screen modes below 60 Hz or of another pixel size than 32 bits are not offered; a mode
// that gives no rate (0) is of unknown rate and is.
inline constexpr uint32_t kLowestOfferedRefresh = 60;
inline constexpr uint32_t kOfferedBitsPerPixel = 32;

// Rebuilds `list` from empty out of the modes, in their order. A mode of the size of the entry
// appended last takes that entry's place at a higher rate than the one it was appended with (an
// equal rate is skipped); any other mode is appended, and `index` becomes its position when its
// size is the current mode's. Otherwise `index` stays, kept within the list (0 when it is empty).
void buildResolutions(std::span<const tq::DisplayMode> modes, const tq::DisplayMode& current,
                      std::vector<Resolution>& list, uint64_t& index);
