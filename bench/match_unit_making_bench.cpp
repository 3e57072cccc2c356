// Units made from their definitions in a loaded match: each made after the first of its kind
// copies the body its definition keeps, against the same units with nothing kept, so that every
// one reads its body file and registers it as the first does (and keeps a copy again). One tier-1
// kind after another, each unit deleted before the next; in the same run.
#include "game/match/game_module.h"
#include "game/rules/elemental.h"
#include "game/rules/factory_registries.h"
#include "tests/support/match_harness.h"

#include "bench/bench_compare.h"

#include <cstdlib>
#include <memory>

namespace {

enum class Kept : bool { No, Yes };

void makeUnits(benchmark::State& state, Kept kept) {
    tq::test::MatchHarness harness;
    if (!harness.load("data/bralls/test/busy.xml", 7) || !harness.begin())
        std::abort();
    MatchContext& context = harness.context();
    int made = 0;
    for (auto _ : state) {
        if (kept == Kept::No)
            context.unitDefinitions = UnitDefinitions{};
        std::unique_ptr<Elemental> unit = createElementalUnit(context, 1, 1 + made % 4, Variant::Basic);
        if (unit->loadDefinition() != tq::ResourceState::Loaded)
            state.SkipWithError("a definition did not read");
        benchmark::DoNotOptimize(unit->body);
        ++made;
    }
}

void BM_UnitMadeFromKeptDefinition(benchmark::State& state) { makeUnits(state, Kept::Yes); }
void BM_UnitMadeFromItsFiles(benchmark::State& state) { makeUnits(state, Kept::No); }
BENCHMARK(BM_UnitMadeFromKeptDefinition)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnitMadeFromItsFiles)->Unit(benchmark::kMicrosecond);

} // namespace

TQ_BENCH_COMPARE("BM_UnitMadeFromKeptDefinition", "BM_UnitMadeFromItsFiles");
