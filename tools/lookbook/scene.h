#pragma once

#include "tools/lookbook/probe.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tq {
class GameClock;
class ResourceManager;
class TaskWorker;
class TransformState;
} // namespace tq

namespace tq::lookbook {

// What a scene renders with, set up afresh for each rendering with the GL context current: the
// game's data through a resource manager (relative to the working folder, as the game reads it),
// a job pool, a driven clock that ticks once a frame by a sixtieth of a second, the scene's own
// seeded generator, and the transform block at binding point 0 whose viewport is the picture.
struct Stage {
    ResourceManager& resources;
    TaskWorker& pool;
    GameClock& clock;
    std::mt19937& random;
    TransformState& transforms;
    uint32_t width = 0;
    uint32_t height = 0;

    // Frames of the driven clock per second.
    static constexpr uint32_t kFramesPerSecond = 60;
    // Every picture starts as this colour.
    static constexpr Colour kBackground{24, 30, 40, 255};

    // An orthographic camera (row-vector world: x right, y up) centred on (x, y) and `high`
    // world units high, as wide as the picture's shape makes it.
    void lookAt(float x, float y, float high);
    // The camera's world width for its height.
    float wide(float high) const { return high * static_cast<float>(width) / static_cast<float>(height); }
    // Fills a rectangle of the world, given by its corners, with a flat colour (a floor, a line).
    void fillWorldRect(float x0, float y0, float x1, float y1, Colour colour) const;

    float left = 0;
    float bottom = 0;
    float unitsHigh = 1;
};

// A look brought to the screen. The look book makes one for each rendering, sets it up, runs it
// frame by frame to its moment and has it draw that moment; it is destroyed with the context
// still current.
class Scene {
public:
    virtual ~Scene() = default;
    // Loads what the scene shows and places its camera; false, with the reason in `why`, when it
    // cannot (missing data).
    virtual bool setUp(Stage& stage, std::string& why) = 0;
    // One frame: the clock has just ticked.
    virtual void frame(Stage& stage) = 0;
    // Draws the present moment over the background.
    virtual void draw(Stage& stage) = 0;
};

// When a scene is drawn: a name for people and the frame count since its start.
struct Moment {
    std::string name;
    uint32_t frame = 1;
};

// A registered scene: its name ("family/look", letters, digits, "-" and "/"), one line saying
// what it shows, the seed of its generator, its moment, its probes and how to make it.
struct SceneEntry {
    std::string name;
    std::string line;
    uint64_t seed = 0;
    Moment moment;
    std::vector<Probe> probes;
    std::function<std::unique_ptr<Scene>()> make;

    // The picture's file name: the name with "/" turned into ".", then ".png".
    std::string fileName() const;
};

// The entry of a scene of class S, with seed 1.
template <class S>
SceneEntry sceneEntry(std::string name, std::string line, Moment moment, std::vector<Probe> probes) {
    return {std::move(name), std::move(line), 1, std::move(moment), std::move(probes),
            [] { return std::make_unique<S>(); }};
}

// The scenes in the order they are shown.
class SceneRegistry {
public:
    // Adds a scene after the others; refuses (false, nothing added) an invalid or taken name.
    bool add(SceneEntry entry);
    const std::vector<SceneEntry>& scenes() const { return scenes_; }
    // The scenes each word names, whole or as a prefix ("particles/" or "particles"), each once,
    // in registry order; every word that names none goes into `unknown`.
    std::vector<const SceneEntry*> select(const std::vector<std::string>& words, std::vector<std::string>& unknown) const;

private:
    std::vector<SceneEntry> scenes_;
};

// Every scene of the game, family by family.
SceneRegistry builtInScenes();

} // namespace tq::lookbook
