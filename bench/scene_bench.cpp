// Space partitions holding 10,000 entities placed at random in a 1000-unit cube (spheres and
// aligned boxes of sizes 0.5 to 5): filling and building each kind, and asking it 100 box
// queries (boxes of 120 units a side, about 20 hits each), against a plain list of the same
// pointers that is filled by push_back and queried by testing every element. Items are
// elements inserted, or queries answered.
//
// Stone paths flipping ("stonepath-flip"): five lanes of 21 stones each whose captures walk a
// stone's share every half second from side 1's end to side 2's and back, as units capture them,
// so that stones are always turning somewhere, frame after frame (an OpenGL 4.5 context on the
// display, the uploads finished each frame): refreshing and uploading only the turning stones, as
// the paths' draws do, against rewriting and uploading every stone each frame. Items are frames;
// "bytes_per_frame" counts what each frame uploads.
#include "engine/animation/tween_manager.h"
#include "engine/core/game_clock.h"
#include "engine/core/resource_manager.h"
#include "engine/physics/aligned_box.h"
#include "game/presentation/stone_path.h"

#include "bench/bench_compare.h"
#include "bench/gl_bench_context.h"
#include "tests/engine/scene/scene_builders.h"

#include <epoxy/gl.h>

#include <array>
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

// Five lanes' paths over a tween manager whose clock the benchmark steps by hand.
class FlippingLanes {
public:
    static constexpr int kLanes = 5;
    static constexpr float kLaneLength = 20;
    static constexpr int kFramesPerSwing = 30;

    bool load() {
        tq::GameClock::instance().reset();
        for (auto& path : paths_) {
            path = std::make_unique<StonePath>();
            path->bind({.tweens = &tweens_, .looks = nullptr, .channel = LookServices::kLooksChannel});
            if (path->loadFromFile("data/gfx/stonepath/stonepath.xml", &resources_) != tq::ResourceState::Loaded)
                return false;
            path->build(kLaneLength, 0);
        }
        return true;
    }
    // The next frame's time and tweens; every half second each lane's capture moves a stone on.
    void step() {
        ++frame_;
        for (tq::ClockChannel& channel : tq::GameClock::instance().channels) {
            channel.time.store(frame_ * tq::GameClock::kStep);
            channel.timeF = static_cast<float>(frame_ * tq::GameClock::kStep);
        }
        if (frame_ % kFramesPerSwing == 1) {
            // Walks 0 .. 2n and back: the fraction runs from -1 to 1 and back in stones' shares.
            const long n = static_cast<long>(paths_[0]->stoneCount());
            const long walk = (frame_ / kFramesPerSwing) % (4 * n);
            const long at = walk < 2 * n ? walk : 4 * n - walk;
            const float fraction = static_cast<float>(at - n) / static_cast<float>(n);
            for (auto& path : paths_)
                path->setCapture(fraction, false);
        }
        tweens_.update();
    }
    StonePath& path(int i) { return *paths_[static_cast<size_t>(i)]; }

private:
    tq::ResourceManager resources_;
    tq::TweenManager tweens_;
    std::array<std::unique_ptr<StonePath>, kLanes> paths_;
    long frame_ = 0;
};

// Every stone of the path written from its pose, wobble and blend, and the whole buffer uploaded.
size_t uploadEveryStone(StonePath& path, std::vector<float>& vertices) {
    vertices = path.vertices();
    const size_t n = path.stoneCount();
    for (size_t i = 0; i < n; ++i) {
        tq::Transform pose = path.stone(i).pose;
        tq::Transform tilt = path.stone(i).tilt;
        tq::Matrix4x4 placed;
        pose.multiply(placed, tilt);
        const std::span<float, kStoneFloats> floats(vertices.data() + i * kStoneFloats, kStoneFloats);
        writeStoneCorners(path.settings(), i, n, placed, floats);
        writeStoneBlend(path.stone(i).blend, floats);
    }
    const size_t bytes = vertices.size() * sizeof(float);
    glNamedBufferSubData(path.vertexArray().vertexBuffers().front().name, 0, static_cast<GLsizeiptr>(bytes),
                         vertices.data());
    return bytes;
}

enum class Upload { Turning, Every };

void stonepathFlip(benchmark::State& state, Upload upload) {
    if (!tq::bench::makeGlContextCurrent()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    FlippingLanes lanes;
    if (!lanes.load()) {
        state.SkipWithError("no stone path read");
        return;
    }
    std::vector<float> vertices;
    uint64_t bytes = 0;
    uint64_t startBytes = 0;
    for (int i = 0; i < FlippingLanes::kLanes; ++i)
        startBytes += lanes.path(i).uploadedBytes();
    for (auto _ : state) {
        lanes.step();
        for (int i = 0; i < FlippingLanes::kLanes; ++i) {
            StonePath& path = lanes.path(i);
            if (upload == Upload::Every)
                bytes += uploadEveryStone(path, vertices);
            else
                path.refreshVertices();
        }
        glFinish();
    }
    if (upload == Upload::Turning) {
        for (int i = 0; i < FlippingLanes::kLanes; ++i)
            bytes += lanes.path(i).uploadedBytes();
        bytes -= startBytes;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

void BM_StonepathFlipEveryStoneBaseline(benchmark::State& state) { stonepathFlip(state, Upload::Every); }
BENCHMARK(BM_StonepathFlipEveryStoneBaseline);
void BM_StonepathFlip(benchmark::State& state) { stonepathFlip(state, Upload::Turning); }
BENCHMARK(BM_StonepathFlip);
TQ_BENCH_COMPARE("BM_StonepathFlip", "BM_StonepathFlipEveryStoneBaseline");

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
