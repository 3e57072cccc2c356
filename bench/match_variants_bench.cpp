// Match flow: frames of a match with 100 units a side of the nine special kinds ("variants"), against the same
// with 100 tier-1 units a side.
#include "engine/core/random.h"
#include "game/match/game_module.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "tests/support/match_harness.h"

#include "bench/bench_compare.h"

#include <cstdlib>
#include <memory>

namespace {

// The busy match's five lanes with 100 units a side past their spawn, spread from a fixed
// generator over their own half of the board, so that they meet over the next seconds: the nine
// special kinds in turn, or the four tier-1 kinds in turn for the baseline.
struct VariantsScene {
    static constexpr int kUnitsASide = 100;
    static constexpr int kSpecialKeys[] = {406, 208, 602, 603, 607, 706, 1005, 501, 405};

    explicit VariantsScene(bool special) {
        if (!harness.load("data/bralls/test/busy.xml", 11) || !harness.begin())
            std::abort();
        GameModule& match = harness.match();
        tq::Random draw(17);
        for (int i = 0; i < 2 * kUnitsASide; ++i) {
            const int n = i / 2;
            const int side = 1 + i % 2;
            const int key = special ? kSpecialKeys[n % 9] : 101 + n % 4;
            Elemental* unit = match.world().createElemental(key / 100, key % 100, false, 0, match.player(side), false);
            if (!unit)
                std::abort();
            const float x = (side == 1 ? -1.0f : 1.0f) * (1 + 8 * draw.unit());
            unit->transform.moveTo({x, unit->transform.position.y, unit->transform.position.z});
            // The boxes follow the move before the first detection (left at the spawn, they would
            // meet the spawn's neighbours there).
            unit->updateColliders();
            unit->onStateTimer();
        }
        match.board.rezoneElementals();
    }

    tq::test::MatchHarness harness;
};

// Five simulated seconds from a fresh scene (made and dropped outside the timing), while the
// units still meet; the live units and effects at their end are counters.
void variantFrames(benchmark::State& state, bool special) {
    size_t units = 0;
    size_t effects = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<VariantsScene>(special);
        state.ResumeTiming();
        for (int f = 0; f < 300; ++f)
            scene->harness.frame();
        state.PauseTiming();
        GameModule& match = scene->harness.match();
        units = match.player(1)->units().size() + match.player(2)->units().size();
        effects = match.world().effects().size();
        if (!match.inProgress || units == 0)
            state.SkipWithError("the scene is not in play");
        scene.reset();
        state.ResumeTiming();
    }
    state.counters["units"] = static_cast<double>(units);
    state.counters["effects"] = static_cast<double>(effects);
}

// Frames of the scene with the nine special kinds.
void BM_MatchVariants(benchmark::State& state) { variantFrames(state, true); }
BENCHMARK(BM_MatchVariants)->Iterations(20)->Unit(benchmark::kMillisecond);

// Baseline: the same with tier-1 units.
void BM_MatchVariantsBaseline(benchmark::State& state) { variantFrames(state, false); }
BENCHMARK(BM_MatchVariantsBaseline)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace

TQ_BENCH_COMPARE("BM_MatchVariants/iterations:20", "BM_MatchVariantsBaseline/iterations:20");
