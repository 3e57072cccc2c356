/*
 * Turns one scene entry into a picture and its probe results. renderScene makes the target and a
 * fresh stage, runScene steps the scene to its frame, drawMoment paints it, and readPicture
 * fetches the pixels the probes are checked on. Time comes from a tick counter that moves by a
 * fixed step for each frame, and the random numbers from the entry's seed, so neither depends on
 * the machine's speed.
 */
#include "tools/lookbook/look_book.h"

#include "engine/core/game_clock.h"
#include "engine/core/resource_manager.h"
#include "engine/core/task_worker.h"
#include "engine/render/framebuffer.h"
#include "engine/render/gl_texture_2d.h"
#include "engine/render/sampler_settings.h"
#include "engine/render/transform_state.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <memory>

namespace tq::lookbook {
namespace {

constexpr int64_t kTicksPerSecond = 1'000'000'000;

// The picture's colour target: an RGBA8 texture in a framebuffer of its own.
struct Target {
    bool make(uint32_t width, uint32_t height) {
        SamplerSettings settings;
        settings.minFilter = GL_NEAREST;
        settings.internalFormat = GL_RGBA8;
        return texture.create(width, height, settings) != 0 && framebuffer.attachColor(&texture, -1) != 0;
    }

    // Declared before the framebuffer it is attached to, so it is destroyed after it.
    GLTexture2D texture;
    Framebuffer framebuffer;
};

// The plain pass of the look book: the background, then the scene, blended over it by its alpha
// with the picture kept opaque.
void drawMoment(Scene& scene, Stage& stage, const Target& target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer.glName());
    glViewport(0, 0, static_cast<GLsizei>(stage.width), static_cast<GLsizei>(stage.height));
    const Colour clear = Stage::kBackground;
    glClearColor(clear.r / 255.0f, clear.g / 255.0f, clear.b / 255.0f, clear.a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha has factors of its own: a half-transparent pixel over an opaque one gives 0.5 + 1 *
    // 0.5 = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Bound again because the scene's set-up and frames have run since renderScene bound it.
    stage.transforms.bindAt(0);
    scene.draw(stage);
    glDisable(GL_BLEND);
}

// The framebuffer's pixels, top row first.
Picture readPicture(uint32_t width, uint32_t height) {
    Picture picture{width, height, std::vector<uint8_t>(size_t{width} * height * 4)};
    // No padding after a row, so the data fits the buffer at odd widths too.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE,
                 picture.rgba.data());
    const size_t row = size_t{width} * 4;
    // GL delivers the bottom row first. At height 360 row 0 changes places with 359, and so on to
    // 179 with 180; an odd height leaves its middle row alone.
    for (uint32_t y = 0; y < height / 2; ++y)
        std::swap_ranges(picture.rgba.begin() + static_cast<std::ptrdiff_t>(y * row),
                         picture.rgba.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                         picture.rgba.begin() + static_cast<std::ptrdiff_t>((height - 1 - y) * row));
    return picture;
}

// Sets the scene up, runs it to its moment and draws it; false when the set-up fails.
bool runScene(const SceneEntry& entry, Stage& stage, int64_t& ticks, const Target& target, Rendering& result) {
    std::unique_ptr<Scene> scene = entry.make();
    if (!scene->setUp(stage, result.why))
        return false;
    // The first tick is at time zero; frame N is then drawn after N steps, and frame 0 straight
    // after the set-up.
    stage.clock.tick();
    for (uint32_t frame = 0; frame < entry.moment.frame; ++frame) {
        ticks += kTicksPerSecond / Stage::kFramesPerSecond;
        stage.clock.tick();
        scene->frame(stage);
    }
    drawMoment(*scene, stage, target);
    result.picture = readPicture(stage.width, stage.height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

} // namespace

bool Rendering::passed() const {
    // A drawn scene without probes passes.
    return drawn && std::all_of(probes.begin(), probes.end(), [](const ProbeResult& probe) { return probe.passed; });
}

Rendering renderScene(const SceneEntry& entry, PictureSize size) {
    Rendering result;
    Target target;
    if (!target.make(size.width, size.height)) {
        result.why = "no framebuffer of that size";
        return result;
    }
    // The clock's lambda refers to this variable, so it has to be declared before the clock and
    // outlive it.
    int64_t ticks = 0;
    GameClock clock(ClockCounter{[&ticks] { return ticks; }, kTicksPerSecond});
    ResourceManager resources;
    TaskWorker pool;
    std::mt19937 random(static_cast<std::mt19937::result_type>(entry.seed));
    TransformState transforms;
    transforms.block().viewport = {0, 0, static_cast<int32_t>(size.width), static_cast<int32_t>(size.height)};
    transforms.bindAt(0);
    Stage stage{resources, pool, clock, random, transforms, size.width, size.height};
    result.drawn = runScene(entry, stage, ticks, target, result);
    if (!result.drawn)
        return result;
    for (const Probe& probe : entry.probes)
        result.probes.push_back(checkProbe(probe, result.picture, Stage::kBackground));
    return result;
}

} // namespace tq::lookbook
