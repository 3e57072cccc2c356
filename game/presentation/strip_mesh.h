#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

// The mesh of a tiled strip as plain numbers, apart from drawing: a long horizontal band of
// tiles whose upper and lower edges follow a sine wave perturbed by simplex noise, each tile a
// random texture of an atlas, mirrored or not. TiledStrip uploads it; the fuzz target and the
// tests read it without a GL context.

// The "strip" element of a tiled strip.
struct StripSettings {
    float freq = 1;
    float amplitude = 1;
    float phase = 0;
    // How much of the wave the lower edge ("flat") and the upper edge ("ceiling") follow.
    float flat = 1;
    float ceiling = 1;
    float noiseAmplitude = 0;
    float noiseFreq = 0;
    float noisePhase = 0;
    float width = 1;
    float height = 1;
    float widthVariation = 0;
    float heightVariation = 0;
    // Columns per tile, less one.
    uint32_t tesselation = 1;
    uint32_t tiles = 1;
    uint32_t textures = 1;
    // Tiles the second texture coordinate spans before it starts again.
    uint32_t uv2tiles = 4;
};

// A strip of more vertices is refused.
inline constexpr uint64_t kMaxStripVertices = 1u << 20;

// Reads "strip" over the settings; a missing attribute keeps its value. False, with one log line
// naming the file, for "tesselation", "uv2tiles" or "textures" 0, a value that is no number, or
// more than kMaxStripVertices vertices.
bool readStripSettings(const tinyxml2::XMLElement* strip, const std::string& path, StripSettings& out);

// Two channels of (tesselation + 1) x tiles x 2 vertices, in pairs (upper, lower) from left to
// right: positions (x, y) and texture coordinates (u, v, u2, texture index).
struct StripMesh {
    std::vector<float> positions;
    std::vector<float> uvs;

    size_t vertexCount() const { return positions.size() / 2; }
};

// The mesh of the settings, centred on x 0, from a Mersenne Twister of the seed. Low quality
// makes the tesselation 2 and a quarter of the tiles, in the settings too.
StripMesh buildStripMesh(StripSettings& settings, bool lowQuality, uint32_t seed);
