/*
 * Packs the glyphs of many texts into one set of shared buffers and hands out slots by moving a
 * single end marker forward. A text keeps a place stamped with the arena's generation; write()
 * reuses it while the stamp matches and it is large enough, and otherwise takes new slots. When
 * the slots run out, the arena changes generation, growing if needed, which makes all earlier
 * places stale at once. Released slots only lower the held count, which decides whether to grow.
 */
#include "engine/render/glyph_arena.h"

#include "engine/render/text_layout.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>

namespace tq {
namespace {

// Values per vertex of the five vertex buffers, in location order (a text's own layout).
constexpr std::array<uint32_t, 5> kComponents = {3, 3, 1, 4, 4};
// These two sizes turn a slot number into buffer offsets in both upload and drawIndices, so
// allocation, writing and drawing must all agree on them.
constexpr uint32_t kVerticesPerSlot = 4;
constexpr uint32_t kIndicesPerSlot = 5;

// Generations are unique across arenas, so that a place written in an arena that is gone never
// matches another's.
std::atomic<uint64_t> lastGeneration{0};

// The first value given out is 1, which leaves 0 free to mean a place that was never written.
uint64_t newGeneration() { return lastGeneration.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t slotsFor(const TextLayout& layout) {
    const size_t vertices = layout.positions.size(), indices = layout.indices.size();
    // Rounds both needs up and takes the larger: 4 vertices with 9 indices need 1 and 2 slots, so
    // 2.
    const size_t slots = std::max((vertices + kVerticesPerSlot - 1) / kVerticesPerSlot,
                                  (indices + kIndicesPerSlot - 1) / kIndicesPerSlot);
    // Capping just above the maximum keeps the cast from wrapping while write() still sees the
    // layout as too long.
    return static_cast<uint32_t>(std::min<size_t>(slots, GlyphArena::kMaxSlots + 1));
}

// Room for `slots` more slots than in use after a packed rewrite of `held`, doubling.
uint32_t grownCapacity(uint32_t capacity, uint32_t held, uint32_t slots) {
    uint32_t grown = std::max(capacity, GlyphArena::kInitialSlots);
    // The extra 1 is the quad's slot. With capacity 512 and 10 slots wanted, 100 held stays at
    // 512, but 300 held doubles to 1024 because 600 exceeds 512.
    while (grown < GlyphArena::kMaxSlots && (held + slots + 1 > grown || held * 2 > grown))
        grown *= 2;
    return std::min(grown, GlyphArena::kMaxSlots);
}

} // namespace

void GlyphArena::reset(uint32_t slots) {
    // Clearing first makes buffer index, attribute location and kComponents index coincide, which
    // take() and upload() rely on.
    array_.clear();
    slots = std::clamp(slots, 1u, kMaxSlots);
    for (uint32_t location = 0; location < kComponents.size(); ++location) {
        const uint64_t count = uint64_t{slots} * kVerticesPerSlot * kComponents[location];
        const uint32_t name = location == 2 ? array_.addUintBuffer(nullptr, count, 1)
                                            : array_.addFloatBuffer(nullptr, count, kComponents[location],
                                                                    GL_DYNAMIC_DRAW);
        array_.addAttribute(name, location, kComponents[location], 0);
    }
    array_.setIndexBuffer(nullptr, uint64_t{slots} * kIndicesPerSlot);
    capacity_ = buffersMade() ? slots : 0;
    generation_.store(newGeneration(), std::memory_order_relaxed);
    // Slot 0 is the quad's, so texts start at 1.
    next_ = 1;
    held_.store(0, std::memory_order_relaxed);
    if (capacity_)
        writeQuad();
}

bool GlyphArena::buffersMade() const {
    return array_.vertexBuffers().size() == kComponents.size() && array_.indexBuffer().name != 0;
}

bool GlyphArena::holds(const GlyphPlace& place) const {
    // A new arena and an unwritten place both have generation 0; the capacity test keeps them from
    // matching. The array belongs to the caller and may have been cleared, so its buffers are
    // checked too.
    return place.generation == generation_.load(std::memory_order_relaxed) && capacity_ && buffersMade();
}

bool GlyphArena::write(GlyphPlace& place, const TextLayout& layout) {
    if (!capacity_ || !buffersMade())
        return false;
    const uint32_t slots = slotsFor(layout);
    // One slot less than the maximum, since the quad always occupies slot 0.
    if (slots > kMaxSlots - 1)
        return false;
    if (!holds(place) || place.slots < slots) {
        // Giving up the old slots before taking new ones keeps them out of the held count that
        // take() uses to choose the capacity.
        release(place);
        if (!take(place, slots))
            return false;
    }
    upload(place, layout);
    return true;
}

// Slots from the end of those in use; a new generation when they run out. The buffers keep their
// names when they grow, so the vertex array object stays valid and bound.
bool GlyphArena::take(GlyphPlace& place, uint32_t slots) {
    if (next_ + slots > capacity_) {
        const uint32_t grown = grownCapacity(capacity_, held_.load(std::memory_order_relaxed), slots);
        if (grown != capacity_) {
            // Resizing discards the contents of every buffer, so the quad is written again, and
            // the new generation below makes all texts rewrite theirs. Without growth the quad
            // survives, as texts restart at slot 1.
            for (size_t buffer = 0; buffer < kComponents.size(); ++buffer)
                array_.resizeBuffer(buffer, uint64_t{grown} * kVerticesPerSlot * kComponents[buffer]);
            array_.setIndexBuffer(nullptr, uint64_t{grown} * kIndicesPerSlot);
            capacity_ = grown;
            writeQuad();
        }
        generation_.store(newGeneration(), std::memory_order_relaxed);
        next_ = 1;
        held_.store(0, std::memory_order_relaxed);
        if (next_ + slots > capacity_)
            return false;
    }
    place = {generation_.load(std::memory_order_relaxed), next_, slots};
    next_ += slots;
    held_.fetch_add(slots, std::memory_order_relaxed);
    return true;
}

void GlyphArena::release(const GlyphPlace& place) {
    // A stale place must not be subtracted, because the held count was reset to 0 when its
    // generation ended.
    if (place.slots && place.generation == generation_.load(std::memory_order_relaxed))
        held_.fetch_sub(place.slots, std::memory_order_relaxed);
}

void GlyphArena::writeQuad() {
    static constexpr float kCorners[] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, -0.5f, 0.5f, 0, 0.5f, 0.5f, 0};
    // Fills the first four vertices of the position buffer, which are slot 0.
    glNamedBufferSubData(array_.vertexBuffers()[0].name, 0, sizeof kCorners, kCorners);
}

void GlyphArena::upload(const GlyphPlace& place, const TextLayout& layout) {
    const void* data[] = {layout.positions.data(), layout.texCoords.data(), layout.channels.data(),
                          layout.colours.data(), layout.borderColours.data()};
    const size_t vertices = layout.positions.size();
    // Each layout array must hold at least as many vertices as positions does. For a place
    // starting at slot 3, positions go to byte 3 * 4 * 12 = 144 and indices to byte 3 * 5 * 4 =
    // 60.
    for (uint32_t location = 0; location < kComponents.size(); ++location) {
        const size_t valueBytes = size_t{kComponents[location]} * 4;
        glNamedBufferSubData(array_.vertexBuffers()[location].name,
                             GLintptr(size_t{place.first} * kVerticesPerSlot * valueBytes),
                             GLsizeiptr(vertices * valueBytes), data[location]);
    }
    glNamedBufferSubData(array_.indexBuffer().name, GLintptr(size_t{place.first} * kIndicesPerSlot * 4),
                         GLsizeiptr(layout.indices.size() * 4), layout.indices.data());
}

void GlyphArena::bind() { glBindVertexArray(array_.vao()); }

void GlyphArena::drawIndices(const GlyphPlace& place, uint32_t first, uint32_t count) const {
    const uintptr_t offset = (uintptr_t{place.first} * kIndicesPerSlot + first) * 4;
    // Indices are stored relative to the text's own first vertex, and the base vertex shifts them
    // to its slots. For slot 3 and first 5, reading starts at byte 80 with base vertex 12, so a
    // text can move without changing its indices.
    glDrawElementsBaseVertex(GL_TRIANGLE_STRIP, GLsizei(count), GL_UNSIGNED_INT, reinterpret_cast<const void*>(offset),
                             GLint(place.first * kVerticesPerSlot));
}

} // namespace tq
