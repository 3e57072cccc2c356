// Culling a world of 10,000 or 100,000 entities (spheres and aligned boxes of sizes 0.5 to 5,
// placed at random in a 1000-unit cube and spread over 16 visibility groups) against a frustum
// that sees about a tenth of them: one pass of the culling batch, game-thread refresh included,
// with each partition kind, on the calling thread alone and on the job pool's four workers.
// Each kind is compared with the linear one at the same worker count, and four workers with
// one for the same kind. Items are entities culled.
#include "engine/core/task_worker.h"
#include "engine/physics/aligned_box.h"
#include "engine/physics/frustum.h"
#include "engine/physics/sphere.h"
#include "engine/scene/culling_batch.h"
#include "engine/scene/entity.h"
#include "engine/scene/space_partition_factory.h"
#include "engine/scene/world_manager.h"

#include "bench/bench_compare.h"

#include <tinyxml2.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kGroups = 16;

class PlacedEntity : public tq::Entity {
public:
    explicit PlacedEntity(std::unique_ptr<tq::Collider> shape) : shape_(std::move(shape)) {}
    tq::Collider* cullingCollider() override { return shape_.get(); }

private:
    std::unique_ptr<tq::Collider> shape_;
};

void moveTo(tq::Collider& collider, const tq::Vector3& centre) {
    collider.transform().position = centre;
    ++collider.transform().version;
    collider.update();
}

// Two levels of planes through the cube's middle in x and z: four cells.
const char* const kPlaneTree = R"(<split x="1" y="0" z="0" d="0"><back x="0" y="0" z="1" d="0"/>
    <front x="0" y="0" z="1" d="0"/></split>)";

std::unique_ptr<tq::SpacePartition<tq::EntityInterface*>> makeGroup(const std::string& kind) {
    std::string xml = "<group type=\"" + kind + "\">";
    if (kind == "quadtree" || kind == "bvh")
        xml += "<split/>";
    if (kind == "bsp" || kind == "bsph")
        xml += kPlaneTree;
    xml += "</group>";
    tinyxml2::XMLDocument document;
    document.Parse(xml.c_str());
    auto partition = tq::readSpacePartition<tq::EntityInterface*>(document.RootElement());
    partition->threshold = 0;
    return partition;
}

struct World {
    World(const std::string& kind, int count) {
        std::mt19937 random(2024);
        std::uniform_real_distribution<float> coordinate(-500, 500);
        std::uniform_real_distribution<float> size(0.5f, 5);
        std::vector<std::unique_ptr<tq::SpacePartition<tq::EntityInterface*>>> groups;
        for (int g = 0; g < kGroups; ++g)
            groups.push_back(makeGroup(kind));
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<tq::Collider> shape;
            if (i % 2 == 0) {
                shape = std::make_unique<tq::Sphere>(size(random));
            } else {
                auto box = std::make_unique<tq::AlignedBox>();
                box->setHalfLengths({size(random), size(random), size(random)});
                shape = std::move(box);
            }
            moveTo(*shape, {coordinate(random), coordinate(random), coordinate(random)});
            entities.push_back(std::make_unique<PlacedEntity>(std::move(shape)));
            groups[i % kGroups]->add(entities.back().get());
        }
        for (int g = 0; g < kGroups; ++g) {
            groups[g]->build();
            world.area.addVisibilityGroup("group" + std::to_string(g), groups[g]);
        }
        frustum.setPerspective(0.6f, 1.5f, 1, 1200);
        moveTo(frustum, {0, 0, 600});
    }

    std::vector<std::unique_ptr<PlacedEntity>> entities;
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
    batch.addJob(&w.frustum, &w.world, 0, 0, &result, tq::RenderFlag::kVisible, tq::CullingJobKind::kVisibilityGroups,
                 all, [](tq::Light*) { return true; }, false);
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

const bool registered = [] {
    for (int count : {10000, 100000}) {
        for (const char* kind : {"linear", "quadtree", "bvh", "bsp", "bsph"}) {
            for (int workers : {1, 4}) {
                benchmark::RegisterBenchmark(name(kind, count, workers).c_str(), cull, std::string(kind), count,
                                             workers == 4)
                    ->UseRealTime();
                if (std::string(kind) != "linear")
                    tq::bench::registerComparison(name(kind, count, workers), name("linear", count, workers));
            }
            tq::bench::registerComparison(name(kind, count, 4), name(kind, count, 1));
        }
    }
    return true;
}();

} // namespace

TQ_BENCH_MAIN()
