#pragma once

#include <cstdint>

namespace tq {

// A draw range over a list of 32-bit indices, as mesh files, vertex arrays and surface nodes
// store it: four 32-bit words, with no padding, so that lists of them are read and written whole.
struct MeshSection {
    // The caller's number for the range; carried, never interpreted.
    uint32_t label = 0;
    // First index, counted in indices, not bytes.
    uint32_t start = 0;
    uint32_t count = 0;
    // The material slot of the renderable that draws these indices.
    uint32_t material = 0;

    // Culling groups sections by their material slot read as a signed key.
    int32_t key() const { return static_cast<int32_t>(material); }

    friend bool operator==(const MeshSection&, const MeshSection&) = default;
};
static_assert(sizeof(MeshSection) == 16, "a section is four 32-bit words");

} // namespace tq
