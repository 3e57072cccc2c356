// Match flow: frames of a match whose five lanes each carry a gust and a freeze enchant ("movers": 200 units a
// side), against the same frames without them.
#include "engine/core/random.h"
#include "game/match/game_module.h"
#include "game/rules/combat.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "tests/support/match_harness.h"

#include "bench/bench_compare.h"

#include <cstdlib>

namespace {

// The busy match's five lanes, each side holding 200 slow units of no element (weak: they fight
// once, survive and stay) spread over the board from a fixed generator, side 1 holding the first
// two lanes and the middle one, side 2 the other two; with movers, every lane has its holder's
// freeze enchant (1.5 s from the start of a capture of the other side's units) and a gust of its
// holder, both lasting and taking weak units. A lane holds one enchant: the gust rides on it
// without its slot, reading its lane only.
struct MoverScene {
    static constexpr int kUnitsASide = 200;

    explicit MoverScene(bool movers) {
        if (!harness.load("data/bralls/test/busy.xml", 9) || !harness.begin())
            std::abort();
        GameModule& match = harness.match();
        tq::Random draw(13);
        for (int i = 0; i < 2 * kUnitsASide; ++i) {
            Elemental* unit = match.world().createElemental(1, 2, false, 0, match.player(1 + i % 2), false);
            if (!unit)
                std::abort();
            unit->water = 0;
            unit->weak = 1;
            unit->modifyMovement(0, 0.05f);
            unit->transform.moveTo({-9 + 18 * draw.unit(), 0, unit->transform.position.z});
            unit->onStateTimer();
        }
        match.board.rezoneElementals();
        for (BoardLane& lane : match.board.lanes) {
            GamePlayer* holder = match.player(lane.index <= 2 ? 1 : 2);
            lane.setOwner(holder, OwnerReset::Reset);
            if (!movers)
                continue;
            Effect* freeze = match.world().spawnEffect(806, Variant::Basic);
            freeze->enchantUnique = false;
            Effect* gust = match.world().spawnEffect(709, Variant::Basic);
            gust->kind = EffectSlotKind::None;
            for (Effect* effect : {freeze, gust}) {
                effect->duration = -1;
                effect->targets.weak = true;
                effect->cast(holder, nullptr, &lane, nullptr);
            }
        }
        for (int f = 0; f < 120; ++f)
            harness.frame();
    }

    tq::test::MatchHarness harness;
};

// The frames' cost; at the end, the live units and effects, and how many units were frozen and
// how many in a push.
void moverFrames(benchmark::State& state, bool movers) {
    MoverScene scene(movers);
    for (auto _ : state)
        scene.harness.frame();
    GameModule& match = scene.harness.match();
    int64_t frozen = 0;
    int64_t pushed = 0;
    for (int side = 1; side <= 2; ++side) {
        for (const auto& unit : match.player(side)->units()) {
            frozen += unit->state == ElementalState::Frozen ? 1 : 0;
            pushed += unit->landingTween.getManager() && !unit->landingTween.finished ? 1 : 0;
        }
    }
    state.counters["units"] = static_cast<double>(match.player(1)->units().size() + match.player(2)->units().size());
    state.counters["effects"] = static_cast<double>(match.world().effects().size());
    state.counters["frozen"] = static_cast<double>(frozen);
    state.counters["pushed"] = static_cast<double>(pushed);
}

// Frames of the scene with its gusts and freezes.
void BM_MatchMovers(benchmark::State& state) { moverFrames(state, true); }
BENCHMARK(BM_MatchMovers)->Unit(benchmark::kMicrosecond);

// Baseline: the same frames without them.
void BM_MatchMoversBaseline(benchmark::State& state) { moverFrames(state, false); }
BENCHMARK(BM_MatchMoversBaseline)->Unit(benchmark::kMicrosecond);

} // namespace

TQ_BENCH_COMPARE("BM_MatchMovers", "BM_MatchMoversBaseline");
