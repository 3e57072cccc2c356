#include "engine/render/text_layout.h"

#include "engine/core/resource_library.h"
#include "engine/render/font.h"
#include "engine/render/font_library.h"
#include "engine/render/gl_material.h"

#include <algorithm>
#include <bit>
#include <string>

namespace tq {
namespace {

// Bytes of the UTF-8 sequence the byte starts: its count of leading one bits, at least 1.
size_t sequenceLength(char first) { return std::max(1, std::countl_one(static_cast<unsigned char>(first))); }

// The code point of a sequence, which may be cut short by the end of the text: the bits of the
// first byte below its leading ones, then six bits of each following byte.
uint32_t decode(std::string_view sequence) {
    const auto first = static_cast<unsigned char>(sequence[0]);
    if (first < 0x80)
        return first;
    uint32_t code = first & (0x7Fu >> std::countl_one(first));
    for (size_t i = 1; i < sequence.size(); ++i)
        code = (code << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3Fu);
    return code;
}

bool isTagStart(std::string_view text, size_t at) { return text.substr(at, 2) == "[["; }

} // namespace

void TextLayout::layout(std::string_view text, Font* startFont) {
    startFont_ = currentFont_ = startFont;
    currentMaterial_ = material;
    currentFont_->glyph(0);
    reset();
    if (!hasLimit() && alignment != 0)
        width = measure(text);
    style_ = TextStyle{};
    refreshSpaceAdvance();
    Pen pen;
    for (size_t i = 0; i < text.size();) {
        if (isTagStart(text, i)) {
            i = applyTag(text, i, true);
            continue;
        }
        const size_t length = std::min(sequenceLength(text[i]), text.size() - i);
        // The last character ends its word whatever its length.
        if (text[i] == ' ' || text[i] == '\n' || i + length == text.size()) {
            endWord(text[i], pen);
            if (text[i] == '\n') {
                ++i;
                continue;
            }
        }
        addGlyph(decode(text.substr(i, length)), pen);
        i += length;
    }
    // An empty last line (a text ending in a newline) still counts as a line.
    height = float(currentFont_->lineHeight) * (pen.lineYScale > 0.0f ? pen.lineYScale : 1.0f) - pen.y;
    alignLine(pen.lineStart, positions.size(), pen.x);
    closeRun(true);
    currentFont_ = startFont_ = nullptr;
    currentMaterial_ = nullptr;
}

void TextLayout::reset() {
    width = height = 0.0f;
    positions.clear();
    texCoords.clear();
    channels.clear();
    colours.clear();
    borderColours.clear();
    indices.clear();
    runs.clear();
    runStart_ = 0;
}

// The widest line without a width limit, as alignment needs it before the lines are laid out.
float TextLayout::measure(std::string_view text) {
    Font* const font = currentFont_;
    GLMaterial* const material = currentMaterial_;
    style_.xscale = style_.yscale = 1.0f;
    style_.kerning = 0.0f;
    float x = 0.0f, widest = 0.0f;
    for (size_t i = 0; i < text.size();) {
        if (isTagStart(text, i)) {
            i = applyTag(text, i, false);
            continue;
        }
        if (text[i] == '\n') {
            x = 0.0f;
            currentFont_->glyph(0);
            ++i;
            continue;
        }
        const size_t length = std::min(sequenceLength(text[i]), text.size() - i);
        const FontGlyph& glyph = currentFont_->glyph(decode(text.substr(i, length)));
        x += (glyph.kerningBefore + style_.kerning) * style_.xscale + glyph.xadvance * style_.xscale;
        widest = std::max(widest, x);
        i += length;
    }
    currentFont_ = font;
    currentMaterial_ = material;
    return widest;
}

// Applies the tag at the position and returns the position behind it. A tag without its closing
// brackets takes the rest of the text.
size_t TextLayout::applyTag(std::string_view text, size_t at, bool laying) {
    const size_t close = text.find("]]", at + 2);
    const std::string_view content = text.substr(at + 2, close == std::string_view::npos ? close : close - at - 2);
    const size_t equals = content.find('=');
    if (equals != std::string_view::npos) {
        const std::string_view key = content.substr(0, equals), value = content.substr(equals + 1);
        if (key == "font" || key == "material")
            applyFontOrMaterial(key, value, laying);
        else
            style_.apply(key, value);
    }
    refreshSpaceAdvance();
    return close == std::string_view::npos ? text.size() : close + 2;
}

void TextLayout::applyFontOrMaterial(std::string_view key, std::string_view value, bool laying) {
    if (laying)
        closeRun(false);
    ResourceLibrary* library = fontLibrary.load();
    Resource* entry = library ? library->get(std::string(value)) : nullptr;
    if (key == "material") {
        GLMaterial* named = resourceCast<GLMaterial>(entry);
        currentMaterial_ = named ? named : material;
        return;
    }
    Font* named = resourceCast<Font>(entry);
    // Without a font of its own the text falls back to the one it started with.
    currentFont_ = named ? named : font ? font : startFont_;
    currentFont_->glyph(0);
}

// Looks the space up, so the space becomes the previous character for kerning.
void TextLayout::refreshSpaceAdvance() { style_.spaceAdvance = currentFont_->glyph(32).xadvance * style_.xscale; }

// At a blank, a newline or the last character: wraps the word that ends here, then either breaks
// the line or starts the next word (with the blank's quad as its first).
void TextLayout::endWord(char c, Pen& pen) {
    wrapWord(pen);
    ++pen.wordEnds;
    if (c == '\n') {
        newLine(pen);
        return;
    }
    pen.wordStart = positions.size();
    pen.wordStartX = pen.x;
}

void TextLayout::wrapWord(Pen& pen) {
    if (!hasLimit() || pen.x <= maxWidth || pen.wordEnds == 0)
        return;
    const float shift = pen.wordStartX + style_.spaceAdvance;
    const float down = float(currentFont_->lineHeight) * pen.lineYScale;
    for (size_t v = pen.wordStart; v < positions.size(); ++v) {
        positions[v].x -= shift;
        positions[v].y -= down;
    }
    alignLine(pen.lineStart, pen.wordStart, pen.wordStartX);
    pen.lineStart = pen.wordStart;
    pen.y -= down;
    pen.x -= shift;
}

void TextLayout::newLine(Pen& pen) {
    if (pen.lineYScale <= 0.0f)
        pen.lineYScale = 1.0f;
    pen.y -= float(currentFont_->lineHeight) * pen.lineYScale;
    currentFont_->glyph(0);
    alignLine(pen.lineStart, positions.size(), pen.x);
    pen.lineStart = pen.wordStart = positions.size();
    pen.x = pen.wordStartX = pen.lineYScale = 0.0f;
}

void TextLayout::addGlyph(uint32_t character, Pen& pen) {
    const FontGlyph& glyph = currentFont_->glyph(character);
    const TextStyle& s = style_;
    pen.x += (glyph.kerningBefore + s.kerning) * s.xscale;
    const float left = pen.x + s.xscale * glyph.xoffset, right = left + s.xscale * glyph.width;
    const float top = pen.y - s.yscale * glyph.yoffset, bottom = top - s.yscale * glyph.height;
    const auto first = static_cast<uint32_t>(positions.size());
    positions.push_back({left + s.upshear + s.xoffset, top + s.leftshear + s.yoffset, 0.0f});
    positions.push_back({left + s.downshear + s.xoffset, bottom + s.leftshear + s.yoffset, 0.0f});
    positions.push_back({right + s.upshear + s.xoffset, top + s.rightshear + s.yoffset, 0.0f});
    positions.push_back({right + s.downshear + s.xoffset, bottom + s.rightshear + s.yoffset, 0.0f});
    texCoords.push_back({glyph.u0, glyph.vTop, glyph.page});
    texCoords.push_back({glyph.u0, glyph.vBottom, glyph.page});
    texCoords.push_back({glyph.u1, glyph.vTop, glyph.page});
    texCoords.push_back({glyph.u1, glyph.vBottom, glyph.page});
    for (int corner = TextStyle::kTopLeft; corner <= TextStyle::kBottomRight; ++corner) {
        channels.push_back(glyph.channel);
        colours.push_back(s.colour[corner]);
        borderColours.push_back(s.border[corner]);
    }
    indices.insert(indices.end(), {first, first + 1, first + 2, first + 3, kRestartIndex});
    pen.x += glyph.xadvance * s.xscale;
    width = std::max(width, hasLimit() ? maxWidth : pen.x);
    pen.lineYScale = std::max(pen.lineYScale, s.yscale);
}

void TextLayout::alignLine(size_t first, size_t end, float lineWidth) {
    if (alignment == 0)
        return;
    float free = (hasLimit() ? maxWidth : width) - lineWidth;
    if (alignment == 1)
        free *= 0.5f;
    for (size_t v = first; v < end; ++v)
        positions[v].x += free;
}

// Ends the run of the current font and material. An empty run is reused, except the last, which
// is kept so that every text has at least one.
void TextLayout::closeRun(bool last) {
    const auto count = static_cast<uint32_t>(indices.size()) - runStart_;
    if (count == 0 && !last)
        return;
    runs.push_back({runStart_, count, currentFont_ == font ? nullptr : currentFont_,
                    currentMaterial_ == material ? nullptr : currentMaterial_});
    runStart_ = static_cast<uint32_t>(indices.size());
}

} // namespace tq
