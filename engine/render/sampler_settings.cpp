/*
 * Translates the words of a "sampler" element into GL enums held in SamplerSettings, and later
 * writes those settings to a texture. Reading needs no GL context, while applySampler needs a
 * current one. Apart from the min filter, a setting whose child element is absent keeps its
 * earlier value, so settings can be filled in advance. The min filter also decides how many
 * storage levels mipLevelCount asks for.
 */
#include "engine/render/sampler_settings.h"

#include "engine/render/texture_format.h"

#include <epoxy/gl.h>
#include <tinyxml2.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <sstream>
#include <string>

namespace tq {
namespace {

// A missing child and an empty one both give empty text, so callers that must tell them apart test
// FirstChildElement themselves. The view points into the XML document and lasts only as long as
// that text does.
std::string_view childText(const tinyxml2::XMLElement& parent, const char* name) {
    const tinyxml2::XMLElement* child = parent.FirstChildElement(name);
    const char* text = child ? child->GetText() : nullptr;
    return text ? text : "";
}

uint32_t wrapFor(const std::string& word) {
    if (word == "edge")
        return GL_CLAMP_TO_EDGE;
    if (word == "mirror" || word == "mirrored")
        return GL_MIRRORED_REPEAT;
    if (word == "edgemirror" || word == "edgemirrored")
        return GL_MIRROR_CLAMP_TO_EDGE;
    if (word == "border")
        return GL_CLAMP_TO_BORDER;
    return GL_REPEAT;
}

void readClamp(std::string_view text, SamplerSettings& settings) {
    // The caller may hand in fewer than three modes; the loop below writes indices 0 to 2.
    if (settings.wrap.size() < 3)
        settings.wrap.resize(3, GL_REPEAT);
    std::istringstream words{std::string(text)};
    // The last word read carries over to the axes without one: "edge" sets all three, "edge
    // mirror" gives S edge and T and R mirror, and empty text gives repeat.
    std::string word = "repeat";
    for (int axis = 0; axis < 3; ++axis) {
        std::string next;
        if (words >> next)
            word = next;
        settings.wrap[axis] = wrapFor(word);
    }
}

void readBorder(std::string_view text, SamplerSettings& settings) {
    // Components the text does not reach keep their earlier value: "1 0.5" changes red and green
    // and leaves blue and alpha. Without an earlier colour they are 0.
    std::array<float, 4> colour = settings.borderColor.value_or(std::array<float, 4>{});
    std::istringstream numbers{std::string(text)};
    for (float& component : colour) {
        // A failed extraction can store 0 in its target, so the number goes through a local and
        // the component stays untouched.
        float value = 0.0f;
        if (!(numbers >> value))
            break;
        component = value;
    }
    settings.borderColor = colour;
}

} // namespace

uint32_t minFilterFor(std::string_view filter, std::string_view mipmap) {
    if (filter == "nearest") {
        if (mipmap == "nearest")
            return GL_NEAREST_MIPMAP_NEAREST;
        return mipmap == "linear" ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST;
    }
    if (filter == "linear") {
        if (mipmap == "nearest")
            return GL_LINEAR_MIPMAP_NEAREST;
        return mipmap == "linear" ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
    }
    // An unknown or missing filter word also discards the mipmap word.
    return GL_NEAREST;
}

bool isMipmapFilter(uint32_t minFilter) {
    // The four mipmap filters have consecutive enum values, 0x2700 to 0x2703, so a range test
    // covers them; GL_NEAREST and GL_LINEAR lie below.
    return minFilter >= GL_NEAREST_MIPMAP_NEAREST && minFilter <= GL_LINEAR_MIPMAP_LINEAR;
}

void readSampler(const tinyxml2::XMLElement& sampler, SamplerSettings& settings) {
    const std::string_view filter = childText(sampler, "filter");
    const std::string_view mipmap = childText(sampler, "mipmap");
    if (sampler.FirstChildElement("clamp"))
        readClamp(childText(sampler, "clamp"), settings);
    if (sampler.FirstChildElement("anisotropy")) {
        // sscanf needs a terminated string, which a view does not promise. Text that is no number
        // leaves the anisotropy as it was.
        const std::string text(childText(sampler, "anisotropy"));
        float value = 0.0f;
        if (std::sscanf(text.c_str(), "%f", &value) == 1)
            settings.anisotropy = value;
    }
    if (sampler.FirstChildElement("compression"))
        settings.internalFormat = formatByName(childText(sampler, "compression"));
    if (sampler.FirstChildElement("depth"))
        settings.compareFunc = formatByName(childText(sampler, "depth"));
    if (sampler.FirstChildElement("border"))
        readBorder(childText(sampler, "border"), settings);
    settings.minFilter = minFilterFor(filter, mipmap);
}

void applySampler(uint32_t target, uint32_t texture, const SamplerSettings& settings, bool clampAnisotropy) {
    std::vector<uint32_t> wrap = settings.wrap;
    // Works on a copy, since the settings are const and may hold fewer than the three modes
    // indexed below.
    wrap.resize(std::max<size_t>(wrap.size(), 3), GL_REPEAT);
    glBindTexture(target, texture);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap[0]));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap[1]));
    glTexParameteri(target, GL_TEXTURE_WRAP_R, static_cast<GLint>(wrap[2]));
    // Magnification has no mipmap filters, so the min filter cannot be passed on; every value but
    // plain GL_NEAREST magnifies linearly.
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, settings.minFilter == GL_NEAREST ? GL_NEAREST : GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(settings.minFilter));
    float anisotropy = settings.anisotropy;
    if (clampAnisotropy) {
        // Stays 1 if the query writes nothing, which turns the clamp below into no anisotropy.
        GLfloat maximum = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maximum);
        // With a maximum of 8, a setting of 16 becomes 8 and a setting of 0 becomes 1, the least
        // value GL accepts.
        anisotropy = std::max(1.0f, std::min(anisotropy, maximum));
    }
    glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    // With 0 the texture's comparison state is left alone, not switched off.
    if (settings.compareFunc != 0) {
        glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, static_cast<GLint>(settings.compareFunc));
    }
    if (settings.borderColor)
        glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, settings.borderColor->data());
    if (target == GL_TEXTURE_CUBE_MAP || target == GL_TEXTURE_CUBE_MAP_ARRAY)
        glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
}

uint32_t mipLevelCount(uint32_t width, uint32_t height, uint32_t minFilter) {
    if (!isMipmapFilter(minFilter))
        return 1;
    // The bit width of the longer side counts the halvings down to 1: 256 gives 9 levels, and so
    // does 300 by 200. The 1u makes a 0 by 0 size give one level.
    return static_cast<uint32_t>(std::bit_width(std::max({width, height, 1u})));
}

} // namespace tq
