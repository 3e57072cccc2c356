#pragma once

#include "engine/render/framebuffer.h"
#include "engine/render/gl_texture_2d.h"
#include "engine/render/sampler_settings.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

namespace tq::test {

// What a GL test draws into: an RGBA8 texture without filtering as the colour attachment of a
// framebuffer. make() binds it for drawing with a viewport over it, cleared to transparent black.
class ColourTarget {
public:
    // False when the texture could not be made (nothing is bound then).
    bool make(uint32_t width, uint32_t height) {
        SamplerSettings settings;
        settings.minFilter = GL_NEAREST;
        settings.internalFormat = GL_RGBA8;
        texture.clear();
        if (texture.create(width, height, settings) == 0)
            return false;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.attachColor(&texture, -1));
        glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
        clear();
        return true;
    }

    void clear() {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // The pixel as B, G, R, A bytes of a little-endian word (0xAARRGGBB), after what was drawn
    // has finished.
    uint32_t pixel(int x, int y) {
        glFinish();
        uint32_t value = 0;
        glGetTextureSubImage(texture.glName(), 0, x, y, 0, 1, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, sizeof value, &value);
        return value;
    }
    // Every pixel, row by row from the bottom, as pixel() gives them.
    std::vector<uint32_t> image() {
        glFinish();
        std::vector<uint32_t> pixels(static_cast<size_t>(texture.width()) * texture.height());
        glGetTextureImage(texture.glName(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                          static_cast<GLsizei>(pixels.size() * sizeof(uint32_t)), pixels.data());
        return pixels;
    }

    GLTexture2D texture;
    Framebuffer framebuffer;
};

} // namespace tq::test
