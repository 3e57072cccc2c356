// Match flow: frames of a busy match on five lanes at three densities, and twenty simulated
// minutes of it.
#include "engine/core/block_pool.h"
#include "game/match/game_module.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "tests/support/allocations.h"
#include "tests/support/match_harness.h"

#include "bench/bench_compare.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <vector>

#include <malloc.h>

namespace {

// A busy match on five lanes (data/bralls/test/busy.xml: towers that do not fall): each side makes
// one unit of the tier-1 kinds in turn every `every` frames, which holds about as many units on
// the board as the scene's name says.
struct BusyScene {
    explicit BusyScene(int every) : every(every) {
        if (!harness.load("data/bralls/test/busy.xml", 7) || !harness.begin())
            std::abort();
    }

    void frame() {
        GameModule& match = harness.match();
        if (frameNumber % every == 0)
            for (int side = 1; side <= 2; ++side)
                match.world().createElemental(1, 1 + (frameNumber / every + side) % 4, false, 0, match.player(side), false);
        harness.frame();
        ++frameNumber;
    }

    size_t liveUnits() {
        return harness.match().player(1)->units().size() + harness.match().player(2)->units().size();
    }

    tq::test::MatchHarness harness;
    int every;
    int frameNumber = 0;
};

// Frames of a busy match, after a warm-up that fills the board; simulated seconds over wall
// seconds, the p50 and p99 frame times and the peaks are counters.
void BM_MatchBusy5Lanes(benchmark::State& state) {
    BusyScene scene(static_cast<int>(state.range(0)));
    for (int f = 0; f < 1800; ++f)
        scene.frame();
    std::vector<double> costs;
    size_t peakUnits = 0, peakEffects = 0, peakContacts = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        scene.frame();
        costs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        GameModule& match = scene.harness.match();
        peakUnits = std::max(peakUnits, scene.liveUnits());
        peakEffects = std::max(peakEffects, match.world().effects().size());
        size_t contacts = 0;
        for (uint64_t rule = 0; rule < 7; ++rule)
            contacts += match.contacts.contacts(rule).size();
        peakContacts = std::max(peakContacts, contacts);
    }
    if (!scene.harness.match().inProgress)
        state.SkipWithError("the match ended");
    std::sort(costs.begin(), costs.end());
    const auto at = [&](double q) { return costs[static_cast<size_t>(q * static_cast<double>(costs.size() - 1))]; };
    double total = 0;
    for (double cost : costs)
        total += cost;
    state.counters["units"] = static_cast<double>(peakUnits);
    state.counters["effects"] = static_cast<double>(peakEffects);
    state.counters["contacts"] = static_cast<double>(peakContacts);
    state.counters["p50_us"] = at(0.5) * 1e6;
    state.counters["p99_us"] = at(0.99) * 1e6;
    state.counters["sim_over_wall"] = static_cast<double>(costs.size()) / 60.0 / total;
}
BENCHMARK(BM_MatchBusy5Lanes)->Arg(25)->Arg(6)->Arg(1)->Unit(benchmark::kMicrosecond);

// Heap bytes in use, from the allocator's own count, with the blocks the object pool hands out.
double heapInUse() {
    return static_cast<double>(mallinfo2().uordblks + tq::BlockPool::shared().stats().bytesInUse);
}

// Allocations made by this thread, with the pool's blocks: the pooled classes bypass operator new.
long allocationsMade() {
    return tq::test::allocations() + static_cast<long>(tq::BlockPool::shared().stats().blocksMade);
}

// Twenty simulated minutes of the busiest-but-one scene: the peaks of the match's lists in the
// last ten minutes against the first ten's (bounded: 1 when none grew); the allocations made in
// minute 2 and in minute 20 and the most heap in use in each (flat: minute 20 within 1.1x minute 2),
// the object pool's blocks counted in both; and the pool's chunks held at the end.
void BM_MatchBusyLongRun(benchmark::State& state) {
    constexpr int kMinute = 3600;
    for (auto _ : state) {
        BusyScene scene(6);
        std::array<size_t, 3> peaks[2] = {};
        long allocations[2] = {};
        double heap[2] = {};
        for (int f = 0; f < 20 * kMinute; ++f) {
            const int watched = f / kMinute == 1 ? 0 : (f / kMinute == 19 ? 1 : -1);
            const long before = allocationsMade();
            scene.frame();
            if (watched >= 0) {
                allocations[watched] += allocationsMade() - before;
                heap[watched] = std::max(heap[watched], heapInUse());
            }
            GameModule& match = scene.harness.match();
            std::array<size_t, 3>& half = peaks[f < 36000 ? 0 : 1];
            half = {std::max(half[0], match.world().effects().size()), std::max(half[1], match.world().deadUnits().size()),
                    std::max(half[2], match.world().transientFX().size())};
        }
        if (!scene.harness.match().inProgress)
            state.SkipWithError("the match ended");
        state.counters["dead_first"] = static_cast<double>(peaks[0][1]);
        state.counters["dead_last"] = static_cast<double>(peaks[1][1]);
        state.counters["effects_last"] = static_cast<double>(peaks[1][0]);
        state.counters["transients_last"] = static_cast<double>(peaks[1][2]);
        state.counters["bounded"] = peaks[1][0] <= peaks[0][0] && peaks[1][1] <= peaks[0][1] && peaks[1][2] <= peaks[0][2];
        state.counters["allocs_min2"] = static_cast<double>(allocations[0]);
        state.counters["allocs_min20"] = static_cast<double>(allocations[1]);
        state.counters["heap_min2_kB"] = heap[0] / 1024;
        state.counters["heap_min20_kB"] = heap[1] / 1024;
        const tq::BlockPoolStats pool = tq::BlockPool::shared().stats();
        state.counters["pool_chunks_kB"] = static_cast<double>(pool.chunks * tq::BlockPool::kChunkBytes / 1024);
        state.counters["flat"] = allocations[1] <= 1.1 * static_cast<double>(allocations[0]) && heap[1] <= 1.1 * heap[0];
    }
}
BENCHMARK(BM_MatchBusyLongRun)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

TQ_BENCH_COMPARE("BM_MatchBusy5Lanes/1", "BM_MatchBusy5Lanes/6");
