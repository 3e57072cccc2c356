// Engine core: name hashing against the standard library's string hash, and transform
// composition against plain 4x4 products, in the same run.
#include "engine/core/hierarchy_transform.h"
#include "engine/core/name_id.h"
#include "engine/core/transform.h"

#include "bench/bench_compare.h"

#include <functional>
#include <string>
#include <vector>

namespace {

std::string nameOfLength(int64_t length) {
    std::string name;
    for (int64_t i = 0; i < length; ++i)
        name.push_back(static_cast<char>('a' + i % 26));
    return name;
}

void BM_HashString(benchmark::State& state) {
    const std::string name = nameOfLength(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(tq::hashString(name));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashString)->Arg(8)->Arg(32)->Arg(256);

void BM_HashTypeName(benchmark::State& state) {
    const std::string name = nameOfLength(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(tq::hashTypeName(name));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HashTypeName)->Arg(8)->Arg(32)->Arg(256);

// Baseline: std::hash of the same bytes.
void BM_StdHashBaseline(benchmark::State& state) {
    const std::string name = nameOfLength(state.range(0));
    const std::hash<std::string_view> hasher;
    for (auto _ : state)
        benchmark::DoNotOptimize(hasher(name));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdHashBaseline)->Arg(8)->Arg(32)->Arg(256);

TQ_BENCH_COMPARE("BM_HashString/8", "BM_StdHashBaseline/8");
TQ_BENCH_COMPARE("BM_HashString/32", "BM_StdHashBaseline/32");
TQ_BENCH_COMPARE("BM_HashString/256", "BM_StdHashBaseline/256");

// A chain of hierarchy transforms, each a small turn, scale and offset from its parent.
struct Chain {
    std::vector<tq::HierarchyTransform> links;

    explicit Chain(int64_t length) : links(static_cast<size_t>(length)) {
        for (size_t i = 0; i < links.size(); ++i) {
            tq::HierarchyTransform& t = links[i];
            t.position = {1, 0.5f, 0};
            t.scale = {1.01f, 1.01f, 1.01f};
            t.rotation = tq::Quaternion::fromAxisAngle(0.1f, {0, 1, 1}, true);
            ++t.version;
            if (i > 0)
                t.setParent(&links[i - 1]);
        }
    }
    tq::HierarchyTransform& root() { return links.front(); }
    tq::HierarchyTransform& leaf() { return links.back(); }
};

// The root moves every iteration: every link below it rebuilds its world.
void BM_HierarchyWorldMoved(benchmark::State& state) {
    Chain chain(state.range(0));
    for (auto _ : state) {
        chain.root().moveTo(chain.root().position + tq::Vector3{1e-3f, 0, 0});
        benchmark::DoNotOptimize(chain.leaf().world().matrix);
    }
}
BENCHMARK(BM_HierarchyWorldMoved)->Arg(4)->Arg(16);

// Nothing moves: each link only compares versions.
void BM_HierarchyWorldUnchanged(benchmark::State& state) {
    Chain chain(state.range(0));
    chain.leaf().world();
    for (auto _ : state)
        benchmark::DoNotOptimize(chain.leaf().world().matrix);
}
BENCHMARK(BM_HierarchyWorldUnchanged)->Arg(4)->Arg(16);

// Baseline: the same number of plain 4x4 products down a chain of fixed local matrices.
void BM_Matrix4x4ChainBaseline(benchmark::State& state) {
    Chain chain(state.range(0));
    std::vector<tq::Matrix4x4> locals;
    for (tq::HierarchyTransform& t : chain.links)
        locals.push_back(t.currentMatrix());
    for (auto _ : state) {
        locals.front()(3, 0) += 1e-3f;
        tq::Matrix4x4 world = locals.front();
        for (size_t i = 1; i < locals.size(); ++i)
            world = locals[i] * world;
        benchmark::DoNotOptimize(world);
    }
}
BENCHMARK(BM_Matrix4x4ChainBaseline)->Arg(4)->Arg(16);

tq::Transform sampleTransform(float angle) {
    tq::Transform t;
    t.position = {1, 2, 3};
    t.scale = {2, 2, 2};
    t.rotation = tq::Quaternion::fromAxisAngle(angle, {1, 0, 0}, false);
    ++t.version;
    return t;
}

// Both matrices current: one product.
void BM_TransformMultiply(benchmark::State& state) {
    tq::Transform a = sampleTransform(0.3f), b = sampleTransform(0.7f);
    tq::Matrix4x4 out;
    for (auto _ : state) {
        a.multiply(out, b);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TransformMultiply);

// Both transforms changed since their last use: two matrix rebuilds and one product.
void BM_TransformMultiplyStale(benchmark::State& state) {
    tq::Transform a = sampleTransform(0.3f), b = sampleTransform(0.7f);
    tq::Matrix4x4 out;
    for (auto _ : state) {
        ++a.version;
        ++b.version;
        a.multiply(out, b);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_TransformMultiplyStale);

// Baseline: one plain 4x4 product.
void BM_Matrix4x4MultiplyBaseline(benchmark::State& state) {
    tq::Matrix4x4 a = sampleTransform(0.3f).currentMatrix(), b = sampleTransform(0.7f).currentMatrix();
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b * a);
    }
}
BENCHMARK(BM_Matrix4x4MultiplyBaseline);

TQ_BENCH_COMPARE("BM_HierarchyWorldMoved/4", "BM_Matrix4x4ChainBaseline/4");
TQ_BENCH_COMPARE("BM_HierarchyWorldMoved/16", "BM_Matrix4x4ChainBaseline/16");
TQ_BENCH_COMPARE("BM_HierarchyWorldUnchanged/4", "BM_Matrix4x4ChainBaseline/4");
TQ_BENCH_COMPARE("BM_HierarchyWorldUnchanged/16", "BM_Matrix4x4ChainBaseline/16");
TQ_BENCH_COMPARE("BM_TransformMultiply", "BM_Matrix4x4MultiplyBaseline");
TQ_BENCH_COMPARE("BM_TransformMultiplyStale", "BM_Matrix4x4MultiplyBaseline");

} // namespace

TQ_BENCH_MAIN()
