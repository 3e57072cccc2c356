// Match flow: a delayed lane death ending over 1,000 pending units ("death-1000") against the same damage
// through held pointers and against a bare loop doing its lookup, filter and set too, and 600 frames of
// a giant enchant with 1,000 pending units ("giants-1000") against a loop reading their x through held
// pointers, each with the old lookup of a unit by a walk over the match's lists beside.
#include "game/match/game_module.h"
#include "game/rules/combat.h"
#include "game/rules/death_effects.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/sentence_effects.h"
#include "tests/support/match_harness.h"

#include "bench/bench_compare.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// A begun combat match (data/bralls/test/combat.xml) with 1,000 water units of one side made at its
// home end, standing there, and an effect of the other side (made in the match, held by the scene)
// with their running ids pending.
constexpr int kPendingUnits = 1000;

template <class E>
struct PendingScene {
    template <class... Args>
    explicit PendingScene(int side, Args&&... args) {
        if (!harness.load("data/bralls/test/combat.xml", 1) || !harness.begin())
            std::abort();
        GameModule& match = harness.match();
        made = std::make_unique<E>(match.context, std::forward<Args>(args)...);
        for (int i = 0; i < kPendingUnits; ++i) {
            Elemental* unit = match.world().createElemental(1, 2, false, 0, match.player(side), false);
            if (!unit)
                std::abort();
            units.push_back(unit);
            ids.push_back(unit->runningId);
        }
        made->owner = match.player(3 - side);
        made->lane = &match.board.lanes[side == 1 ? 0 : match.board.lanes.size() - 1];
    }
    // The effect lets go of the lane while the match still holds it.
    ~PendingScene() { made->detachAll(); }

    E& effect() { return *made; }

    tq::test::MatchHarness harness;
    std::unique_ptr<E> made;
    std::vector<Elemental*> units;
    std::vector<uint64_t> ids;
};


// Side 1's delayed death over 1,000 of side 2's units with two hit points: each ends at one.
struct DeathScene {
    void restore() {
        for (Elemental* unit : scene.units)
            unit->hitPoints = 2;
    }

    PendingScene<EffectDeath> scene{2, 2, 1, Variant::Basic, DeathSplit::Whole};
    EffectDeath& death = scene.effect();
};

void BM_DeathEnd(benchmark::State& state) {
    DeathScene scene;
    for (auto _ : state) {
        scene.restore();
        scene.death.killedIds.clear();
        scene.death.pendingIds = scene.scene.ids;
        scene.death.onEnd();
    }
    if (scene.scene.units.front()->hitPoints != 1 || scene.death.killedIds.size() != kPendingUnits)
        state.SkipWithError("the death did not strike each unit once");
}
BENCHMARK(BM_DeathEnd);

// Baseline: the same hit points restored and the same damage dealt through held pointers.
void BM_DeathDamageBaseline(benchmark::State& state) {
    DeathScene scene;
    for (auto _ : state) {
        scene.restore();
        for (Elemental* unit : scene.scene.units)
            unit->takeDamage({.oneOnly = true});
    }
}
BENCHMARK(BM_DeathDamageBaseline);

// The work the death does beyond the damage, as a bare loop: the pending ids taken last first, each
// unit found in an array by id, the death's side, immunity, element and height tests read off it,
// one bit per id struck, then the same damage.
void BM_DeathSameWorkBaseline(benchmark::State& state) {
    DeathScene scene;
    const EffectDeath& death = scene.death;
    const std::vector<uint64_t>& ids = scene.scene.ids;
    const uint64_t first = ids.front();
    if (ids.back() - first + 1 != ids.size())
        std::abort();
    std::vector<uint64_t> struck((ids.size() + 63) / 64);
    for (auto _ : state) {
        scene.restore();
        std::fill(struck.begin(), struck.end(), 0);
        for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
            const uint64_t at = *id - first;
            Elemental* unit = scene.scene.units[at];
            const bool friendly = unit->owner->side == death.owner->side;
            const bool sidePasses = (friendly ? death.targets.friendly : death.targets.enemy) || unit->isClone;
            if (!sidePasses || (unit->skillinmune && !death.bypassInmune) || !death.passesElementsAndHeight(*unit))
                continue;
            const uint64_t bit = uint64_t{1} << (at % 64);
            if (struck[at / 64] & bit)
                continue;
            struck[at / 64] |= bit;
            unit->takeDamage({.oneOnly = true});
        }
    }
    const auto struckOnce = [](const Elemental* unit) { return unit->hitPoints == 1; };
    if (!std::all_of(scene.scene.units.begin(), scene.scene.units.end(), struckOnce))
        state.SkipWithError("the loop did not strike each unit once");
}
BENCHMARK(BM_DeathSameWorkBaseline);

