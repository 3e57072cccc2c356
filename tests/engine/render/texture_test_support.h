#pragma once

// Reading textures back in the texture and framebuffer tests.

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tq::test {

inline int levelParameter(uint32_t texture, int level, GLenum name) {
    GLint value = 0;
    glGetTextureLevelParameteriv(texture, level, name, &value);
    return value;
}

// Texel (x, y) of a level and layer (a cube map's face, a 3D texture's slice) as B, G, R, A
// bytes in a little-endian word: 0xAARRGGBB. A compressed level is read whole, since the GL
// reads parts of one only in whole blocks.
inline uint32_t texelAt(uint32_t texture, int level, int layer, int x = 0, int y = 0) {
    if (!levelParameter(texture, level, GL_TEXTURE_COMPRESSED)) {
        uint32_t value = 0;
        glGetTextureSubImage(texture, level, x, y, layer, 1, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, sizeof value, &value);
        return value;
    }
    const int width = levelParameter(texture, level, GL_TEXTURE_WIDTH);
    const int height = levelParameter(texture, level, GL_TEXTURE_HEIGHT);
    const int layers = std::max(1, levelParameter(texture, level, GL_TEXTURE_DEPTH));
    std::vector<uint32_t> texels(static_cast<size_t>(width) * height * layers);
    glGetTextureImage(texture, level, GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(texels.size() * 4),
                      texels.data());
    return texels.at((static_cast<size_t>(layer) * height + y) * width + x);
}

inline int textureParameter(uint32_t texture, GLenum name) {
    GLint value = 0;
    glGetTextureParameteriv(texture, name, &value);
    return value;
}

// A texture file of the kind that makes an empty RGBA8 texture with mipmaps from "rawimage"
// attributes such as width="8" height="4".
inline std::string rawTextureXml(const char* kind, const char* sizeAttributes) {
    return std::string("<texture rid=\"") + kind + "\"><sampler><filter>linear</filter><mipmap>linear</mipmap>"
           "<compression>RGBA8</compression></sampler><rawimage " + sizeAttributes + "/></texture>";
}

// Colours of solid DXT1 blocks and of BGRA images, as texelAt reads them.
inline constexpr uint16_t kRed565 = 0xF800, kGreen565 = 0x07E0, kBlue565 = 0x001F, kWhite565 = 0xFFFF;
inline constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

} // namespace tq::test
