// Match flow: twenty simulated minutes of the busy match with spawning and casting global effects, against the
// same units without them.
#include "game/match/game_module.h"
#include "game/rules/death_effects.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/global_cast_effects.h"
#include "game/rules/global_spawn_effects.h"
#include "tests/support/allocation_count.h"
#include "tests/support/match_harness.h"

#include "bench/bench_compare.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// The busy match's five lanes for twenty simulated minutes, each side making a unit every half
// second, with global effects 17 (copies), 18 (turncoats), 19 (waves) and 20 (meteors), or none
// for the baseline. Each minute: the longest unit queue and the largest id set of the global
// effects, live units, effects, the game thread's allocations and the mean frame cost.
struct GlobalClonesScene {
    static constexpr int kUnitEvery = 30;
    static constexpr int kMinute = 3600;

    struct Minute {
        size_t queue = 0;
        size_t ids = 0;
        size_t units = 0;
        size_t effects = 0;
        long allocations = 0;
        double frameSeconds = 0;
    };

    explicit GlobalClonesScene(bool globals) {
        if (!harness.readProfile("data/bralls/test/busy.xml"))
            std::abort();
        if (globals)
            for (int id : {17, 18, 19, 20})
                harness.profile.addGlobalEffect(id);
        if (!harness.startMatch(7) || !harness.begin())
            std::abort();
        for (const std::unique_ptr<Effect>& effect : harness.match().world().effects()) {
            clones = clones ? clones : dynamic_cast<GEAutoClone*>(effect.get());
            deaths = deaths ? deaths : dynamic_cast<GEDeathClone*>(effect.get());
            waves = waves ? waves : dynamic_cast<GEAutoSpawn*>(effect.get());
        }
    }

    void frame() {
        GameModule& match = harness.match();
        if (frameNumber % kUnitEvery == 0)
            for (int side = 1; side <= 2; ++side)
                match.world().createElemental(1, 1 + (frameNumber / kUnitEvery + side) % 4, false, 0, match.player(side), false);
        harness.frame();
        ++frameNumber;
    }

    size_t longestQueue() const {
        size_t longest = 0;
        for (const PendingUnits* queue : {clones ? &clones->queue : nullptr, deaths ? &deaths->queue1 : nullptr,
                                          deaths ? &deaths->queue2 : nullptr, waves ? &waves->queue1 : nullptr,
                                          waves ? &waves->queue2 : nullptr})
            longest = std::max(longest, queue ? queue->entries.size() : 0);
        return longest;
    }
    size_t largestIds() const {
        return std::max(clones ? clones->cloned.size() : 0, deaths ? deaths->processed.size() : 0);
    }

    Minute playMinute() {
        Minute minute;
        const long allocationsBefore = tq::test::allocations();
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < kMinute; ++f) {
            frame();
            minute.queue = std::max(minute.queue, longestQueue());
            minute.ids = std::max(minute.ids, largestIds());
        }
        minute.frameSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kMinute;
        minute.allocations = tq::test::allocations() - allocationsBefore;
        GameModule& match = harness.match();
        minute.units = match.player(1)->units().size() + match.player(2)->units().size();
        minute.effects = match.world().effects().size();
        return minute;
    }

    tq::test::MatchHarness harness;
    GEAutoClone* clones = nullptr;
    GEDeathClone* deaths = nullptr;
    GEAutoSpawn* waves = nullptr;
    int frameNumber = 0;
};

// The minutes' figures go to standard error, one line a minute; the counters hold the aims:
// queues within their bound, minute 20's allocations within 1.1x minute 5's, minute 20's frame
// cost within 1.2x minute 2's, and simulated over wall seconds.
void globalClonesMinutes(benchmark::State& state, bool globals) {
    for (auto _ : state) {
        GlobalClonesScene scene(globals);
        std::vector<GlobalClonesScene::Minute> minutes;
        const auto start = std::chrono::steady_clock::now();
        for (int m = 0; m < 20; ++m) {
            minutes.push_back(scene.playMinute());
            const GlobalClonesScene::Minute& last = minutes.back();
            std::fprintf(stderr, "%s minute %2d: queue %zu ids %zu units %zu effects %zu allocations %ld frame %.1f us\n",
                         globals ? "GlobalClonesLong" : "baseline", m + 1, last.queue, last.ids, last.units,
                         last.effects, last.allocations, last.frameSeconds * 1e6);
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        size_t longest = 0;
        for (const GlobalClonesScene::Minute& minute : minutes)
            longest = std::max(longest, minute.queue);
        const auto& m2 = minutes[1];
        const auto& m5 = minutes[4];
        const auto& m20 = minutes[19];
        state.counters["sim_over_wall"] = 20.0 * 60.0 / wall;
        state.counters["queue_max"] = static_cast<double>(longest);
        state.counters["ids_min20"] = static_cast<double>(m20.ids);
        state.counters["units_min20"] = static_cast<double>(m20.units);
        state.counters["effects_min20"] = static_cast<double>(m20.effects);
        state.counters["alloc_min20_over_min5"] = static_cast<double>(m20.allocations) / static_cast<double>(std::max(1L, m5.allocations));
        state.counters["frame_min20_over_min2"] = m20.frameSeconds / m2.frameSeconds;
        state.counters["bounded"] = longest <= PendingUnits::kCapacity &&
                                    m20.allocations <= m5.allocations * 11 / 10 &&
                                    m20.frameSeconds <= 1.2 * m2.frameSeconds;
    }
}

void BM_GlobalClonesLong(benchmark::State& state) { globalClonesMinutes(state, true); }
BENCHMARK(BM_GlobalClonesLong)->Iterations(1)->Unit(benchmark::kMillisecond);

// Baseline: the same units without the global effects.
void BM_GlobalClonesLongBaseline(benchmark::State& state) { globalClonesMinutes(state, false); }
BENCHMARK(BM_GlobalClonesLongBaseline)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

TQ_BENCH_COMPARE("BM_GlobalClonesLong/iterations:1", "BM_GlobalClonesLongBaseline/iterations:1");
