#include "tools/lookbook/particle_scenes.h"

#include "engine/core/game_clock.h"
#include "engine/core/resource_manager.h"
#include "engine/scene/particle_emiter.h"
#include "engine/scene/particle_system.h"
#include "game/presentation/particles_proxy.h"
#include "tools/lookbook/scene.h"

#include <tinyxml2.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>

namespace tq::lookbook {
namespace {

using Emitter = ParticleEmiter<Particle>;

// The clock channel that steps the particle systems, as in the game.
constexpr uint32_t kParticleChannel = 2;
constexpr float kGravity = -9.8f;
constexpr Colour kFloor{52, 46, 44, 255};
constexpr Colour kFloorEdge{92, 84, 78, 255};
// The sprite layers named by these scenes.
constexpr float kSoftDot = 0;
constexpr float kSpark = 1;
constexpr float kRing = 2;
constexpr float kStar = 4;
constexpr float kEmber = 9;
constexpr float kPlus = 11;
constexpr float kDiamond = 12;
constexpr float kAirMote = 24;
constexpr uint32_t kSpriteCount = 28;
constexpr uint32_t kMoteCount = 4;

float uniform(std::mt19937& random, float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(random);
}

float gaussian(std::mt19937& random) { return std::normal_distribution<float>(0, 1)(random); }

// A particle at a place that lives long, undamped, without gravity or floor: scenes change what
// they need.
Particle particleAt(float x, float y, float id, float size) {
    Particle p;
    p.position = {x, y, 0};
    p.lifetime = 1000;
    p.id = id;
    p.size = size;
    p.damping = 1;
    p.bounce = -1000;
    return p;
}

// The pair of systems in the stage's manager and a proxy of each, read as the main area reads
// them, drawn in turn over whatever backdrop the scene lays first. Each frame the scene emits,
// then both systems step by the particle channel's step, as the game steps them.
class ParticleScene : public Scene {
public:
    ~ParticleScene() override { pair_.releaseGpu(); }

    bool setUp(Stage& stage, std::string& why) override {
        pair_.init(stage.resources, stage.pool, ParticleGpu::Create);
        if (!pair_.systems[0].material()) {
            why = std::string("no particle material in ") + ParticleSystem::kMaterialPath;
            return false;
        }
        if (!stage.resources.registerResource(&pair_, ParticleSystemPair::kResourceId, ResourceOwnership::Caller)) {
            why = "the particle systems could not be shared";
            return false;
        }
        for (uint32_t index = 0; index < ParticleSystemPair::kSystemCount; ++index)
            if (!readProxy(index, stage)) {
                why = "a particles proxy did not load";
                return false;
            }
        prepare(stage);
        return true;
    }

    void frame(Stage& stage) override {
        const float dt = stage.clock.channels[kParticleChannel].deltaF;
        emit(stage, dt);
        pair_.update(dt);
    }

    void draw(Stage& stage) override {
        backdrop(stage);
        for (ParticlesProxy& proxy : proxies_)
            proxy.draw(0);
    }

protected:
    virtual void prepare(Stage& stage) = 0;
    virtual void emit(Stage& stage, float dt) = 0;
    virtual void backdrop(Stage&) {}

    ParticleSystem& system(uint32_t index) { return pair_.systems[index]; }

    // The ground below y = 0 with a lighter edge.
    static void floor(Stage& stage) {
        stage.fillWorldRect(-1000, -1000, 1000, 0, kFloor);
        stage.fillWorldRect(-1000, -0.012f * stage.unitsHigh, 1000, 0, kFloorEdge);
    }

private:
    bool readProxy(uint32_t index, Stage& stage) {
        const std::string xml = "<p rid=\"ParticlesProxy\"><system num=\"" + std::to_string(index) + "\"/></p>";
        tinyxml2::XMLDocument document;
        return document.Parse(xml.c_str()) == tinyxml2::XML_SUCCESS &&
               proxies_[index].loadFromXml(document.RootElement(), &stage.resources) == ResourceState::Loaded;
    }

