// Unit looks: 200 units' looks, each with two visuals of effects on it, streaming particles in a
// match of their own ("looks-200"), against the same particles filled from a template and the
// system stepped.
#include "bench/bench_compare.h"
#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "engine/core/random.h"
#include "engine/core/resource_manager.h"
#include "engine/core/task_worker.h"
#include "engine/scene/particle_system.h"
#include "game/presentation/game_presentation.h"
#include "game/presentation/generic_attachment_fx.h"
#include "game/presentation/generic_elemental_fx.h"
#include "game/rules/elemental.h"
#include "game/rules/match_context.h"

#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// 200 units' looks, each with two visuals of effects on it, streaming particles in a match of
// their own with the game's presentation (no entities: the emission alone).
struct LooksScene {
    static constexpr int kUnits = 200;

    LooksScene() {
        pair.init(manager, pool, tq::ParticleGpu::Skip);
        tinyxml2::XMLDocument look;
        look.Parse(R"(<l rid="GenericElementalFX"><particles rate="30" age="0.5" size="0.2" velocity="0.5 1" velocityRNG="0.3 0.3" )"
                   R"(ageRNG="0.2" id="24 25 26"/></l>)");
        tinyxml2::XMLDocument visual;
        visual.Parse(R"(<v rid="GenericAttachmentFX"><particles rate="15" age="0.5" size="0.2" velocity="0.2 1" velocityRNG="0.3 0.3" id="4"/></v>)");
        for (int i = 0; i < kUnits; ++i) {
            units.push_back(std::make_unique<Elemental>(match, 1, 1, Variant::Basic));
            auto& made = looks.emplace_back(std::make_unique<GenericElementalFX>());
            made->bind(presentation, match);
            made->loadFromXml(look.RootElement(), &manager);
            made->spawn(*units.back());
            made->setState(ElementalState::Moving, 0);
            for (int v = 0; v < 2; ++v) {
                auto& shown = visuals.emplace_back(std::make_unique<GenericAttachmentFX>());
                shown->bind(presentation, match);
                shown->loadFromXml(visual.RootElement(), &manager);
                shown->enter(units.back().get(), 1, ForceMirror::No);
            }
        }
    }
    // A frame: every look and visual, then the particles they fill.
    void frame() {
        ticks += 1'000'000'000 / 60;
        clock.tick();
        for (auto& look : looks)
            look->update();
        for (auto& visual : visuals)
            visual->update();
        pair.systems[0].update(1.0f / 60);
    }

    uint64_t ticks = 0;
    tq::GameClock clock{{[this] { return ticks; }, 1'000'000'000}};
    tq::MessageBus bus{clock};
    tq::ResourceManager manager;
    tq::TaskWorker pool;
    tq::ParticleSystemPair pair;
    GamePresentation presentation{{.particles = &pair}};
    MatchContext match{{.clock = clock, .bus = bus, .resources = &manager, .presentation = &presentation}};
    std::vector<std::unique_ptr<Elemental>> units;
    std::vector<std::unique_ptr<GenericElementalFX>> looks;
    std::vector<std::unique_ptr<GenericAttachmentFX>> visuals;
};

// A frame of every look and visual, and of the particles they fill.
void BM_UnitLooks(benchmark::State& state) {
    LooksScene scene;
    for (int f = 0; f < 60; ++f)
        scene.frame();
    const uint64_t before = scene.pair.systems[0].liveCount();
    for (auto _ : state)
        scene.frame();
    state.counters["live"] = static_cast<double>(before);
}
BENCHMARK(BM_UnitLooks)->Name("looks-200")->Unit(benchmark::kMicrosecond);

// Baseline: the same particles a frame (200 x 30 / 60 + 400 x 15 / 60) taken from the system and
// filled from a template with the same draws, and the system stepped.
void BM_UnitLooksFillBaseline(benchmark::State& state) {
    tq::ResourceManager manager;
    tq::TaskWorker pool;
    tq::ParticleSystemPair pair;
    pair.init(manager, pool, tq::ParticleGpu::Skip);
    tq::Random random(1);
    tq::Particle shape{};
    shape.lifetime = 0.5f;
    shape.size = 0.2f;
    shape.velocity = {0.5f, 1};
    const int perFrame = LooksScene::kUnits * 30 / 60 + 2 * LooksScene::kUnits * 15 / 60;
    const auto frame = [&] {
        for (int i = 0; i < perFrame; ++i) {
            tq::Particle* particle = pair.systems[0].allocate();
            if (!particle)
                break;
            *particle = shape;
            particle->lifetime *= 1 + std::fabs(random.gaussian()) * 0.2f;
            particle->velocity.x *= std::max(1 + random.gaussian() * 0.3f, 0.5f);
            particle->velocity.y *= std::max(1 + random.gaussian() * 0.3f, 0.5f);
            particle->sinXAngle = random.gaussian();
            particle->id = 24 + static_cast<float>(random.u32() % 3);
        }
        pair.systems[0].update(1.0f / 60);
    };
    for (int f = 0; f < 60; ++f)
        frame();
    for (auto _ : state)
        frame();
    state.counters["live"] = static_cast<double>(pair.systems[0].liveCount());
}
BENCHMARK(BM_UnitLooksFillBaseline)->Unit(benchmark::kMicrosecond);

} // namespace

TQ_BENCH_COMPARE("looks-200", "BM_UnitLooksFillBaseline");

TQ_BENCH_MAIN()
