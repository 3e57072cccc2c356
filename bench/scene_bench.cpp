// Space partitions holding 10,000 entities placed at random in a 1000-unit cube (spheres and
// aligned boxes of sizes 0.5 to 5): filling and building each kind, and asking it 100 box
// queries (boxes of 120 units a side, about 20 hits each), against a plain list of the same
// pointers that is filled by push_back and queried by testing every element. Items are
// elements inserted, or queries answered.
#include "engine/physics/aligned_box.h"
#include "engine/physics/sphere.h"
#include "engine/scene/entity.h"
#include "engine/scene/space_partition_factory.h"

#include "bench/bench_compare.h"

#include <tinyxml2.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kElements = 10000;
constexpr int kQueries = 100;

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

// A split of the cube into 64 cells: six levels of planes through the middles, x, y and z in turn.
std::string planeTree(const tq::Vector3& low, const tq::Vector3& high, int level, const char* name) {
    if (level == 6)
        return {};
    const int axis = level % 3;
    const float middle = axis == 0 ? (low.x + high.x) / 2 : axis == 1 ? (low.y + high.y) / 2 : (low.z + high.z) / 2;
    tq::Vector3 backHigh = high;
    tq::Vector3 frontLow = low;
    (axis == 0 ? backHigh.x : axis == 1 ? backHigh.y : backHigh.z) = middle;
    (axis == 0 ? frontLow.x : axis == 1 ? frontLow.y : frontLow.z) = middle;
    return std::string("<") + name + " x=\"" + (axis == 0 ? "1" : "0") + "\" y=\"" + (axis == 1 ? "1" : "0") +
           "\" z=\"" + (axis == 2 ? "1" : "0") + "\" d=\"" + std::to_string(-middle) + "\">" +
           planeTree(low, backHigh, level + 1, "back") + planeTree(frontLow, high, level + 1, "front") + "</" +
           name + ">";
}

struct Scene {
    Scene() {
        std::mt19937 random(2024);
        std::uniform_real_distribution<float> coordinate(-500, 500);
        std::uniform_real_distribution<float> size(0.5f, 5);
        const auto point = [&] { return tq::Vector3{coordinate(random), coordinate(random), coordinate(random)}; };
        for (int i = 0; i < kElements; ++i) {
            std::unique_ptr<tq::Collider> shape;
            if (i % 2 == 0) {
                shape = std::make_unique<tq::Sphere>(size(random));
            } else {
                auto box = std::make_unique<tq::AlignedBox>();
                box->setHalfLengths({size(random), size(random), size(random)});
                shape = std::move(box);
            }
            moveTo(*shape, point());
            entities.push_back(std::make_unique<PlacedEntity>(std::move(shape)));
            elements.push_back(entities.back().get());
        }
        for (int q = 0; q < kQueries; ++q) {
            queries.push_back(std::make_unique<tq::AlignedBox>());
            queries.back()->setHalfLengths({60, 60, 60});
            moveTo(*queries.back(), point());
        }
    }

    std::vector<std::unique_ptr<PlacedEntity>> entities;
    std::vector<tq::EntityInterface*> elements;
    std::vector<std::unique_ptr<tq::AlignedBox>> queries;
};

Scene& scene() {
    static Scene made;
    return made;
}

// Each kind as a world-area file configures it, queried through its tree (threshold 0).
std::unique_ptr<tq::SpacePartition<tq::EntityInterface*>> makePartition(const std::string& kind) {
    std::string xml = "<group type=\"" + kind + "\">";
    if (kind == "quadtree" || kind == "bvh")
        xml += "<split/>";
    if (kind == "bsp" || kind == "bsph")
        xml += planeTree({-500, -500, -500}, {500, 500, 500}, 0, "split");
    xml += "</group>";
    tinyxml2::XMLDocument document;
    document.Parse(xml.c_str());
    auto partition = tq::readSpacePartition<tq::EntityInterface*>(document.RootElement());
    partition->threshold = 0;
    return partition;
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
    auto partition = makePartition(kind);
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
    auto partition = makePartition(kind);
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
