#pragma once

#include <cstdint>
#include <vector>

namespace tq {

struct DisplayMode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refresh = 0;  // Hz; 0 when the output does not say
    uint32_t bitsPerPixel = 0;
};

enum class DisplayChange { Successful = 0, Failed = -1, BadMode = -2 };

// The mode the display shows now; false without a display.
bool currentDisplayMode(DisplayMode& mode);

// The modes of the output the game runs on, in the output's order: each with its size, its
// refresh rate from its timings (0 where the output gives none) and the screen's pixel size.
// Empty without a display or an output.
std::vector<DisplayMode> displayModes();

// Switches the display to one of its modes of that width and height (and refresh rate, unless
// either side's rate is 0). The mode the desktop had before the first change is kept for
// restoreDisplayMode. A mode that the output does not offer changes nothing.
DisplayChange changeDisplayMode(const DisplayMode& mode);

// Gives the desktop back the mode it had before changeDisplayMode; nothing when unchanged.
void restoreDisplayMode();

// The size of the whole screen in pixels; 0 without a display.
int screenWidth();
int screenHeight();

} // namespace tq