    ParticleSystemPair pair_;
    std::array<ParticlesProxy, ParticleSystemPair::kSystemCount> proxies_;
};

// A jet of soft dots and sparks that arcs, falls back and bounces on the ground, fading out.
class Fountain : public ParticleScene {
    void prepare(Stage& stage) override {
        stage.lookAt(0, 4, 10);
        emitter_.moveTo({0, 0.2f, 0});
        emitter_.rate = 360;
        emitter_.setInitialiser([&stage](Particle& p, Emitter& from) {
            const Vector3& at = from.cachedWorld().position;
            p = particleAt(at.x, at.y, uniform(stage.random, 0, 1) < 0.75f ? kSoftDot : kSpark,
                           uniform(stage.random, 0.18f, 0.3f));
            const float angle = 0.2f * gaussian(stage.random);
            const float speed = 9 + 0.4f * gaussian(stage.random);
            p.velocity = {speed * std::sin(angle), speed * std::cos(angle)};
            p.gravity = kGravity;
            p.damping = 0.95f;
            p.bounce = p.size / 2;
            p.lifetime = uniform(stage.random, 2.4f, 3.4f);
        });
    }
    void emit(Stage&, float dt) override { emitter_.step(dt, system(0)); }
    void backdrop(Stage& stage) override { floor(stage); }

    Emitter emitter_;
};

// A stream of embers thrown sideways from a spout that bounce along the ground, each bounce
// lower, until they roll.
class Bounce : public ParticleScene {
    void prepare(Stage& stage) override {
        stage.lookAt(0, 3.5f, 8);
        emitter_.moveTo({0.8f - stage.wide(8) / 2, 6, 0});
        emitter_.rate = 30;
        emitter_.setInitialiser([](Particle& p, Emitter& from) {
            const Vector3& at = from.cachedWorld().position;
            p = particleAt(at.x, at.y, kEmber, 0.4f);
            p.velocity = {3.2f, 0.3f};
            p.gravity = kGravity;
            p.bounce = p.size / 2;
            p.lifetime = 6;
        });
    }
    void emit(Stage&, float dt) override { emitter_.step(dt, system(0)); }
    void backdrop(Stage& stage) override { floor(stage); }

    Emitter emitter_;
};

// The four element motes rising in columns, each swaying from side to side as it goes.
class Wobble : public ParticleScene {
    void prepare(Stage& stage) override {
        stage.lookAt(0, 4, 9);
        for (uint32_t k = 0; k < kMoteCount; ++k) {
            Emitter& emitter = emitters_[k];
            emitter.moveTo({-6.0f + 4.0f * static_cast<float>(k), 0.3f, 0});
            emitter.rate = 6;
            emitter.setInitialiser([k](Particle& p, Emitter& from) {
                const Vector3& at = from.cachedWorld().position;
                p = particleAt(at.x, at.y, kAirMote + static_cast<float>(k), 0.55f);
                p.velocity = {0, 1.1f};
                p.sinXAmplitude = 1.2f;
                p.sinXAngleInc = 2.5f;
                p.lifetime = 6.5f;
            });
        }
    }
    void emit(Stage&, float dt) override {
        for (Emitter& emitter : emitters_)
            emitter.step(dt, system(0));
    }

    std::array<Emitter, kMoteCount> emitters_;
};

// One burst at the start: an outer fan of sparks and an inner one of stars, mirrored left and
// right, flying out and slowing down.
class Burst : public ParticleScene {
    void prepare(Stage& stage) override {
        stage.lookAt(0, 0, 8);
        fan(24, 5.5f, kSpark, 0.5f);
        fan(16, 3, kStar, 0.6f);
    }
    void emit(Stage&, float) override {}

