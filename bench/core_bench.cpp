// Engine core: name hashing against the standard library's string hash, in the same run.
#include "engine/core/name_id.h"

#include "bench/bench_compare.h"

#include <functional>
#include <string>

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

} // namespace

TQ_BENCH_MAIN()
