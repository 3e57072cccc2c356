// The particle systems at 10,000 and 100,000 live particles (random places, velocities, wobbles,
// gravity and damping; lives far longer than the run):
// - simulate stepping serially, against a plain loop of Particle::step over the same particles;
// - simulate on the job pool (up to four workers, as the cores allow), against serially;
// - update with its upload into the streamed buffer (an OpenGL 4.5 context on the display, the
//   upload finished each time): one update of 100,000 against ten of 10,000, the same particles
//   stepped and uploaded, so the ratio is the time per particle at 100,000 against at 10,000;
// - a steady fountain (6,000 particles a second, lives of 0.5 to 3 s): the bytes each frame
//   uploads, against the live range's particles (per_live_range) and against the particles
//   alive in it (per_alive; the dead ones between them are uploaded too).
// Items are particles stepped.
#include "engine/core/resource_manager.h"
#include "engine/core/task_worker.h"
#include "engine/scene/particle_emiter.h"
#include "engine/scene/particle_system.h"

#include "bench/bench_compare.h"
#include "bench/gl_bench_context.h"

#include <epoxy/gl.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using tq::Particle;
using tq::ParticleSystem;

constexpr float kStep = 1.0f / 60;

std::vector<Particle> randomParticles(int count) {
    std::mt19937 random(99);
    std::uniform_real_distribution<float> spread(-5, 5);
    std::vector<Particle> particles(static_cast<size_t>(count));
    for (Particle& p : particles) {
        p.position = {spread(random), spread(random), 0};
        p.velocity = {spread(random), spread(random) + 5};
        p.gravity = -9.8f;
        p.lifetime = 1e9f;
        p.damping = 0.7f;
        p.bounce = -5;
        p.sinXAngleInc = spread(random);
        p.sinXAmplitude = 0.5f;
        p.sinYAngleInc = spread(random);
        p.sinYAmplitude = 0.2f;
    }
    return particles;
}

tq::TaskWorker& pool() {
    static tq::TaskWorker workers;
    return workers;
}

// A system holding the particles; with GL, its buffers made (none without a context).
std::unique_ptr<ParticleSystem> filledSystem(int count, tq::ParticleGpu gpu) {
    static tq::ResourceManager manager;
    auto system = std::make_unique<ParticleSystem>();
    system->init(manager, pool(), gpu);
    for (const Particle& p : randomParticles(count))
        *system->allocate() = p;
    return system;
}

void BM_StepLoopBaseline(benchmark::State& state) {
    std::vector<Particle> particles = randomParticles(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (Particle& p : particles)
            p.step(kStep);
        benchmark::DoNotOptimize(particles.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Simulate(benchmark::State& state, tq::ParticleStepping stepping) {
    std::unique_ptr<ParticleSystem> system = filledSystem(static_cast<int>(state.range(0)), tq::ParticleGpu::Skip);
    system->setStepping(stepping);
    for (auto _ : state)
        system->simulate(kStep);
    state.counters["workers"] = stepping == tq::ParticleStepping::JobPool ? pool().participants() : 1;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// `updates` updates of `live` particles per iteration, each upload finished.
void BM_Update(benchmark::State& state) {
    const int live = static_cast<int>(state.range(0));
    const int updates = static_cast<int>(state.range(1));
    if (!tq::bench::makeGlContextCurrent()) {
        state.SkipWithError("no GL context");
        return;
    }
    std::unique_ptr<ParticleSystem> system = filledSystem(live, tq::ParticleGpu::Create);
    for (auto _ : state) {
        for (int i = 0; i < updates; ++i)
            system->update(kStep);
        glFinish();
    }
    system->releaseGpu();
    state.SetItemsProcessed(state.iterations() * live * updates);
}

// Frames of a steady fountain once it has filled; the upload measured from the counts of the
// buffer each frame wrote.
void BM_FountainUpload(benchmark::State& state) {
    static tq::ResourceManager manager;
    ParticleSystem system;
    system.init(manager, pool(), tq::ParticleGpu::Skip);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> lifetime(0.5f, 3);
    tq::ParticleEmiter<Particle> emitter;
    emitter.rate = 6000;
    emitter.setInitialiser([&](Particle& p, tq::ParticleEmiter<Particle>&) {
        p = {};
        p.velocity = {1, 6};
        p.gravity = -9.8f;
        p.damping = 0.9f;
        p.lifetime = lifetime(random);
    });
    const auto frame = [&] {
        emitter.step(kStep, system);
        system.update(kStep);
    };
    for (int i = 0; i < 600; ++i)
        frame();
    double uploaded = 0;
    double range = 0;
    double alive = 0;
    for (auto _ : state) {
        frame();
        uploaded += static_cast<double>(system.count((system.writeIndex() + 2) % ParticleSystem::kBufferCount));
        range += static_cast<double>(system.liveCount());
        for (uint64_t slot = system.firstLive(); slot < system.endLive(); ++slot)
            alive += !system.particles()[slot].dead();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["bytes_per_frame"] = uploaded * sizeof(Particle) / frames;
    state.counters["per_live_range"] = range > 0 ? uploaded / range : 0;
    state.counters["per_alive"] = alive > 0 ? uploaded / alive : 0;
}

const bool registered = [] {
    for (int live : {10000, 100000}) {
        const std::string n = std::to_string(live);
        benchmark::RegisterBenchmark(("BM_StepLoopBaseline/" + n).c_str(), BM_StepLoopBaseline)->Arg(live);
        benchmark::RegisterBenchmark(("BM_Simulate/serial/" + n).c_str(), BM_Simulate, tq::ParticleStepping::Serial)
            ->Arg(live)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("BM_Simulate/pool/" + n).c_str(), BM_Simulate, tq::ParticleStepping::JobPool)
            ->Arg(live)
            ->UseRealTime();
        tq::bench::registerComparison("BM_Simulate/serial/" + n + "/" + n + "/real_time", "BM_StepLoopBaseline/" + n + "/" + n);
        tq::bench::registerComparison("BM_Simulate/pool/" + n + "/" + n + "/real_time",
                                      "BM_Simulate/serial/" + n + "/" + n + "/real_time");
    }
    benchmark::RegisterBenchmark("BM_Update", BM_Update)->Args({10000, 10})->Args({100000, 1})->UseRealTime();
    tq::bench::registerComparison("BM_Update/100000/1/real_time", "BM_Update/10000/10/real_time");
    benchmark::RegisterBenchmark("BM_FountainUpload", BM_FountainUpload);
    return true;
}();

} // namespace

TQ_BENCH_MAIN()
