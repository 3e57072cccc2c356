// Offers arbitrary bytes as an effect's definition, read by the base effect and by each class that
// kills, made by key. Whatever reads, the effect has a kind of 0 to 3 and finite times, cast or
// not, and a visual only of the board family; its own numbers are finite.
#include "engine/core/resource_manager.h"
#include "game/rules/board_fx.h"
#include "game/rules/death_effects.h"
#include "game/rules/effect.h"
#include "game/rules/factory_registries.h"
#include "game/rules/sentence_effects.h"
#include "tests/game/rules/own_match_context.h"
#include "tests/support/temp_dir.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string_view>

namespace {

// 0: the base effect itself, in folder 09_02; then the death, the lightning, black magic, the
// sentence and the plague.
constexpr SkillKey kKeys[] = {0, 201, 601, 1004, 401, 1137};

bool finite(std::initializer_list<float> values) {
    for (float value : values) {
        if (!std::isfinite(value))
            return false;
    }
    return true;
}

// The numbers of the class's own definition elements.
bool ownNumbersFinite(const Effect& effect) {
    if (const auto* death = dynamic_cast<const EffectDeath*>(&effect))
        return finite({death->costIncrease, death->debuffMult});
    if (const auto* lightning = dynamic_cast<const EffectDeathDelayed*>(&effect))
        return finite({lightning->cooldown, lightning->costIncrease});
    if (const auto* magic = dynamic_cast<const EffectBlackMagic*>(&effect))
        return finite({magic->sentenceDelay});
    if (const auto* sentence = dynamic_cast<const EffectSentence*>(&effect))
        return finite({sentence->delay, sentence->costIncrease, sentence->giantOffset});
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const tq::test::TempDir dir;
    static tq::ResourceManager manager;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (SkillKey key : kKeys) {
        manager.clearXmlDocuments();
        const int32_t category = key == 0 ? 9 : key / 100;
        const int32_t index = key == 0 ? 2 : key % 100;
        dir.write(effectXmlPath(category, index, Variant::Basic), bytes);
        tq::test::OwnMatchContext own(&manager);
        std::unique_ptr<Effect> effect =
            key == 0 ? std::make_unique<Effect>(category, index, Variant::Basic) : createEffect(own.context, category, index, Variant::Basic);
        if (!effect)
            std::abort();
        effect->context = &own.context;
        // Effects read their folder below the working directory; the fuzzer reads its corpus
        // relative to its own, so the change lasts for the load alone.
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        effect->loadForSkill(&manager, EffectVisual::Keep);
        std::filesystem::current_path(previous);
        const auto kind = static_cast<int32_t>(effect->kind);
        if (kind < 0 || kind > 3 || !std::isfinite(effect->duration) || !ownNumbersFinite(*effect))
            std::abort();
        if (effect->visual && !tq::resourceCast<BoardFX>(effect->visual))
            std::abort();
        effect->cast(own.context.player(1), own.context.player(2), nullptr, nullptr);
        if (!std::isfinite(effect->startTime) || !std::isfinite(effect->endTime))
            std::abort();
        effect->update();
    }
    return 0;
}
