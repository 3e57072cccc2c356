/*
 * Reads a strip's settings from XML and turns them into flat vertex arrays by walking the band
 * from left to right, one column at a time. The settings are checked before they are handed over,
 * so the builder divides by the tesselation, the textures and "uv2tiles" without testing them
 * again. The position, wave offset and height factor carry over from tile to tile, which keeps the
 * band closed at the seams. One generator supplies all random values, so adding, removing or
 * moving a draw changes the strip that a given seed produces.
 */
#include "game/presentation/strip_mesh.h"

#include "engine/core/log.h"
#include "engine/core/simplex_noise.h"

#include <tinyxml2.h>

#include <cmath>
#include <random>

namespace {

constexpr int kTextureDraws = 20;
constexpr uint32_t kLowTesselation = 2;
constexpr uint32_t kLowTileShare = 4;

bool readFloats(const tinyxml2::XMLElement& strip, StripSettings& read) {
    const std::pair<const char*, float*> floats[] = {
        {"freq", &read.freq},
        {"amplitude", &read.amplitude},
        {"phase", &read.phase},
        {"flat", &read.flat},
        {"ceiling", &read.ceiling},
        {"noiseamplitude", &read.noiseAmplitude},
        {"noisefreq", &read.noiseFreq},
        {"noisephase", &read.noisePhase},
        {"width", &read.width},
        {"height", &read.height},
        {"widthVariation", &read.widthVariation},
        {"heightVariation", &read.heightVariation},
    };
    bool numbers = true;
    for (const auto& [name, value] : floats) {
        strip.QueryFloatAttribute(name, value);
        numbers = numbers && std::isfinite(*value);
    }
    return numbers;
}

// Both columns at a seam between tiles count: tesselation 3 with 24 tiles gives 4 * 24 * 2 = 192
// vertices.
uint64_t vertexCount(const StripSettings& settings) {
    return (uint64_t{settings.tesselation} + 1) * settings.tiles * 2;
}

} // namespace

bool readStripSettings(const tinyxml2::XMLElement* strip, const std::string& path, StripSettings& out) {
    // Reading goes into a copy, so a refusal leaves the caller's settings as they were. Without a
    // "strip" element the current values still go through the check.
    StripSettings read = out;
    bool numbers = true;
    if (strip) {
        numbers = readFloats(*strip, read);
        strip->QueryUnsignedAttribute("tesselation", &read.tesselation);
        strip->QueryUnsignedAttribute("tiles", &read.tiles);
        strip->QueryUnsignedAttribute("textures", &read.textures);
        strip->QueryUnsignedAttribute("uv2tiles", &read.uv2tiles);
    }
    if (!numbers || read.tesselation == 0 || read.uv2tiles == 0 || read.textures == 0 ||
        vertexCount(read) > kMaxStripVertices) {
        tq::logLine("Tiled strip %s refused: \"strip\" needs numbers, \"tesselation\", \"uv2tiles\" and \"textures\" "
                    "above 0 and at most %llu vertices",
                    tq::escapeForLog(path).c_str(), static_cast<unsigned long long>(kMaxStripVertices));
        return false;
    }
    out = read;
    return true;
}

StripMesh buildStripMesh(StripSettings& settings, bool lowQuality, uint32_t seed) {
    if (lowQuality) {
        settings.tesselation = kLowTesselation;
        // The division drops the remainder: 24 tiles become 6, and fewer than 4 become none, which
        // gives an empty mesh.
        settings.tiles /= kLowTileShare;
    }
    const StripSettings& s = settings;
    std::mt19937 draws(seed);
    std::normal_distribution<float> normal(0, 1);
    std::uniform_int_distribution<uint32_t> textures(0, s.textures - 1);
    const auto tesselation = static_cast<float>(s.tesselation);
    const double noiseOffset = normal(draws) * 10.0;
    float x = -static_cast<float>(s.tiles) * s.width * 0.5f;
    float m = 0;
    float h = 1;
    uint32_t previous = 0;
    float u2 = 0;
    // With tesselation 3 and uv2tiles 4 a step is 1/12, so u2 climbs from 0 to 1 over the twelve
    // steps of four tiles.
    const float du2 = 1 / (tesselation * static_cast<float>(s.uv2tiles));
    StripMesh mesh;
    mesh.positions.reserve(vertexCount(s) * 2);
    mesh.uvs.reserve(vertexCount(s) * 4);
    for (uint32_t j = 0; j < s.tiles; ++j) {
        // An odd draw runs u from 0 to 1, an even one from 0 to -1, which mirrors the tile. With a
        // single texture the draw is 0 each time, so each tile runs to -1.
        const float flip = textures(draws) % 2 == 1 ? 1.0f : -1.0f;
        const float dx = (normal(draws) * s.widthVariation + 1) * s.width / tesselation;
        const float du = flip / tesselation;
        if (j % s.uv2tiles == 0)
            u2 = 0;
        float u = 0;
        uint32_t texture = 0;
        // Draws again while the texture equals the previous tile's. The limit ends the loop when
        // there is just one texture; after it a repeat is accepted.
        for (int draw = 0; draw < kTextureDraws; ++draw) {
            texture = textures(draws);
            if (texture != previous)
                break;
        }
        previous = texture;
        for (uint32_t i = 0; i <= s.tesselation; ++i) {
            // The first column of a tile keeps m and h of the column before it, so both tiles meet
            // in the same two points.
            if (i > 0) {
                const double a = x * s.freq + s.phase;
                const auto noise = [&](double k) { return static_cast<float>(tq::simplexNoise2D(a, noiseOffset + k)); };
                m = std::sin((noise(0) * s.noiseFreq + s.freq) * x + s.phase + noise(4) * s.noisePhase) * s.amplitude +
                    noise(2) * s.noiseAmplitude;
                h = normal(draws) * s.heightVariation + 1;
            }
            const float half = s.height * 0.5f * h;
            // Set outright, because summed steps such as 1/3 may miss the tile's edge by a
            // rounding error.
            if (i == s.tesselation)
                u = flip;
            mesh.positions.insert(mesh.positions.end(), {x, m * s.ceiling + half, x, m * s.flat - half});
            const auto layer = static_cast<float>(texture);
            mesh.uvs.insert(mesh.uvs.end(), {u, 1, u2, layer, u, 0, u2, layer});
            // The last column of a tile does not advance, except at the end of the strip: the next
            // tile starts at the same x with its own texture and u.
            if (!(i == s.tesselation && j + 1 < s.tiles)) {
                x += dx;
                u += du;
                u2 += du2;
            }
        }
    }
    return mesh;
}
