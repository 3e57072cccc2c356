// Offers arbitrary bytes as an effect's definition. Whatever reads, the effect has a kind of 0 to
// 3 and finite times, cast or not, and a visual only of the board family. Then the same bytes
// define each effect that moves, freezes or protects, cast by side 1 on the board of a begun
// match with units of both sides, one of them capturing: through a second of play every unit
// stays at a finite place, and none stays frozen without a time to thaw.
#include "engine/core/resource_manager.h"
#include "game/rules/board_checkpoint.h"
#include "game/rules/board_fx.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/factory_registries.h"
#include "game/rules/game_player.h"
#include "tests/game/rules/own_match_context.h"
#include "tests/support/match_harness.h"
#include "tests/support/temp_dir.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace {

// One key of each class that moves, freezes or protects.
constexpr SkillKey kCastKeys[] = {503, 613, 709, 809, 807, 512, 910, 9999, 903};
constexpr int kFramesOfPlay = 60;

void checkUnit(const Elemental& unit) {
    const tq::Vector3& at = unit.transform.position;
    if (!std::isfinite(at.x) || !std::isfinite(at.y))
        std::abort();
    if (unit.state == ElementalState::Frozen && !(unit.stateTimer > 0))
        std::abort();
}

void checkUnits(GameModule& match) {
    for (int side = 1; side <= 2; ++side) {
        for (const std::unique_ptr<Elemental>& unit : match.player(side)->units)
            checkUnit(*unit);
    }
    for (const std::unique_ptr<Elemental>& unit : match.deadUnits)
        checkUnit(*unit);
}

Elemental* placeUnit(GameModule& match, int side, int key, float x) {
    Elemental* unit = match.createElemental(key / 100, key % 100, false, 0, match.player(side), false);
    if (!unit)
        std::abort();
    unit->transform.moveTo({x, unit->transform.position.y, unit->transform.position.z});
    unit->updateColliders();
    unit->onStateTimer();
    return unit;
}

// Casts by side 1, on what the kind takes: a lane for a buff or an enchant, side 2 for an
// instant, a unit of side 2 otherwise.
void castOnBoard(GameModule& match, const std::string& path, SkillKey key, Elemental& target) {
    MatchContext& context = match.context;
    std::unique_ptr<Effect> made = createEffect(context, key / 100, key % 100, Variant::Basic);
    made->load(path, context.resources, EffectVisual::Keep);
    Effect& effect = *match.addEffect(std::move(made));
    BoardLane* middle = &match.board.lanes[2];
    switch (effect.kind) {
    case EffectSlotKind::Buff:
    case EffectSlotKind::Enchant:
        effect.cast(match.player(1), nullptr, middle, nullptr);
        break;
    case EffectSlotKind::Instant:
        effect.cast(match.player(1), match.player(2), nullptr, nullptr);
        break;
    case EffectSlotKind::None:
        effect.cast(match.player(1), nullptr, nullptr, &target);
        break;
    }
}

// A begun match on five lanes whose towers do not fall (the repository's data, the working
// directory when the target starts).
tq::test::MatchHarness& playedMatch() {
    static tq::test::MatchHarness harness;
    static const bool loaded = harness.load("data/bralls/test/busy.xml", 3);
    if (!loaded)
        std::abort();
    return harness;
}

void castEachOnTheBoard(const std::string& path) {
    tq::test::MatchHarness& harness = playedMatch();
    harness.resources.clearXmlDocuments();
    if (!harness.begin())
        std::abort();
    GameModule& match = harness.match();
    match.board.lanes[2].setOwner(match.player(1), OwnerReset::Reset);
    placeUnit(match, 1, 102, -1);
    placeUnit(match, 2, 101, 1);
    Elemental* target = placeUnit(match, 2, 103, 3);
    Elemental* capturing = placeUnit(match, 2, 104, 0.9f);
    capturing->startCapture(match.board.checkpoints.items[2]->asBoardCheckpoint());
    for (SkillKey key : kCastKeys)
        castOnBoard(match, path, key, *target);
    checkUnits(match);
    for (int frame = 0; frame < kFramesOfPlay; ++frame) {
        harness.frame();
        checkUnits(match);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tq::test::TempDir dir;
    static tq::ResourceManager manager;
    playedMatch();
    manager.clearXmlDocuments();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    dir.write("data/skills/09_02/effect.xml", bytes);
    // Effects read their folder below the working directory; the fuzzer reads its corpus relative
    // to its own, so the change lasts for the load alone.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    tq::test::OwnMatchContext own(&manager);
    Effect effect(9, 2, Variant::Basic);
    effect.context = &own.context;
    effect.loadForSkill(&manager, EffectVisual::Keep);
    std::filesystem::current_path(previous);
    const auto kind = static_cast<int32_t>(effect.kind);
    if (kind < 0 || kind > 3 || !std::isfinite(effect.duration))
        std::abort();
    if (effect.visual && !tq::resourceCast<BoardFX>(effect.visual))
        std::abort();
    effect.cast(own.context.player(1), own.context.player(2), nullptr, nullptr);
    if (!std::isfinite(effect.startTime) || !std::isfinite(effect.endTime))
        std::abort();
    effect.update();
    castEachOnTheBoard(dir.write("cast/effect.xml", bytes));
    return 0;
}