// The old lookup: each pending unit found by walking side 1's, side 2's and the dead lists.
void BM_DeathDamageByScan(benchmark::State& state) {
    DeathScene scene;
    GameModule& match = scene.scene.harness.match();
    for (auto _ : state) {
        scene.restore();
        for (uint64_t id : scene.scene.ids)
            match.world().findElementalByScan(id)->takeDamage({.oneOnly = true});
    }
}
BENCHMARK(BM_DeathDamageByScan);

// Side 1's giant enchant on its home lane with 1,000 of its units pending, none far enough yet.
struct GiantScene {
    GiantScene() {
        giants.kind = EffectSlotKind::Enchant;
        giants.giantOffset = 0.5f;
        giants.giantMaxSwaps = 2;
        giants.giantPending = scene.ids;
        // The units are the enchant's owner's own.
        giants.owner = scene.harness.match().player(1);
        const BoardLane& home = scene.harness.match().board.lanes[0];
        line = home.xStart + 0.5f * (home.xEnd - home.xStart);
    }

    static constexpr int kFrames = 600;
    PendingScene<EffectSentence> scene{1, 4, 1, Variant::Basic};
    EffectSentence& giants = scene.effect();
    float line = 0;
};

void BM_GiantPass(benchmark::State& state) {
    GiantScene scene;
    for (auto _ : state) {
        for (int frame = 0; frame < GiantScene::kFrames; ++frame)
            scene.giants.onTick();
    }
    if (scene.giants.giantPending.size() != kPendingUnits || scene.scene.units.front()->giant)
        state.SkipWithError("a unit left the pending list or turned giant");
}
BENCHMARK(BM_GiantPass)->Unit(benchmark::kMicrosecond);

// Baseline: the same units' x read through held pointers and compared with the line.
void BM_GiantXBaseline(benchmark::State& state) {
    GiantScene scene;
    for (auto _ : state) {
        for (int frame = 0; frame < GiantScene::kFrames; ++frame) {
            int waiting = 0;
            for (const Elemental* unit : scene.scene.units)
                waiting += unit->transform.position.x < scene.line;
            benchmark::DoNotOptimize(waiting);
        }
    }
}
BENCHMARK(BM_GiantXBaseline)->Unit(benchmark::kMicrosecond);

// The old lookup: each pending unit found by walking the match's lists, every frame.
void BM_GiantXByScan(benchmark::State& state) {
    GiantScene scene;
    GameModule& match = scene.scene.harness.match();
    for (auto _ : state) {
        for (int frame = 0; frame < GiantScene::kFrames; ++frame) {
            int waiting = 0;
            for (uint64_t id : scene.scene.ids)
                waiting += match.world().findElementalByScan(id)->transform.position.x < scene.line;
            benchmark::DoNotOptimize(waiting);
        }
    }
}
BENCHMARK(BM_GiantXByScan)->Unit(benchmark::kMillisecond);

} // namespace

TQ_BENCH_COMPARE("BM_DeathEnd", "BM_DeathDamageBaseline");
TQ_BENCH_COMPARE("BM_DeathEnd", "BM_DeathSameWorkBaseline");
TQ_BENCH_COMPARE("BM_DeathDamageByScan", "BM_DeathDamageBaseline");
TQ_BENCH_COMPARE("BM_GiantPass", "BM_GiantXBaseline");
TQ_BENCH_COMPARE("BM_GiantXByScan", "BM_GiantXBaseline");
