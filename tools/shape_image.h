#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Draws 32-bit images from a text list of shapes, for the interface's art and hit masks. One
// item a line; a line whose first word starts with "#" is a comment; coordinates are pixels from the top-left corner, y down;
// a colour is "#RRGGBB" or "#RRGGBBAA":
//   image WIDTH HEIGHT                           (first; the image starts transparent black)
//   rectangle X0 Y0 X1 Y1 COLOUR
//   ellipse CX CY RX RY COLOUR
//   ring CX CY RX RY THICKNESS COLOUR            (the ellipse less the one THICKNESS inside it)
//   polygon COLOUR X Y X Y X Y ...               (three corners or more, even-odd filling)
// Each shape covers the pixels by 4 x 4 samples and is laid over what is drawn (straight alpha)
// with its alpha times the covered share, in integer arithmetic, so a list always gives the same
// bytes.
namespace tq::tools {

struct ShapeImage {
    uint32_t width = 0;
    uint32_t height = 0;
    // B, G, R, A; top row first.
    std::vector<uint8_t> pixels;
};

// False with a message naming the line for anything malformed, or a side outside 1 to 4096.
bool drawShapeList(std::string_view text, ShapeImage& out, std::string& error);

// tq-imagegen LIST.shapes OUT.tga: draws the list and writes it as an uncompressed 32-bit TGA.
int runImageTool(int argc, const char* const* argv, std::ostream& errors);

} // namespace tq::tools
