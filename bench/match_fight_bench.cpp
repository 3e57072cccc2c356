// Match flow: the fights' step (detection of the two sides' units, the stable sort, the resolution) against a
// plain nested loop over structs that tests their boxes and scores the touching pairs.
#include "engine/core/random.h"
#include "game/match/game_module.h"
#include "game/rules/combat.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "tests/support/match_harness.h"

#include "bench/bench_compare.h"

#include <cstdlib>
#include <vector>

namespace {

// A begun combat match (data/bralls/test/combat.xml, read from the repository's data folder, the
// working directory) with n units, half a side, held still at x drawn from a fixed generator over
// the board: weak units, so that touching pairs fight once, survive and keep touching.
struct FightScene {
    explicit FightScene(int count) {
        // Towers that outlast the measure: units drawn near a tower strike it at every step.
        if (!harness.readProfile("data/bralls/test/combat.xml"))
            std::abort();
        for (auto& side : harness.profile.players)
            side.towerHp = 1'000'000;
        if (!harness.startMatch(1) || !harness.begin())
            std::abort();
        tq::Random draw(5);
        GameModule& match = harness.match();
        for (int i = 0; i < count; ++i) {
            Elemental* unit = match.world().createElemental(1, 3, false, 0, match.player(1 + i % 2), false);
            if (!unit)
                std::abort();
            unit->fire = 0;
            unit->weak = 1;
            unit->transform.moveTo({-9 + 18 * draw.unit(), 0, unit->transform.position.z});
            // The boxes follow the move before the first detection: left where the units were
            // made, they reach the towers and end the match during set-up.
            unit->updateColliders();
            unit->onStateTimer();
            unit->hold(true);
        }
        match.board.rezoneElementals();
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
