// Offers arbitrary bytes as an effect's definition. Whatever reads, the effect has a kind of 0 to
// 3 and finite times, cast or not, and a visual only of the board family.
#include "engine/core/resource_manager.h"
#include "game/rules/board_fx.h"
#include "game/rules/effect.h"
#include "tests/game/rules/own_match_context.h"
#include "tests/support/temp_dir.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tq::test::TempDir dir;
    static tq::ResourceManager manager;
    manager.clearXmlDocuments();
    dir.write("data/skills/09_02/effect.xml", std::string_view(reinterpret_cast<const char*>(data), size));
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
    return 0;
}
