#pragma once

// Reading textures back in the texture and framebuffer tests.

#include <epoxy/gl.h>

#include <cstdint>

namespace tq::test {

// Texel (x, y) of a level and layer (a cube map's face, a 3D texture's slice) as B, G, R, A
// bytes in a little-endian word: 0xAARRGGBB.
inline uint32_t texelAt(uint32_t texture, int level, int layer, int x = 0, int y = 0) {
    uint32_t value = 0;
    glGetTextureSubImage(texture, level, x, y, layer, 1, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, sizeof value, &value);
    return value;
}

inline int levelParameter(uint32_t texture, int level, GLenum name) {
    GLint value = 0;
    glGetTextureLevelParameteriv(texture, level, name, &value);
    return value;
}

inline int textureParameter(uint32_t texture, GLenum name) {
    GLint value = 0;
    glGetTextureParameteriv(texture, name, &value);
    return value;
}

// Colours of solid DXT1 blocks and of BGRA images, as texelAt reads them.
inline constexpr uint16_t kRed565 = 0xF800, kGreen565 = 0x07E0, kBlue565 = 0x001F, kWhite565 = 0xFFFF;
inline constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

} // namespace tq::test
