#pragma once

#include "engine/core/vector.h"
#include "engine/render/text_style.h"

#include <cfloat>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tq {

class Font;
class GLMaterial;

// Consecutive glyphs drawn with one font and one material. Null means the text's own.
struct TextRun {
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    Font* font = nullptr;
    GLMaterial* material = nullptr;
};

// Lays a UTF-8 text out into glyph quads on the CPU: a pen advancing with kerning and scale,
// lines broken at newlines and, with a width limit, wrapped between words; lines aligned; inline
// style tags "[[key=value]]" that change colours, shear, offsets, kerning, scale, and the font or
// material (both looked up in the font library).
//
// Each glyph gives four vertices (top-left, bottom-left, top-right, bottom-right; y goes down
// from 0) and five indices, the last the strip restart index. Runs split the indices where the
// font or material changes.
class TextLayout {
public:
    static constexpr float kNoLimit = FLT_MAX;
    static constexpr uint32_t kRestartIndex = 0xFFFFFFFF;

    // Set by the owner before a layout.
    float maxWidth = kNoLimit;
    uint8_t alignment = 0;  // 0 left, 1 centred, anything else right
    Font* font = nullptr;   // the text's font; null lays out with the font given to layout
    GLMaterial* material = nullptr;

    // Lays the text out with the start font (the text's font or else the default one), which must
    // not be null. Replaces every result below.
    void layout(std::string_view text, Font* startFont);

    // Results of the last layout.
    float width = 0.0f, height = 0.0f;
    std::vector<Vector3> positions;  // x, y, 0
    std::vector<Vector3> texCoords;  // u, v, page
    std::vector<uint32_t> channels;
    std::vector<Vector4> colours, borderColours;
    std::vector<uint32_t> indices;
    std::vector<TextRun> runs;

private:
    struct Pen {
        float x = 0.0f, y = 0.0f;
        size_t lineStart = 0, wordStart = 0;  // vertex indices
        float wordStartX = 0.0f;
        float lineYScale = 0.0f;  // the largest yscale of the line
        uint32_t wordEnds = 0;
    };

    bool hasLimit() const { return maxWidth < kNoLimit; }
    void reset();
    float measure(std::string_view text);
    size_t applyTag(std::string_view text, size_t at, bool laying);
    void applyFontOrMaterial(std::string_view key, std::string_view value, bool laying);
    void refreshSpaceAdvance();
    void endWord(char c, Pen& pen);
    void wrapWord(Pen& pen);
    void newLine(Pen& pen);
    void addGlyph(uint32_t character, Pen& pen);
    void alignLine(size_t first, size_t end, float lineWidth);
    void closeRun(bool last);

    Font* currentFont_ = nullptr;
    GLMaterial* currentMaterial_ = nullptr;
    Font* startFont_ = nullptr;
    TextStyle style_;
    uint32_t runStart_ = 0;
};

} // namespace tq
