#pragma once

#include "engine/core/vector.h"

#include <array>
#include <string_view>

namespace tq {

// The style a text is laid out with, changed by tags written into the text itself,
// "[[" key "=" value "]]". Colours are given per corner of a glyph's quad.
struct TextStyle {
    enum Corner { kTopLeft, kBottomLeft, kTopRight, kBottomRight };

    std::array<Vector4, 4> colour{{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}};
    std::array<Vector4, 4> border{{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}};
    float upshear = 0.0f, downshear = 0.0f;     // added to x of the top, bottom corners
    float leftshear = 0.0f, rightshear = 0.0f;  // added to y of the left, right corners
    float xoffset = 0.0f, yoffset = 0.0f;
    float kerning = 0.0f;  // extra pen advance before each character, in font units
    float xscale = 1.0f, yscale = 1.0f;
    float spaceAdvance = 0.0f;  // the space glyph's advance times xscale, kept by the layout

    // Applies a colour, border, shear, offset, kerning or scale tag. Colour values are up to four
    // numbers r, g, b, a separated by commas or blanks; the components not read keep their values
    // (those of the first corner named, which the other corners then copy). A number that does not
    // read leaves its field. False when the key is none of these ("font" and "material" are the
    // layout's own).
    bool apply(std::string_view key, std::string_view value);
};

} // namespace tq
