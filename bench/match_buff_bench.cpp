// Match flow: a lane buff over 1,000 units a side ("buff-1000") set up, handed over and let go, against a loop
// that appends and removes the same pointers.
#include "game/match/game_module.h"
#include "game/rules/combat.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "tests/support/match_harness.h"

#include "bench/bench_compare.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Two sides of n ground water units each, made at their home ends of a begun combat match
// (data/bralls/test/combat.xml), and a lane buff of side 1 that takes friends and enemies, on the
// first lane.
struct BuffScene {
    explicit BuffScene(int64_t n) {
        if (!harness.load("data/bralls/test/combat.xml", 1) || !harness.begin())
            std::abort();
        GameModule& match = harness.match();
        match.board.lanes[0].setOwner(match.player(1), OwnerReset::Reset);
        for (int side = 1; side <= 2; ++side)
            for (int64_t i = 0; i < n; ++i)
                if (!match.world().createElemental(1, 2, false, 0, match.player(side), false))
                    std::abort();
        buff = std::make_unique<Effect>(match.context, 3, 5, Variant::Basic);
        buff->kind = EffectSlotKind::Buff;
    }
    ~BuffScene() { buff->detachAll(); }

    GameModule& match() { return harness.match(); }

    tq::test::MatchHarness harness;
    std::unique_ptr<Effect> buff;
};

// Attaches both sides, hands the lane's buff over to side 2 (every unit let go and taken again),
// lets go of everything.
void BM_BuffSetUpAndHandOver(benchmark::State& state) {
    BuffScene scene(state.range(0));
    Effect& buff = *scene.buff;
    BoardLane& lane = scene.match().board.lanes[0];
    for (auto _ : state) {
        buff.owner = scene.match().player(1);
        buff.setUp(nullptr, &lane, nullptr);
        buff.handOver(scene.match().player(2), scene.match().player(1));
        benchmark::DoNotOptimize(buff.units().data());
        buff.detachAll();
    }
    if (scene.match().player(2)->units().front()->effects().size() != 0)
        state.SkipWithError("the buff stayed on a unit");
}
BENCHMARK(BM_BuffSetUpAndHandOver)->Arg(1000);

// Baseline: the same pointers appended on both sides of each link (the units' side in lists of the
// scene's own, one per unit, as the units keep theirs) and removed again, twice.
void BM_BuffAppendBaseline(benchmark::State& state) {
    BuffScene scene(state.range(0));
    std::vector<Elemental*> carried;
    std::vector<std::vector<Effect*>> listed(2 * static_cast<size_t>(state.range(0)));
    Effect* buff = scene.buff.get();
    for (auto _ : state) {
        for (int round = 0; round < 2; ++round) {
            for (int side = 1; side <= 2; ++side) {
                for (const auto& unit : scene.match().player(side)->units()) {
                    listed[carried.size()].push_back(buff);
                    carried.push_back(unit.get());
                }
            }
            benchmark::DoNotOptimize(carried.data());
            for (size_t i = 0; i < carried.size(); ++i)
                std::erase(listed[i], buff);
            carried.clear();
        }
    }
}
BENCHMARK(BM_BuffAppendBaseline)->Arg(1000);

} // namespace

TQ_BENCH_COMPARE("BM_BuffSetUpAndHandOver/1000", "BM_BuffAppendBaseline/1000");
