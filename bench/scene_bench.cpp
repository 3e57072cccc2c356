// Space partitions holding 10,000 entities placed at random in a 1000-unit cube (spheres and
// aligned boxes of sizes 0.5 to 5): filling and building each kind, and asking it 100 box
// queries (boxes of 120 units a side, about 20 hits each), against a plain list of the same
// pointers that is filled by push_back and queried by testing every element. Items are
// elements inserted, or queries answered.
#include "engine/physics/aligned_box.h"

#include "bench/bench_compare.h"
#include "tests/engine/scene/scene_builders.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kElements = 10000;
constexpr int kQueries = 100;

struct Scene {
    Scene() {
        std::mt19937 random(2024);
        for (int i = 0; i < kElements; ++i) {
            entities.push_back(tq::test::randomEntity(i, random));
            elements.push_back(entities.back().get());
        }
        for (int q = 0; q < kQueries; ++q) {
            queries.push_back(std::make_unique<tq::AlignedBox>());
            queries.back()->setHalfLengths({60, 60, 60});
            queries.back()->moveTo(tq::test::pointInCube(random));
        }
    }

    std::vector<std::unique_ptr<tq::test::PlacedEntity>> entities;
    std::vector<tq::EntityInterface*> elements;
    std::vector<std::unique_ptr<tq::AlignedBox>> queries;
};

Scene& scene() {
    static Scene made;
    return made;
}

void BM_PlainListInsertBaseline(benchmark::State& state) {
    const std::vector<tq::EntityInterface*>& elements = scene().elements;
    std::vector<tq::EntityInterface*> list;
    for (auto _ : state) {
        list.clear();
        for (tq::EntityInterface* element : elements)
            list.push_back(element);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_PlainListInsertBaseline);

// Emptied, filled and built again each time, reusing the tree's nodes as a world area would.
void insertAndBuild(benchmark::State& state, const std::string& kind) {
    auto partition = tq::test::cubePartition(kind);
    for (auto _ : state) {
        partition->clear();
        for (tq::EntityInterface* element : scene().elements)
            partition->add(element);
        partition->build();
    }
    state.SetItemsProcessed(state.iterations() * kElements);
}

void BM_PlainListQueryBaseline(benchmark::State& state) {
    Scene& s = scene();
    std::vector<tq::EntityInterface*> found;
    for (auto _ : state) {
        for (const auto& box : s.queries) {
            found.clear();
            for (tq::EntityInterface* element : s.elements)
                if (tq::touches(element, *box))
                    found.push_back(element);
            benchmark::DoNotOptimize(found.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_PlainListQueryBaseline);

void query(benchmark::State& state, const std::string& kind) {
    Scene& s = scene();
    auto partition = tq::test::cubePartition(kind);
    for (tq::EntityInterface* element : s.elements)
        partition->add(element);
    partition->build();
    std::vector<tq::EntityInterface*> found;
    for (auto _ : state) {
        for (const auto& box : s.queries) {
            found.clear();
            partition->query(*box, found);
            benchmark::DoNotOptimize(found.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

const bool registered = [] {
    for (const char* kind : {"linear", "quadtree", "bvh", "bsp", "bsph"}) {
        benchmark::RegisterBenchmark((std::string("BM_Insert/") + kind).c_str(), insertAndBuild, std::string(kind));
        benchmark::RegisterBenchmark((std::string("BM_Query/") + kind).c_str(), query, std::string(kind));
    }
    return true;
}();

TQ_BENCH_COMPARE("BM_Insert/linear", "BM_PlainListInsertBaseline");
TQ_BENCH_COMPARE("BM_Insert/quadtree", "BM_PlainListInsertBaseline");
TQ_BENCH_COMPARE("BM_Insert/bvh", "BM_PlainListInsertBaseline");
TQ_BENCH_COMPARE("BM_Insert/bsp", "BM_PlainListInsertBaseline");
TQ_BENCH_COMPARE("BM_Insert/bsph", "BM_PlainListInsertBaseline");
TQ_BENCH_COMPARE("BM_Query/linear", "BM_PlainListQueryBaseline");
TQ_BENCH_COMPARE("BM_Query/quadtree", "BM_PlainListQueryBaseline");
TQ_BENCH_COMPARE("BM_Query/bvh", "BM_PlainListQueryBaseline");
TQ_BENCH_COMPARE("BM_Query/bsp", "BM_PlainListQueryBaseline");
TQ_BENCH_COMPARE("BM_Query/bsph", "BM_PlainListQueryBaseline");

} // namespace

TQ_BENCH_MAIN()
