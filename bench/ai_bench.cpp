// Computer opponent: one build of a side's game report (fights predicted and pruned, tower,
// home and checkpoint arrivals, the threat order, neighbour counts and lanes) against a plain
// loop of predictCombat over every pair of an own and an enemy unit, the report's own core.
#include "game/ai/ai_game_report.h"
#include "game/rules/combat.h"
#include "tests/game/ai/ai_match.h"

#include "bench/bench_compare.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace {

// n units a side on board b5 (read from the repository's data folder, the working directory),
// spread over the board in a fixed pattern: the four tier-1 kinds in turn, every fourth on the
// air line, walking toward the enemy tower at speeds between 0.5 and 1.5.
struct ReportScene {
    explicit ReportScene(int perSide) {
        if (!std::filesystem::exists("data/skills/01_01/effect.xml")) {
            std::fprintf(stderr, "Run from the repository's root: the units read data/skills.\n");
            std::abort();
        }
        for (int side = 1; side <= 2; ++side) {
            const float toward = side == 1 ? 1.0f : -1.0f;
            for (int i = 0; i < perSide; ++i) {
                const float x = -8.9f + 17.8f * static_cast<float>((i * 37 + side * 11) % perSide) / static_cast<float>(perSide);
                const float height = i % 4 == 0 ? 10.0f : 0.0f;
                const float speed = toward * (0.5f + static_cast<float>(i % 5) * 0.25f);
                Elemental& unit = match.unit(side, static_cast<SkillKey>(101 + i % 4), {.x = x, .speed = speed, .height = height});
                (side == 1 ? own : enemy).push_back(&unit);
            }
        }
    }

    tq::test::AIMatch match;
    std::vector<Elemental*> own;
    std::vector<Elemental*> enemy;
};

ReportScene& sceneOf(int perSide) {
    static std::map<int, std::unique_ptr<ReportScene>> scenes;
    std::unique_ptr<ReportScene>& scene = scenes[perSide];
    if (!scene)
        scene = std::make_unique<ReportScene>(perSide);
    return *scene;
}

void BM_ReportBuild(benchmark::State& state) {
    ReportScene& scene = sceneOf(static_cast<int>(state.range(0)));
    AIGameReport report;
    for (auto _ : state) {
        report.build(scene.match.match.context, 1);
        benchmark::DoNotOptimize(report.lanes.data());
    }
    state.counters["encounters"] = static_cast<double>(report.encounters.size());
    state.counters["threats"] = static_cast<double>(report.threats.size());
    state.counters["attacks"] = static_cast<double>(report.attacks.size());
    state.counters["checkpoints"] = static_cast<double>(report.ownCheckpoints.size() + report.enemyCheckpoints.size());
}
BENCHMARK(BM_ReportBuild)->Arg(10)->Arg(50)->Arg(200);

// Baseline: the fight prediction of every own unit against every enemy unit, nothing kept.
void BM_PredictAllPairsBaseline(benchmark::State& state) {
    ReportScene& scene = sceneOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int32_t outcomes = 0;
        for (const Elemental* own : scene.own) {
            for (const Elemental* enemy : scene.enemy)
                outcomes += static_cast<int32_t>(predictCombat(*own, *enemy));
        }
        benchmark::DoNotOptimize(outcomes);
    }
}
BENCHMARK(BM_PredictAllPairsBaseline)->Arg(10)->Arg(50)->Arg(200);

} // namespace

TQ_BENCH_COMPARE("BM_ReportBuild/10", "BM_PredictAllPairsBaseline/10");
TQ_BENCH_COMPARE("BM_ReportBuild/50", "BM_PredictAllPairsBaseline/50");
TQ_BENCH_COMPARE("BM_ReportBuild/200", "BM_PredictAllPairsBaseline/200");

TQ_BENCH_MAIN()
