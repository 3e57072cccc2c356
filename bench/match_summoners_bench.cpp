// Match flow: twenty simulated minutes of a match whose sides cast transformation, summon and lane effects,
// against the same units without the casts.
#include "game/match/game_module.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/skill.h"
#include "tests/support/match_harness.h"

#include "bench/bench_compare.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>

namespace {

// The busy match's five lanes with a unit of each side every half second and, with summoners,
// both sides casting the transformation, summon and lane effects in turn every 2 s: on the lane
// of the rotation, or on the other side's oldest unit.
struct SummonerScene {
    static constexpr std::array<SkillKey, 10> kKeys = {308, 802, 505, 611, 1108, 801, 402, 1001, 309, 312};
    static constexpr int kUnitEvery = 30;
    static constexpr int kCastEvery = 120;

    explicit SummonerScene(bool summoners) : summoners(summoners) {
        if (!harness.load("data/bralls/test/busy.xml", 7) || !harness.begin())
            std::abort();
    }

    void frame() {
        GameModule& match = harness.match();
        if (frameNumber % kUnitEvery == 0)
            for (int side = 1; side <= 2; ++side)
                match.world().createElemental(1, 1 + (frameNumber / kUnitEvery + side) % 4, false, 0, match.player(side), false);
        if (summoners && frameNumber % kCastEvery == 0)
            for (int side = 1; side <= 2; ++side)
                cast(side, frameNumber / kCastEvery);
        harness.frame();
        ++frameNumber;
    }

    void cast(int side, int turn) {
        GameModule& match = harness.match();
        const SkillKey key = kKeys[static_cast<size_t>(turn + side) % kKeys.size()];
        Effect* effect = match.world().spawnEffect(key, Variant::Basic);
        if (!effect)
            std::abort();
        BoardLane& lane = match.board.lanes[static_cast<size_t>(turn + side) % match.board.lanes.size()];
        GamePlayer* other = match.player(3 - side);
        if (effect->kind == EffectSlotKind::None && key != 402 && key != 1001 && key != 505)
            effect->cast(match.player(side), nullptr, nullptr, other->units().empty() ? nullptr : other->units().front().get());
        else if (key == 505)
            effect->cast(match.player(side), nullptr, nullptr, nullptr);
        else
            effect->cast(match.player(side), nullptr, &lane, nullptr);
    }

    tq::test::MatchHarness harness;
    bool summoners;
    int frameNumber = 0;
};

// Twenty simulated minutes: simulated over wall seconds, and the most effects the match held in
// the fifth minute and in the twentieth (bounded: the twentieth's not above the fifth's).
void summonerMinutes(benchmark::State& state, bool summoners) {
    constexpr int kMinute = 3600;
    for (auto _ : state) {
        SummonerScene scene(summoners);
        size_t fifth = 0, twentieth = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < 20 * kMinute; ++f) {
            scene.frame();
            const size_t effects = scene.harness.match().world().effects().size();
            if (f >= 4 * kMinute && f < 5 * kMinute)
                fifth = std::max(fifth, effects);
            if (f >= 19 * kMinute)
                twentieth = std::max(twentieth, effects);
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["sim_over_wall"] = 20.0 * 60.0 / wall;
        state.counters["effects_min5"] = static_cast<double>(fifth);
        state.counters["effects_min20"] = static_cast<double>(twentieth);
        state.counters["bounded"] = twentieth <= fifth;
    }
}

void BM_MatchSummoners(benchmark::State& state) { summonerMinutes(state, true); }
BENCHMARK(BM_MatchSummoners)->Iterations(1)->Unit(benchmark::kMillisecond);

// Baseline: the same units without the casts.
void BM_MatchSummonersBaseline(benchmark::State& state) { summonerMinutes(state, false); }
BENCHMARK(BM_MatchSummonersBaseline)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

TQ_BENCH_COMPARE("BM_MatchSummoners/iterations:1", "BM_MatchSummonersBaseline/iterations:1");
