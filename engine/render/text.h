#pragma once

#include "engine/core/hierarchy_transform.h"
#include "engine/core/vector.h"
#include "engine/render/gl_vertex_array.h"
#include "engine/render/glyph_arena.h"
#include "engine/render/text_layout.h"

#include <cstdint>
#include <string>

namespace tq {

class TransformState;

// A UTF-8 text laid out with a bitmap font (see TextLayout) into its own vertex array and drawn as
// triangle strips with primitive restart: one draw per run of glyphs that share a font and a
// material, in one pass, or in two (border, then fill) when a material of the text draws borders.
// The runs are the text's draw ranges: a text without runs draws nothing.
// Owners (text entities, user-interface texts) set maxWidth, alignment, font, material,
// transparency, hueSatLight and transformState directly, then rebuild and draw on a thread
// with a current GL context.
class Text : public TextLayout {
public:
    Text() = default;
    // Copies the placement, the string, the settings and the runs; the copy's vertex array is
    // empty, so it draws nothing until rebuilt.
    Text(const Text& other);
    Text& operator=(const Text&) = delete;
    virtual ~Text();

    // Stores the string and rebuilds.
    void setText(std::string text);
    const std::string& text() const { return text_; }

    // The longest string, in bytes, whose buffers fit the 32-bit sizes of the vertex array: the
    // widest buffer holds four vertices of four floats per byte.
    static constexpr size_t kMaxBytes = 0xFFFFFFFFu / (4 * 4 * 4);

    // Lays the string out and uploads it. An empty string, or one longer than kMaxBytes (refused
    // with a log line), leaves nothing to draw; without any font (the text's or the default one)
    // the previous geometry stays.
    void rebuild();
    // Draws the runs with their materials, binding each font's glyph textures.
    void draw();
    // The same draws from the arena, with its vertex array bound: the glyphs are written there
    // at the first draw after each layout. False, nothing drawn, when the arena cannot hold them.
    bool drawFrom(GlyphArena& arena);
    // Gives the text's slots in the arena up (nothing when they are in another).
    void leave(GlyphArena& arena) const { arena.release(glyphPlace_); }

    HierarchyTransform transform;
    TransformState* transformState = nullptr;
    float transparency = 0.0f;
    Vector3 hueSatLight{};
    uint32_t passes = 1;
    double layoutTime = 0.0;  // the global clock's elapsed time at the last layout

protected:
    std::string text_;

private:
    void prepareBuffers(size_t bytes);
    void upload();
    // True once every vertex buffer and the index buffer exist.
    bool buffersMade() const;
    uint32_t countPasses() const;
    bool drawable() const;
    void drawRuns(const GlyphArena* arena);
    bool drawRun(const TextRun& run, uint32_t pass, const GlyphArena* arena);

    GLVertexArray vertexArray_;
    uint64_t indexCapacity_ = 0;
    GlyphPlace glyphPlace_;
    // Laid out again since the glyphs were last written to an arena.
    bool placeStale_ = true;
};

} // namespace tq
