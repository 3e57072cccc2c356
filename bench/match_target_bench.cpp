// Match flow: the default target of a unit skill under the pointer among 1,000 units ("targets-1000"), against
// a loop that tests each unit's box against the point and keeps the nearest.
#include "engine/core/random.h"
#include "engine/physics/aligned_box.h"
#include "engine/ui/ui_pointer.h"
#include "game/match/game_module.h"
#include "game/rules/combat.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/skill.h"
#include "game/rules/skill_kinds.h"
#include "tests/support/match_harness.h"

#include "bench/bench_compare.h"

#include <cstdlib>
#include <limits>
#include <memory>

namespace {

// A begun combat match with n ground water units, half a side, held still at x drawn from a
// fixed generator over the board, side 1's pointer over the board's origin, and a unit skill of
// side 1 that takes either side's units in any lane but the middle-only rule: about one unit in
// thirty stands under the pointer.
struct TargetScene {
    explicit TargetScene(int count) {
        // Reading the match file draws its board from the process-wide generator.
        tq::seedRandom(1);
        if (!harness.load("data/bralls/test/combat.xml", 1) || !harness.begin())
            std::abort();
        tq::Random draw(9);
        GameModule& match = harness.match();
        for (int i = 0; i < count; ++i) {
            Elemental* unit = match.world().createElemental(
                {.category = 1, .index = 2, .player = match.player(1 + i % 2), .placement = UnitPlacement::Deferred});
            if (!unit)
                std::abort();
            unit->transform.moveTo({-9 + 18 * draw.unit(), 0, unit->transform.position.z});
            match.world().placeElemental(*unit, nullptr);
            unit->hold(true);
        }
        GamePlayer& caster = *match.player(1);
        caster.pointer = &pointer;
        const tq::OrthoCamera& camera = match.context.camera;
        pointer.normalizedPosition = {(-camera.position.x / camera.zoom() - camera.left()) / (camera.right() - camera.left()),
                                      (-camera.position.y / camera.zoom() - camera.bottom()) / (camera.top() - camera.bottom())};
        point = match.world().cursorPoint(1);
        skill.targetKind = EffectTargetKind::Elemental;
        skill.unitsFriendly = skill.unitsEnemy = true;
        skill.lanesFriendly = skill.lanesNeutral = skill.lanesEnemy = true;
        skill.prototype = std::make_unique<Effect>(match.context, 2, 1, Variant::Basic);
        skill.prototype->owner = &caster;
    }

    tq::test::MatchHarness harness;
    tq::UIPointer pointer;
    tq::Vector2 point;
    EffectSkill skill{harness.match().context, 2, 1, Variant::Basic};
};

void BM_FindTargetElemental(benchmark::State& state) {
    TargetScene scene(static_cast<int>(state.range(0)));
    GamePlayer& caster = *scene.harness.match().player(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.skill.findTargetElemental(caster));
    if (!scene.skill.findTargetElemental(caster))
        state.SkipWithError("no unit under the pointer");
    state.counters["under_pointer"] = static_cast<double>(scene.skill.candidates.size());
}
BENCHMARK(BM_FindTargetElemental)->Arg(1000);

// Baseline: each unit's culling box tested against the point, the nearest kept.
void BM_NearestBoxBaseline(benchmark::State& state) {
    TargetScene scene(static_cast<int>(state.range(0)));
    GameModule& match = scene.harness.match();
    const tq::Vector2 point = scene.point;
    for (auto _ : state) {
        Elemental* nearest = nullptr;
        float best = std::numeric_limits<float>::max();
        for (int side = 1; side <= 2; ++side) {
            for (const auto& unit : match.player(side)->units()) {
                const auto* box = dynamic_cast<const tq::AlignedBox*>(unit->cullingBounds());
                const tq::Vector3 low = box->minimum();
                const tq::Vector3 high = box->maximum();
                if (point.x < low.x || point.x > high.x || point.y < low.y || point.y > high.y)
                    continue;
                const float dx = unit->transform.position.x - point.x;
                const float dy = unit->transform.position.y - point.y;
                if (dx * dx + dy * dy < best) {
                    best = dx * dx + dy * dy;
                    nearest = unit.get();
                }
            }
        }
        benchmark::DoNotOptimize(nearest);
    }
}
BENCHMARK(BM_NearestBoxBaseline)->Arg(1000);

} // namespace

TQ_BENCH_COMPARE("BM_FindTargetElemental/1000", "BM_NearestBoxBaseline/1000");
