// Culling a world of 10,000 or 100,000 entities (spheres and aligned boxes of sizes 0.5 to 5,
// placed at random in a 1000-unit cube and spread over 16 visibility groups, each a tree
// configured as in the partition benchmark) against a frustum off the cube's centre that sees
// about one in twenty of them:
// one pass of the culling batch, game-thread refresh included, with each partition kind, on the
// calling thread alone and on the job pool's four workers.
// Each kind is compared with the linear one at the same worker count, and four workers with
// one for the same kind. Items are entities culled.
#include "engine/core/task_worker.h"
#include "engine/physics/frustum.h"
#include "engine/scene/culling_batch.h"
#include "engine/scene/world_manager.h"

#include "bench/bench_compare.h"
#include "tests/engine/scene/scene_builders.h"

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kGroups = 16;

struct World {
    World(const std::string& kind, int count) {
        std::mt19937 random(2024);
        std::vector<std::unique_ptr<tq::SpacePartition<tq::EntityInterface*>>> groups;
        for (int g = 0; g < kGroups; ++g)
            groups.push_back(tq::test::cubePartition(kind));
        for (int i = 0; i < count; ++i) {
            entities.push_back(tq::test::randomEntity(i, random));
            groups[i % kGroups]->add(entities.back().get());
        }
        for (int g = 0; g < kGroups; ++g) {
            groups[g]->build();
            world.area.addVisibilityGroup("group" + std::to_string(g), groups[g]);
        }
        frustum.setPerspective(0.6f, 1.5f, 1, 700);
        frustum.moveTo({250, 250, 600});
    }

    std::vector<std::unique_ptr<tq::test::PlacedEntity>> entities;
    tq::WorldManager world;
    tq::Frustum frustum;
};

World& world(const std::string& kind, int count) {
    static std::map<std::pair<std::string, int>, std::unique_ptr<World>> made;
    std::unique_ptr<World>& slot = made[{kind, count}];
    if (!slot)
        slot = std::make_unique<World>(kind, count);
    return *slot;
}

void cull(benchmark::State& state, const std::string& kind, int count, bool pool) {
    World& w = world(kind, count);
    static tq::TaskWorker workers;
    tq::CullingBatch batch;
    if (pool)
        batch.attach(workers);
    tq::MapCullingResult result;
    const tq::CullingFilter<tq::EntityInterface*> all = [](tq::EntityInterface*) { return true; };
    batch.addJob({.shape = &w.frustum,
                  .worldManager = &w.world,
                  .result = &result,
                  .mask = tq::RenderFlag::kVisible,
                  .kinds = tq::CullingJobKind::kVisibilityGroups,
                  .entityFilter = all,
                  .lightFilter = [](tq::Light*) { return true; }},
                 tq::CullingLifetime::Persistent);
    size_t seen = 0;
    for (auto _ : state) {
        batch.runPersistent();
        seen = 0;
        for (uint64_t g = 0; g < result.partitionCount(true); ++g)
            seen += result.partitionList(g, true).size();
        benchmark::DoNotOptimize(seen);
    }
    state.counters["visible"] = static_cast<double>(seen);
    state.SetItemsProcessed(state.iterations() * count);
}

std::string name(const std::string& kind, int count, int workers) {
    return "BM_Cull/" + kind + "/" + std::to_string(count) + "/workers:" + std::to_string(workers);
}

// The name the library reports for a benchmark timed in real time.
std::string reported(const std::string& kind, int count, int workers) { return name(kind, count, workers) + "/real_time"; }

const bool registered = [] {
    for (int count : {10000, 100000}) {
        for (const char* kind : {"linear", "quadtree", "bvh", "bsp", "bsph"}) {
            for (int workers : {1, 4}) {
                benchmark::RegisterBenchmark(name(kind, count, workers).c_str(), cull, std::string(kind), count,
                                             workers == 4)
                    ->UseRealTime();
                if (std::string(kind) != "linear")
                    tq::bench::registerComparison(reported(kind, count, workers), reported("linear", count, workers));
            }
            tq::bench::registerComparison(reported(kind, count, 4), reported(kind, count, 1));
        }
    }
    return true;
}();

} // namespace

TQ_BENCH_MAIN()