    // n particles (n even) at evenly spread angles, the left half the mirror image of the right.
    void fan(uint32_t n, float speed, float id, float size) {
        uint32_t next = 0;
        const uint32_t half = n / 2;
        emitter_.burst(n, system(0), [&](Particle& p, Emitter&) {
            const uint32_t i = next++ % half;
            const float angle = -std::numbers::pi_v<float> / 2 +
                                std::numbers::pi_v<float> * (static_cast<float>(i) + 0.5f) / static_cast<float>(half);
            p = particleAt(0, 0, id, size);
            p.velocity = {speed * std::cos(angle), speed * std::sin(angle)};
            if (next > half)
                p.velocity.x = -p.velocity.x;
            p.damping = 0.35f;
            p.lifetime = 2.5f;
        });
    }

    Emitter emitter_;
};

// Every sprite layer in a row, from 0 on the left to the last on the right.
class Sprites : public ParticleScene {
    void prepare(Stage& stage) override {
        stage.lookAt(0, 0, 4);
        const float cell = stage.wide(4) / kSpriteCount;
        for (uint32_t layer = 0; layer < kSpriteCount; ++layer)
            *system(0).allocate() = particleAt(stage.left + cell * (static_cast<float>(layer) + 0.5f), 0,
                                               static_cast<float>(layer), cell * 0.9f);
    }
    void emit(Stage&, float) override {}
};

// System 0 draws a row of green pluses, system 1 a row of magenta diamonds below it.
class TwoSystems : public ParticleScene {
    void prepare(Stage& stage) override {
        stage.lookAt(0, 0, 6);
        for (float x : {-4.0f, -2.0f, 0.0f, 2.0f, 4.0f}) {
            *system(0).allocate() = particleAt(x, 1.2f, kPlus, 1.1f);
            *system(1).allocate() = particleAt(x, -1.2f, kDiamond, 1.1f);
        }
    }
    void emit(Stage&, float) override {}
};

// System 0 fills to its cap on the left within the first half second; from then on an emitter
// of the same system on the right (its place ringed by system 1) gets no particle at all. Every
// refused allocation sorts the full pool, so the scene keeps to a few such frames.
class FullPool : public ParticleScene {
    static constexpr uint32_t kFillFrames = 28;
    static constexpr uint32_t kStarvedFrom = 32;

    void prepare(Stage& stage) override {
        stage.lookAt(0, 0, 10);
        filler_.rate = 240000;
        filler_.setInitialiser([&stage](Particle& p, Emitter&) {
            p = particleAt(uniform(stage.random, -8.5f, -0.5f), uniform(stage.random, -4.5f, 4.5f),
                           std::floor(uniform(stage.random, 0, kAirMote)), 0.09f);
        });
        starved_.moveTo({4.5f, 0, 0});
        starved_.rate = 6000;
        starved_.setInitialiser([&stage](Particle& p, Emitter& from) {
            const Vector3& at = from.cachedWorld().position;
            p = particleAt(at.x, at.y, kSpark, 0.3f);
            p.velocity = {gaussian(stage.random), 4 + gaussian(stage.random)};
            p.gravity = kGravity;
        });
        *system(1).allocate() = particleAt(4.5f, 0, kRing, 1.5f);
    }
    void emit(Stage&, float dt) override {
        ++frame_;
        if (frame_ <= kFillFrames)
            filler_.step(dt, system(0));
        if (frame_ >= kStarvedFrom)
            starved_.step(dt, system(0));
    }

