// Match flow: the guest applying the host's urgent snapshot, against the records applied by index.
#include "game/match/game_module.h"
#include "game/match/net_snapshot.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "tests/support/match_harness.h"

#include "bench/bench_compare.h"

#include <cstdlib>

namespace {

// The guest of an online match (data/bralls/test/online.xml) with `units` units a side, and the
// host's urgent snapshot naming each of them by both ids, so that every record pairs and is
// applied in full.
struct SnapshotScene {
    explicit SnapshotScene(int units) {
        if (!harness.readProfile("data/bralls/test/online.xml"))
            std::abort();
        harness.profile.authoritative = false;
        harness.profile.players[0].remote = true;
        if (!harness.startMatch(1) || !harness.begin())
            std::abort();
        GameModule& match = harness.match();
        for (int side = 1; side <= 2; ++side) {
            for (int i = 0; i < units; ++i) {
                Elemental* unit = match.world().createElemental(1, 1 + i % 4, false, 0, match.player(side), false);
                if (!unit)
                    std::abort();
                unit->transform.moveTo({static_cast<float>(i % 40) * 0.25f - 5, 0, 0});
            }
        }
        snapshot.reason = 1;
        snapshot.build(match);
        for (auto* side : {&snapshot.side1, &snapshot.side2}) {
            for (NetElementalState& record : *side) {
                record.peerId = record.id;
                record.id += kHostIds;
            }
        }
        match.applySnapshot(snapshot, GameModule::SnapshotScope::Whole);
    }

    static constexpr int32_t kHostIds = 100000;
    tq::test::MatchHarness harness;
    NetSnapshot snapshot;
};

void BM_ApplySnapshot(benchmark::State& state) {
    SnapshotScene scene(static_cast<int>(state.range(0)));
    GameModule& match = scene.harness.match();
    for (auto _ : state)
        match.applySnapshot(scene.snapshot, GameModule::SnapshotScope::Whole);
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_ApplySnapshot)->Arg(50)->Arg(200);

// Baseline: each record applied to the unit of the same index, known in advance.
void BM_ApplySnapshotByIndexBaseline(benchmark::State& state) {
    SnapshotScene scene(static_cast<int>(state.range(0)));
    GameModule& match = scene.harness.match();
    for (auto _ : state) {
        for (int side = 1; side <= 2; ++side) {
            const auto& records = side == 1 ? scene.snapshot.side1 : scene.snapshot.side2;
            const auto& units = match.player(side)->units();
            for (size_t i = 0; i < records.size(); ++i)
                records[i].apply(*units[i], NetElementalState::Reach::Full);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_ApplySnapshotByIndexBaseline)->Arg(200);

} // namespace

TQ_BENCH_COMPARE("BM_ApplySnapshot/200", "BM_ApplySnapshotByIndexBaseline/200");
TQ_BENCH_COMPARE("BM_ApplySnapshot/200", "BM_ApplySnapshot/50");
