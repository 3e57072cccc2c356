#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Renders a bitmap font from an outline font file with FreeType: one glyph page image and the
// font's XML description in the layout of the common bitmap-font generator, whose pages are
// replaced by one "material" element naming the material that holds the page.
//
// The page is a 32-bit TGA. Its colour channels hold each glyph's coverage, its alpha channel the
// coverage grown by the outline width (the same as the colour when there is no outline), so that
// a text shader draws the border from alpha and the fill from colour. Every glyph uses all four
// channels (chnl 15) of page 0.
namespace tq::tools {

// One character of the font: the code point it is stored under and the code point of the
// source font drawn for it (the same unless mapped, as for the gamepad button fonts).
struct FontCharacter {
    uint32_t id = 0;
    uint32_t source = 0;
    bool required = true;  // false for the characters of a range, which the font may lack
};

struct FontGeneratorOptions {
    std::string fontFile;          // outline font (TrueType, OpenType)
    uint32_t pixelSize = 32;       // em size in pixels
    std::vector<FontCharacter> characters;
    uint32_t outline = 0;          // border width in pixels, drawn into the alpha channel
    uint32_t padding = 1;          // empty pixels around every glyph rectangle
    uint32_t spacing = 1;          // pixels between rectangles on the page
    uint32_t pageWidth = 512;      // the page's height is what the glyphs need
    std::string material;          // rid of the "material" element, e.g. "file://font.mat"
    std::string xmlPath;           // the font description to write
    std::string pagePath;          // the page image to write
};

// Reads a character list: comma-separated items, each a code point ("65"), a range ("32-126")
// or a mapping "id=source" ("110=89": character 110 drawn with the glyph of 89). Numbers are
// decimal or, with "0x", hexadecimal. False with a message on a malformed item or a code point
// above U+10FFFF.
bool parseCharacterList(const std::string& text, std::vector<FontCharacter>& out, std::string& error);

// Writes the page and the description. Characters of a range that the font lacks are left out;
// any other character the font lacks is an error. False with a message when the font cannot be read, a file cannot be
// written, or the glyphs need a page taller than 8192 pixels.
bool generateFont(const FontGeneratorOptions& options, std::string& error);

} // namespace tq::tools