    Emitter filler_;
    Emitter starved_;
    uint32_t frame_ = 0;
};

std::vector<Probe> spriteProbes() {
    std::vector<Probe> probes{regionColour("clear above the row", {0, 0, 1, 0.4f}, Stage::kBackground, 1),
                              regionColour("clear below the row", {0, 0.6f, 1, 1}, Stage::kBackground, 1)};
    for (uint32_t layer = 0; layer < kSpriteCount; ++layer) {
        const float x = static_cast<float>(layer) / kSpriteCount;
        probes.push_back(litPixels("sprite " + std::to_string(layer) + " shows",
                                   {x + 0.1f / kSpriteCount, 0.47f, x + 0.9f / kSpriteCount, 0.53f}, 0.1f, 1));
    }
    return probes;
}

} // namespace

void addParticleScenes(SceneRegistry& registry) {
    registry.add(sceneEntry<Fountain>(
        "particles/fountain", "A jet of soft dots and sparks arcs up, falls back, bounces on the ground and fades.",
        {"three seconds in", 180},
        {litPixels("the jet rises", {0.47f, 0.45f, 0.53f, 0.85f}, 0.15f, 1),
         litPixels("the splash spreads on the ground", {0.3f, 0.8f, 0.7f, 0.9f}, 0.05f, 1),
         regionColour("the sky above the jet stays clear", {0, 0, 1, 0.12f}, Stage::kBackground, 1),
         regionColour("nothing sinks into the ground", {0, 0.92f, 1, 1}, kFloor, 1)}));
    registry.add(sceneEntry<Bounce>(
        "particles/bounce", "Embers thrown from a spout bounce along the ground, each bounce lower.",
        {"four and a half seconds in", 270},
        {litPixels("the stream leaves the spout", {0, 0, 0.15f, 0.3f}, 0.02f, 1),
         litPixels("the stream reaches the ground", {0.2f, 0.85f, 0.9f, 0.93f}, 0.01f, 1),
         regionColour("nothing sinks into the ground", {0, 0.96f, 1, 1}, kFloor, 1)}));
    registry.add(sceneEntry<Wobble>(
        "particles/wobble", "The four element motes (air, water, fire, earth) rise in columns, swaying.",
        {"six seconds in", 360},
        {litPixels("the air motes rise", {0.125f, 0.05f, 0.19f, 0.95f}, 0.05f, 1),
         litPixels("the earth motes rise", {0.875f, 0.05f, 0.94f, 0.95f}, 0.05f, 1),
         regionColour("the columns stay apart", {0.22f, 0, 0.34f, 1}, Stage::kBackground, 1)}));
    registry.add(sceneEntry<Burst>(
        "particles/burst", "A burst of sparks and stars fans out from the middle and slows down.",
        {"six tenths of a second in", 36},
        {mirroredPair("left and right mirror each other", {0, 0, 0.5f, 1}, 24),
         regionColour("the middle has emptied", {0.46f, 0.42f, 0.54f, 0.58f}, Stage::kBackground, 1),
         litPixels("the fan shows", {0, 0, 1, 1}, 0.01f, 0.5f)}));
    registry.add(sceneEntry<Sprites>("particles/sprites",
                                "Every sprite of the particles, layer 0 on the left to 27 (the earth mote) on the right.",
                                {"the second frame", 2}, spriteProbes()));
    registry.add(sceneEntry<TwoSystems>(
        "particles/two-systems", "System 0 draws green pluses through its proxy, system 1 magenta diamonds through its.",
        {"the second frame", 2},
        {regionColour("system 0's plus", {0.495f, 0.29f, 0.505f, 0.31f}, {0x50, 0xe0, 0x60, 255}, 12),
         regionColour("system 1's diamond", {0.495f, 0.69f, 0.505f, 0.71f}, {0xe0, 0x40, 0xe0, 255}, 12),
         regionColour("nothing between the rows", {0, 0.46f, 1, 0.54f}, Stage::kBackground, 1)}));
    registry.add(sceneEntry<FullPool>(
        "particles/full-pool",
        "System 0 fills to its cap of 100,000 on the left; its emitter on the right, ringed by system 1, gets none.",
        {"two thirds of a second in", 40},
        {litPixels("the full pool covers the left", {0.05f, 0.1f, 0.45f, 0.9f}, 0.6f, 1),
         regionColour("the starved emitter emits nothing", {0.55f, 0.05f, 0.95f, 0.3f}, Stage::kBackground, 1),
         litPixels("system 1 still draws its ring", {0.7f, 0.4f, 0.82f, 0.6f}, 0.05f, 1)}));
}

} // namespace tq::lookbook
