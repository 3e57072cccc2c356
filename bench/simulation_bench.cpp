// The simulation's passes over the match's shape of collision groups. Integrator: one first-pass
// step over 5 linear groups of 10,000 moving actors each (sphere colliders that follow), on the
// job pool against the same groups stepped on the calling thread. Items are actors:
// items_per_second reads as actors per second.
#include "engine/scene/linear_space.h"
#include "engine/simulation/physics_integrator.h"

#include "bench/bench_compare.h"
#include "tests/engine/simulation/collision_items.h"

#include <deque>
#include <memory>
#include <vector>

namespace {

constexpr int kGroups = 5;
constexpr int kActorsPerGroup = 10'000;

// Actors that keep moving (no damping, no sleep) in five groups, listed in an integrator.
struct IntegratedScene {
    std::deque<tq::test::BodyItem> items;
    std::vector<std::unique_ptr<tq::LinearSpace<tq::CollisionableInterface*>>> groups;
    tq::PhysicsIntegrator integrator;

    explicit IntegratedScene(tq::TaskWorker* worker) {
        if (worker)
            integrator.attach(*worker);
        for (int g = 0; g < kGroups; ++g) {
            groups.push_back(std::make_unique<tq::LinearSpace<tq::CollisionableInterface*>>());
            for (int i = 0; i < kActorsPerGroup; ++i) {
                items.emplace_back(tq::Vector3{static_cast<float>(i), static_cast<float>(g), 0});
                tq::PhysicsActor& actor = items.back().actor;
                actor.linearDamping = 1;
                actor.linearVelocity = {1, 0, 0.5f};
                actor.angularVelocity = {0, 0.1f, 0};
                actor.setInsomnia(1e30f);
                groups.back()->add(&items.back());
            }
            integrator.addGroup(groups.back().get());
        }
    }
};

void runSteps(benchmark::State& state, tq::TaskWorker* worker) {
    IntegratedScene scene(worker);
    for (auto _ : state)
        scene.integrator.step(1.0f / 60, tq::PhysicsIntegrator::kFirstPass);
    state.SetItemsProcessed(state.iterations() * kGroups * kActorsPerGroup);
}

void BM_IntegratorStepOnPool(benchmark::State& state) { runSteps(state, &tq::TaskWorker::instance()); }
BENCHMARK(BM_IntegratorStepOnPool)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: the same step with every group on the calling thread.
void BM_IntegratorStepOnCallerBaseline(benchmark::State& state) { runSteps(state, nullptr); }
BENCHMARK(BM_IntegratorStepOnCallerBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

TQ_BENCH_COMPARE("BM_IntegratorStepOnPool/real_time", "BM_IntegratorStepOnCallerBaseline/real_time");

} // namespace

TQ_BENCH_MAIN()
