#pragma once

#include "engine/core/resource.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tq {

class GLMaterial;

// One glyph of a bitmap font: a rectangle of the glyph texture and where it sits from the pen.
// Texture coordinates have v = 1 at the top of the texture.
struct FontGlyph {
    uint32_t id = 0;
    float width = 0.0f, height = 0.0f;  // in texels
    float u0 = 0.0f, vTop = 0.0f, vBottom = 0.0f, u1 = 0.0f;
    float page = 0.0f;    // handed to the shader as the third texture coordinate
    uint8_t channel = 0;  // the page channels that hold the glyph, handed to the shader
    float xoffset = 0.0f, yoffset = 0.0f;  // right of the pen, and down from the line top
    float xadvance = 0.0f;
    // Written by Font::glyph: the kerning between the character looked up before and this one.
    float kerningBefore = 0.0f;
    // The amount to add when this character is followed by the character of the index.
    std::vector<float> kerning;
};

// A bitmap font read from the XML layout of the common bitmap-font generator, whose pages are
// replaced by one "material" element: the material whose textures hold the glyphs.
//   <font rid="Font"> <info .../> <common lineHeight scaleW scaleH .../> <material rid=.../>
//     <chars count><char id x y width height xoffset yoffset xadvance page chnl/>...</chars>
//     <kernings><kerning first second amount/>...</kernings> </font>
// The glyph table is dense, indexed by character; characters above U+10FFFF are refused so that
// a file cannot size it past the Unicode range. Not locked: one thread lays text out at a time.
class Font : public Resource {
    TQ_RESOURCE_CLASS(Font)

    static constexpr uint32_t kMaxCharacter = 0x10FFFF;

    // Empties the glyph table and resets the header fields; the material is kept.
    void clear() override;
    // Reads info, common, material, chars and kernings in that order, each from the first child
    // of its name; absent parts keep their defaults. Always loads (1); an empty font gets one zero
    // glyph so that glyph 0 exists.
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

    // The character's glyph, or glyph 0 when it is outside the table. Inside the table the
    // glyph's kerningBefore becomes the kerning of the previous character followed by this one;
    // in every case this character becomes the previous one. glyph(0) resets the kerning state.
    const FontGlyph& glyph(uint32_t character);

    // Binds every texture of the material on its unit; nothing without a material.
    void bindTextures() const;

    size_t glyphCount() const { return glyphs_.size(); }

    std::string face;
    uint32_t size = 0;
    float stretchH = 0.0f;
    bool bold = false, italic = false, smooth = false;
    uint32_t aa = 1;
    std::array<uint32_t, 4> padding{};
    std::array<uint32_t, 2> spacing{};
    uint32_t outline = 0;
    uint32_t lineHeight = 0;
    uint32_t base = 0;
    float scaleW = 1.0f, scaleH = 1.0f;
    bool packed = false;
    GLMaterial* material = nullptr;

private:
    void readInfo(const tinyxml2::XMLElement* info);
    void readCommon(const tinyxml2::XMLElement* common);
    void readChars(const tinyxml2::XMLElement* chars);
    void readChar(const tinyxml2::XMLElement* element);
    void readKernings(const tinyxml2::XMLElement* kernings);

    std::vector<FontGlyph> glyphs_;
    uint32_t previous_ = 0;
};

} // namespace tq
