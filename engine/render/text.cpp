/*
 * Turns a string into glyph geometry and draws it, either from the text's own vertex array or from
 * a glyph arena. rebuild() checks the length, grows the buffers, fills the inherited layout
 * vectors, copies them to GL and settles the number of passes. draw() and drawFrom() differ in
 * where the glyphs are read from, and both end in drawRuns(). Drawing never lays the string out,
 * so a changed string or width needs rebuild() first.
 */
#include "engine/render/text.h"

#include "engine/core/game_clock.h"
#include "engine/core/log.h"
#include "engine/core/name_id.h"
#include "engine/render/font.h"
#include "engine/render/font_library.h"
#include "engine/render/gl_material.h"
#include "engine/render/transform_state.h"

#include <epoxy/gl.h>

#include <iterator>


namespace tq {
namespace {

constexpr NameId kBorderFlag = hashString("borderFlag");
constexpr NameId kTransparency = hashString("transparency");
constexpr NameId kHueSatLight = hashString("HueSatLight");

// Values per vertex of the five vertex buffers, in location order.
constexpr uint32_t kComponents[] = {3, 3, 1, 4, 4};
// Four corners of a strip plus the restart index that separates it from the next glyph.
constexpr uint32_t kIndicesPerGlyph = 5;
constexpr uint32_t kVerticesPerGlyph = 4;

bool drawsBorders(const GLMaterial* material) { return material && material->hasBoundBorderFlag(); }

// The limit is 67108863 bytes: at 16 floats of 4 bytes for each, the widest buffer takes
// 4294967232 bytes, just under the 32-bit maximum.
bool fitsBuffers(size_t bytes) {
    if (bytes <= Text::kMaxBytes)
        return true;
    logLine("Text: a string of %zu bytes is beyond the %zu a text draws; nothing drawn", bytes, Text::kMaxBytes);
    return false;
}

} // namespace

// The vertex array, its capacity and the arena place are left out, so the copy never shares GL
// buffers or arena slots with its source.
Text::Text(const Text& other)
    : TextLayout(other), transform(other.transform), transformState(other.transformState),
      transparency(other.transparency), hueSatLight(other.hueSatLight), passes(other.passes),
      text_(other.text_) {}

Text::~Text() = default;

void Text::setText(std::string text) {
    text_ = std::move(text);
    rebuild();
}

void Text::rebuild() {
    if (text_.empty() || !fitsBuffers(text_.size())) {
        // Clearing the runs is enough to stop drawing; the buffers stay for a later string.
        runs.clear();
        return;
    }
    Font* start = font ? font : defaultFont();
    if (!start)
        return;
    prepareBuffers(text_.size());
    layout(text_, start);
    // Buffers GL could not make (no context on this thread) take nothing; the layout still measures.
    if (buffersMade())
        upload();
    // Makes the next drawFrom() write the new glyphs even if the arena still holds the old ones.
    placeStale_ = true;
    layoutTime = GameClock::instance().elapsed.load(std::memory_order_relaxed);
    // Counted after the layout, because it examines the materials and fonts of the new runs.
    passes = countPasses();
}

// Buffers sized for the string's bytes (which bound its characters) and grown only.
void Text::prepareBuffers(size_t bytes) {
    // Computed in 64 bits to avoid overflow. A string of 100 bytes reserves 500 indices and 400
    // vertices, even if multi-byte characters make it shorter in glyphs.
    const uint64_t indices = uint64_t{kIndicesPerGlyph} * bytes, vertices = uint64_t{kVerticesPerGlyph} * bytes;
    // Vertices and indices grow by the same string length, so the index capacity alone tells
    // whether all the buffers are large enough.
    if (indexCapacity_ >= indices)
        return;
    const bool first = vertexArray_.vertexBuffers().empty();
    for (uint32_t location = 0; location < 5; ++location) {
        const uint64_t count = vertices * kComponents[location];
        if (!first) {
            vertexArray_.resizeBuffer(location, count);
            continue;
        }
        // Location 2, the channels, holds one unsigned integer per vertex; the other locations
        // hold floats.
        const uint32_t name = location == 2 ? vertexArray_.addUintBuffer(nullptr, count, 1)
                                            : vertexArray_.addFloatBuffer(nullptr, count, kComponents[location],
                                                                          GL_DYNAMIC_DRAW);
        if (!name)
            return;
        vertexArray_.addAttribute(name, location, kComponents[location], 0);
    }
    vertexArray_.setIndexBuffer(nullptr, indices);
    // The capacity is recorded only when all the buffers exist; otherwise the next rebuild comes
    // through here again instead of returning early.
    if (buffersMade())
        indexCapacity_ = indices;
}

bool Text::buffersMade() const {
    return vertexArray_.vertexBuffers().size() == std::size(kComponents) && vertexArray_.indexBuffer().name != 0;
}

void Text::upload() {
    // The order must match kComponents and the attribute locations. Each value takes 4 bytes, so
    // 40 vertices send 480 bytes of positions.
    const void* data[] = {positions.data(), texCoords.data(), channels.data(), colours.data(), borderColours.data()};
    const size_t vertices = positions.size();
    for (uint32_t location = 0; location < 5; ++location)
        glNamedBufferSubData(vertexArray_.vertexBuffers()[location].name, 0,
                             GLsizeiptr(vertices * kComponents[location] * 4), data[location]);
    glNamedBufferSubData(vertexArray_.indexBuffer().name, 0, GLsizeiptr(indices.size() * 4), indices.data());
}

// Two passes when any run draws with a material (of the run, of the text, or of the run's font)
// that has a border flag.
uint32_t Text::countPasses() const {
    for (const TextRun& run : runs) {
        const Font* runFont = run.font ? run.font : font ? font : defaultFont();
        if (drawsBorders(run.material ? run.material : material) || (runFont && drawsBorders(runFont->material)))
            return 2;
    }
    return 1;
}

bool Text::drawable() const { return !runs.empty() && !vertexArray_.vertexBuffers().empty(); }

void Text::draw() {
    if (!drawable())
        return;
    glBindVertexArray(vertexArray_.vao());
    drawRuns(nullptr);
    glBindVertexArray(0);
}

bool Text::drawFrom(GlyphArena& arena) {
    // Nothing to draw counts as success; false is kept for an arena that could not take the
    // glyphs.
    if (runs.empty())
        return true;
    if (placeStale_ || !arena.holds(glyphPlace_)) {
        if (!arena.write(glyphPlace_, *this))
            return false;
        // Cleared only after a successful write, so stale glyphs that were refused are written
        // again at the next call.
        placeStale_ = false;
    }
    arena.bind();
    drawRuns(&arena);
    return true;
}

void Text::drawRuns(const GlyphArena* arena) {
    if (transformState)
        transformState->setModel(transform.world().currentMatrix(), true);
    // Primitive restart is state of each context, and any context may draw the text.
    glEnable(GL_PRIMITIVE_RESTART);
    glPrimitiveRestartIndex(kRestartIndex);
    // The passes form the outer loop, so the borders of all runs are drawn before any fill and
    // cannot cover a neighbour's fill.
    for (uint32_t pass = 1; pass <= passes; ++pass) {
        for (const TextRun& run : runs) {
            if (!drawRun(run, pass, arena))
                return;
        }
    }
}

// False when the run has no font at all, which stops the drawing.
bool Text::drawRun(const TextRun& run, uint32_t pass, const GlyphArena* arena) {
    Font* runFont = run.font ? run.font : font ? font : defaultFont();
    if (!runFont)
        return false;
    // The run's material wins over the text's, and the font's is the last resort. A run with none
    // is skipped while the following runs still draw, unlike a run without a font.
    GLMaterial* runMaterial = run.material ? run.material : material ? material : runFont->material;
    if (!runMaterial)
        return true;
    // A text with a single pass leaves the border flag as the material has it; with two, 1 selects
    // the border and 2 the fill.
    if (passes == 2)
        runMaterial->updateProperty(kBorderFlag, int32_t(pass));
    // These values must be set before bind(), which applies the material's uniforms for this draw.
    runMaterial->updateProperty(kTransparency, transparency);
    runMaterial->updateProperty(kHueSatLight, hueSatLight);
    runMaterial->bind(MaterialBind::kUniforms | MaterialBind::kUseProgram);
    runFont->bindTextures();
    // The arena takes the index position itself, while glDrawElements needs a byte offset: a first
    // index of 10 becomes 40.
    if (arena)
        arena->drawIndices(glyphPlace_, run.firstIndex, run.indexCount);
    else
        glDrawElements(GL_TRIANGLE_STRIP, GLsizei(run.indexCount), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(uintptr_t{4} * run.firstIndex));
    // Other users may share the material, so this text's fade and tint are reset instead of
    // carrying over to their draws.
    runMaterial->updateProperty(kTransparency, 0.0f);
    runMaterial->updateProperty(kHueSatLight, Vector3{});
    return true;
}

} // namespace tq
