// Match flow: the brains' decisions over a scene of slow units, against the scene's frames without them.
#include "engine/core/random.h"
#include "game/ai/ai_brain.h"
#include "game/match/game_module.h"
#include "game/rules/combat.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/skill.h"
#include "tests/support/match_harness.h"

#include "bench/bench_compare.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

// The busy match's five lanes with `units` slow tier-1 units a side spread over the board from a
// fixed generator, and a brain per side (data/ai/brains/balanced.xml) bound to it, its casts going into a
// recorder so that the scene stays as it is.
struct BrainScene {
    explicit BrainScene(int units) {
        if (!harness.load("data/bralls/test/busy.xml", 11) || !harness.begin())
            std::abort();
        GameModule& match = harness.match();
        tq::Random draw(17);
        for (int i = 0; i < 2 * units; ++i) {
            Elemental* unit = match.world().createElemental(1, 1 + i % 4, false, 0, match.player(1 + i % 2), false);
            if (!unit)
                std::abort();
            // Weak and of no element: the units fight once, survive and stay.
            unit->water = unit->fire = unit->earth = 0;
            unit->weak = 1;
            unit->modifyMovement(0, 0.05f);
            unit->transform.moveTo({-8 + 16 * draw.unit(), unit->transform.position.y, unit->transform.position.z});
            unit->onStateTimer();
        }
        match.board.rezoneElementals();
        for (int side = 1; side <= 2; ++side) {
            AIBrain& brain = brains[static_cast<size_t>(side - 1)];
            brain.setPath("data/ai/brains/balanced.xml");
            brain.castSkill = [this](GamePlayer&, const AISkillCast&) { ++casts; };
            brain.bind(match.brainBinding(), *match.player(side));
        }
        harness.frame();
    }

    size_t liveUnits() {
        return harness.match().player(1)->units().size() + harness.match().player(2)->units().size();
    }

    tq::test::MatchHarness harness;
    std::array<AIBrain, 2> brains;
    int64_t casts = 0;
};

// One decision a call, the sides in turn (the accumulator held at 1); events per report counted.
void BM_MatchBrainDecision(benchmark::State& state) {
    BrainScene scene(static_cast<int>(state.range(0)));
    int64_t events = 0;
    int64_t decisions = 0;
    for (auto _ : state) {
        AIBrain& brain = scene.brains[static_cast<size_t>(decisions % 2)];
        brain.accumulator = 1.0f;
        brain.think();
        const AIGameReport& report = brain.report;
        events += static_cast<int64_t>(report.encounters.size() + report.attacks.size() + report.threats.size() +
                                       report.ownCheckpoints.size() + report.enemyCheckpoints.size());
        ++decisions;
    }
    state.counters["events_per_report"] = static_cast<double>(events) / static_cast<double>(std::max<int64_t>(decisions, 1));
    state.counters["casts"] = static_cast<double>(scene.casts);
    state.counters["units"] = static_cast<double>(scene.liveUnits());
}
BENCHMARK(BM_MatchBrainDecision)->Name("ai_200")->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

// Baseline: one harness frame of the same scene, the brains off; ten simulated seconds, before the
// slow units have walked far.
void BM_MatchBrainSceneFrame(benchmark::State& state) {
    BrainScene scene(static_cast<int>(state.range(0)));
    for (auto _ : state)
        scene.harness.frame();
    state.counters["units"] = static_cast<double>(scene.liveUnits());
}
BENCHMARK(BM_MatchBrainSceneFrame)->Arg(10)->Arg(50)->Arg(200)->Iterations(600)->Unit(benchmark::kMicrosecond);

} // namespace

TQ_BENCH_COMPARE("ai_200/10", "BM_MatchBrainSceneFrame/10/iterations:600");
TQ_BENCH_COMPARE("ai_200/50", "BM_MatchBrainSceneFrame/50/iterations:600");
TQ_BENCH_COMPARE("ai_200/200", "BM_MatchBrainSceneFrame/200/iterations:600");
