#pragma once

#include "engine/render/gl_vertex_array.h"

#include <atomic>
#include <cstdint>

namespace tq {

class TextLayout;

// Where a text's glyphs sit in a glyph arena: the arena's generation they were written in (0:
// nowhere), the first glyph slot and how many slots the text holds.
struct GlyphPlace {
    uint64_t generation = 0;
    uint32_t first = 0;
    uint32_t slots = 0;
};

// One vertex array shared by many texts and the interface's unit quad, so that all the draws of
// an interface frame read the same vertex state and differ only in their offsets. The software
// rasterizer revalidates its vertex state at the first draw after the bound vertex array or its
// buffers change, which cost a text about twice its draw.
//
// The five vertex buffers have a text's own locations and formats (position, texture coordinates
// with the page, channels, colour, border colour) and an index buffer; a glyph slot is four
// vertices and five indices. Slot 0 holds the unit quad: four corners of a square about 0 (z 0)
// in strip order, drawn with glDrawArrays(GL_TRIANGLE_STRIP, 0, 4).
//
// Texts take slots from the end of those in use; a text that outgrows its slots takes new ones.
// When no slots are left the arena starts a new generation, twice as large when more than half
// of its slots are held: every text then writes itself again, packed, before its next draw.
// Game thread only, with a GL context, except release (any thread, a counter).
class GlyphArena {
public:
    static constexpr uint32_t kInitialSlots = 512;
    // The most slots an arena grows to (32 MiB for each four-value buffer); longer texts draw
    // from their own buffers.
    static constexpr uint32_t kMaxSlots = 1u << 19;

    // The arena fills the given array, which outlives it.
    explicit GlyphArena(GLVertexArray& array) : array_(array) {}
    GlyphArena(const GlyphArena&) = delete;
    GlyphArena& operator=(const GlyphArena&) = delete;

    // Clears the array, makes its buffers for `slots` slots (at least the quad's) and writes the
    // quad. Every place written before is stale after it.
    void reset(uint32_t slots = kInitialSlots);
    // True when the place's glyphs are in the buffers now.
    bool holds(const GlyphPlace& place) const;
    // Writes the layout's glyphs at its place, taking new slots when the place is stale or too
    // small. False, nothing written, when the array has no buffers (cleared) or the glyphs need
    // more than kMaxSlots.
    bool write(GlyphPlace& place, const TextLayout& layout);
    // Gives the place's slots up; they are reused from the next generation on.
    void release(const GlyphPlace& place);
    // Binds the array's vertex array object (made on the first call).
    void bind();
    // Draws `count` indices of the place's text from its index `first`, as a strip, with the
    // array bound.
    void drawIndices(const GlyphPlace& place, uint32_t first, uint32_t count) const;

    uint32_t capacity() const { return capacity_; }
    uint32_t slotsHeld() const { return held_.load(std::memory_order_relaxed); }

private:
    bool buffersMade() const;
    bool take(GlyphPlace& place, uint32_t slots);
    void writeQuad();
    void upload(const GlyphPlace& place, const TextLayout& layout);

    GLVertexArray& array_;
    // Read by release on any thread.
    std::atomic<uint64_t> generation_{0};
    uint32_t capacity_ = 0;
    uint32_t next_ = 0;
    std::atomic<uint32_t> held_{0};
};

} // namespace tq
