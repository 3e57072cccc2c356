#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

namespace tq {

// How a texture samples, as every texture kind reads it from its "sampler" element. The
// defaults are those of a texture file without a "sampler" element.
struct SamplerSettings {
    uint32_t minFilter = 0x2703;                           // GL_LINEAR_MIPMAP_LINEAR
    std::vector<uint32_t> wrap{0x2901, 0x2901, 0x2901};    // S, T, R: GL_REPEAT
    float anisotropy = 1.0f;
    uint32_t internalFormat = 0;                           // 0: take it from the image
    std::optional<std::array<float, 4>> borderColor = std::array<float, 4>{};
    uint32_t compareFunc = 0;                              // 0: no depth comparison
};

// The GL minification filter of a "filter" and a "mipmap" word ("nearest" or "linear").
uint32_t minFilterFor(std::string_view filter, std::string_view mipmap);

// True for the four mipmap minification filters.
bool isMipmapFilter(uint32_t minFilter);

// Updates the settings from the children of a "sampler" element ("filter", "mipmap", "clamp",
// "anisotropy", "compression", "depth", "border"). The min filter is always rebuilt, so a
// sampler without "filter" gives GL_NEAREST.
void readSampler(const tinyxml2::XMLElement& sampler, SamplerSettings& settings);

// Binds the texture to the target and sets its wrap, filter, anisotropy (clamped to the GL's
// maximum unless told not to), comparison and border parameters; cube-map targets also switch
// on seamless filtering for the context. The texture stays bound.
void applySampler(uint32_t target, uint32_t texture, const SamplerSettings& settings,
                  bool clampAnisotropy = true);

// Storage levels for a size and min filter: a full chain under a mipmap filter, else 1.
uint32_t mipLevelCount(uint32_t width, uint32_t height, uint32_t minFilter);

} // namespace tq
