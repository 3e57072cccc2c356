#pragma once

#include "engine/core/matrix.h"
#include "engine/core/resource_manager.h"
#include "engine/core/task_worker.h"
#include "engine/render/transform_state.h"
#include "engine/scene/particle_system.h"
#include "tests/support/colour_target.h"
#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

namespace tq::test {

// Where the particle GL tests draw, with the game's particle material: a 64 x 64 colour target
// seen through an orthographic camera over world x and y from -4 to 4 (8 pixels a unit, the
// origin between pixels 31 and 32; GL's rows, y up), blending as the scene pass does. Needs the
// GL test context current.
struct ParticleStage {
    static constexpr int kSize = 64;
    static constexpr float kPixelsPerUnit = 8;
    // The last layer of the game's sprite texture.
    static constexpr float kLastSprite = 27;

    bool make() {
        if (!target.make(kSize, kSize))
            return false;
        const float half = kSize / kPixelsPerUnit / 2;
        transforms.setProjection(Matrix4x4::orthographic(-half, half, -half, half, -1, 1), false);
        transforms.block().viewport = {0, 0, kSize, kSize};
        transforms.bindAt(0);
        transforms.upload();
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        return true;
    }

    // The pixel (column or row) of a world coordinate.
    static int pixelOf(float world) { return static_cast<int>(world * kPixelsPerUnit + kSize / 2); }

    // Pixels that are not transparent black, within [x0, x1) x [y0, y1).
    int litPixels(int x0, int y0, int x1, int y1) {
        glFinish();
        std::vector<uint32_t> pixels(kSize * kSize);
        glGetTextureImage(target.texture.glName(), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                          static_cast<GLsizei>(pixels.size() * sizeof(uint32_t)), pixels.data());
        int lit = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                lit += pixels[static_cast<size_t>(y * kSize + x)] != 0;
        return lit;
    }
    int litPixels() { return litPixels(0, 0, kSize, kSize); }

    WorkingDirectory cwd{sourceDir()};
    ResourceManager manager;
    TaskWorker pool;
    TransformState transforms;
    ColourTarget target;
};

// A particle standing still for a long life: sprite `id`, `size` units across, at (x, y).
inline Particle standingParticle(float id, float size, float x, float y) {
    Particle p;
    p.position = {x, y, 0};
    p.lifetime = 1000;
    p.id = id;
    p.size = size;
    p.damping = 1;
    p.bounce = -1000;
    return p;
}

} // namespace tq::test
