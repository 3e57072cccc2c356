// Match flow: the fights' step (detection of the two sides' units, the stable sort, the resolution) against a
// plain nested loop over structs that tests their boxes and scores the touching pairs.
#include "engine/core/random.h"
#include "game/match/game_module.h"
#include "tests/support/fight_scene.h"

#include "bench/bench_compare.h"

#include <cstdlib>
#include <vector>

namespace {

// A begun combat match (read from the repository's data folder, the working directory) with n
// held weak units drawn over the board (tests/support/fight_scene.h).
struct FightScene {
    explicit FightScene(int count) {
        if (!tq::test::beginFightMatch(harness) || !tq::test::addHeldFighters(harness.match(), count))
            std::abort();
        harness.frame();
    }

    void step() {
        harness.detector.detect(tq::CollisionDetector::kDefaultStep);
        harness.match().update();
    }

    tq::test::MatchHarness harness;
};

void BM_FightStep(benchmark::State& state) {
    FightScene scene(static_cast<int>(state.range(0)));
    for (auto _ : state)
        scene.step();
    GameModule& match = scene.harness.match();
    const size_t contacts = match.contacts.contacts(0).size();
    if (!match.inProgress || contacts == 0)
        state.SkipWithError("the fights are not in play");
    state.counters["contacts"] = static_cast<double>(contacts);
}
BENCHMARK(BM_FightStep)->Arg(50)->Arg(200)->Arg(1000);

// Baseline: every pair of the two sides' boxes tested, and a touching pair scored as the wheel
// would (weak against weak) and marked as fought.
void BM_FightNestedLoopBaseline(benchmark::State& state) {
    struct Box {
        float low[3], high[3];
        int32_t weak = 1, fire = 0;
        uint64_t fought = 0;
    };
    const auto count = static_cast<size_t>(state.range(0));
    tq::Random draw(5);
    std::vector<Box> sides[2];
    for (size_t i = 0; i < count; ++i) {
        const float x = -9 + 18 * draw.unit();
        sides[i % 2].push_back({{x - 0.25f, -0.5f, -0.5f}, {x + 0.25f, 0.5f, 0.5f}});
    }
    for (auto _ : state) {
        int64_t scored = 0;
        for (Box& a : sides[0]) {
            for (Box& b : sides[1]) {
                if (a.low[0] > b.high[0] || b.low[0] > a.high[0] || a.low[1] > b.high[1] || b.low[1] > a.high[1] ||
                    a.low[2] > b.high[2] || b.low[2] > a.high[2])
                    continue;
                scored += (a.fire != 0) * (b.fire + b.weak) + (b.fire != 0) * (a.fire + a.weak);
                ++a.fought;
                ++b.fought;
            }
        }
        benchmark::DoNotOptimize(scored);
    }
}
BENCHMARK(BM_FightNestedLoopBaseline)->Arg(50)->Arg(200)->Arg(1000);

} // namespace

TQ_BENCH_COMPARE("BM_FightStep/50", "BM_FightNestedLoopBaseline/50");
TQ_BENCH_COMPARE("BM_FightStep/200", "BM_FightNestedLoopBaseline/200");
TQ_BENCH_COMPARE("BM_FightStep/1000", "BM_FightNestedLoopBaseline/1000");
