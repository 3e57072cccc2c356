// The first byte picks a global effect class (by one of its keys), the rest is its definition.
// Whatever reads, the class's own numbers are finite; cast on a match of three lanes with a skill
// on each side, stepped through a minute of the spawn clock and ended again, it leaves no lane
// capacity, income rate, cooldown modifier or skill cost that is not a number, and no queue past
// its bound.
#include "game/rules/factory_registries.h"
#include "game/rules/global_cast_effects.h"
#include "game/rules/global_rule_effects.h"
#include "game/rules/global_spawn_effects.h"
#include "game/rules/skill.h"
#include "tests/game/rules/own_match_context.h"
#include "tests/support/all_finite.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The input's first byte is taken modulo the 17 entries, so byte 20 picks index 3, key 10007.
// Adding, removing or moving an entry changes which class a stored input reaches.
constexpr SkillKey kKeys[] = {10001, 10005, 10006, 10007, 10008, 10009, 10011, 10021, 10023, 10024,
                              10012, 10016, 10017, 10018, 10019, 10020, 10022};

// The first class that matches decides, and a derived class is judged by the fields of the listed
// base it matches. Duration is looked at only when none of them fits.
bool ownNumbersFinite(const Effect& effect) {
    if (const auto* mult = dynamic_cast<const GEffectResourceMult*>(&effect))
        return tq::test::allFinite({mult->air, mult->water, mult->fire, mult->earth});
    if (const auto* cap = dynamic_cast<const GEffectZoneCap*>(&effect))
        return tq::test::allFinite({cap->add, cap->mult});
    if (const auto* mod = dynamic_cast<const GEffectSkillMod*>(&effect))
        return tq::test::allFinite({mod->costAdd, mod->costMult, mod->cooldownAdd, mod->cooldownMult});
    if (const auto* speed = dynamic_cast<const GEffectSpeedUp*>(&effect))
        return tq::test::allFinite({speed->add, speed->mult});
    if (const auto* duration = dynamic_cast<const GEffectSkillDuration*>(&effect))
        return tq::test::allFinite({duration->add, duration->mult});
    if (const auto* enchants = dynamic_cast<const GEGlobalEnchants*>(&effect))
        return tq::test::allFinite({enchants->reduction});
    if (const auto* spawn = dynamic_cast<const GEAutoSpawn*>(&effect))
        return tq::test::allFinite({spawn->loop, spawn->minLoop, spawn->loopDecay, spawn->delay});
    if (const auto* clone = dynamic_cast<const GEAutoClone*>(&effect))
        return tq::test::allFinite({clone->delay});
    if (const auto* death = dynamic_cast<const GEDeathClone*>(&effect))
        return tq::test::allFinite({death->delay});
    if (const auto* cast = dynamic_cast<const GEAutoCast*>(&effect))
        return tq::test::allFinite({cast->loop, cast->minLoop, cast->loopDecay, cast->delay});
    return std::isfinite(effect.duration);
}

// Effects of the three classes with unit queues are held to the queue's own capacity; others pass.
bool queuesBounded(const Effect& effect) {
    constexpr size_t bound = PendingUnits::kCapacity;
    if (const auto* spawn = dynamic_cast<const GEAutoSpawn*>(&effect))
        return spawn->queue1.entries.size() <= bound && spawn->queue2.entries.size() <= bound;
    if (const auto* clone = dynamic_cast<const GEAutoClone*>(&effect))
        return clone->queue.entries.size() <= bound;
    if (const auto* death = dynamic_cast<const GEDeathClone*>(&effect))
        return death->queue1.entries.size() <= bound && death->queue2.entries.size() <= bound;
    return true;
}

// Aborting is how a broken rule is reported: the fuzzer takes it as a crash and keeps the input.
void checkMatch(MatchContext& context) {
    for (const BoardLane& lane : context.board.lanes) {
        // Only NaN is refused in the match's numbers, while infinity passes. Finite definitions
        // can overflow: a rate of 10 multiplied by 1e38 is already beyond a float's range.
        if (std::isnan(lane.captureMax))
            std::abort();
    }
    for (const GamePlayer& player : context.players) {
        for (const StatBlock<float>& rate : player.resources) {
            if (std::isnan(rate.value) || std::isnan(rate.base))
                std::abort();
        }
        if (std::isnan(player.cooldownModifier.value))
            std::abort();
        // No slot is empty here, as each side's list holds just the skill pushed during setup, so
        // the pointer is used directly.
        for (const std::unique_ptr<Skill>& skill : player.skills) {
            if (std::isnan(skill->cost))
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const SkillKey key = kKeys[data[0] % std::size(kKeys)];
    tinyxml2::XMLDocument document;
    // The input has no terminating zero, so its length is passed along. A lone key byte leaves an
    // empty text, which fails to parse, and a document holding only a comment parses but has no
    // root element.
    if (document.Parse(reinterpret_cast<const char*>(data + 1), size - 1) != tinyxml2::XML_SUCCESS ||
        !document.RootElement())
        return 0;
    tq::test::OwnMatchContext own;
    MatchContext& context = own.context;
    context.board.buildUniformLanes(3, 6, 10);
    for (GamePlayer& player : context.players) {
        // Non-zero rates and costs give the effect's multipliers something to act on.
        player.setIncomeRates({10, 10, 10, 10});
        player.skills.push_back(createSkill(context, 1, 1, Variant::Basic));
        player.skills.back()->cost = player.skills.back()->baseCost = 4;
    }
    std::unique_ptr<Effect> effect = createEffect(context, key, Variant::Basic);
    // Every key in the table must be known to the factory, so a null result counts as a failure
    // and not as an input to skip.
    if (!effect)
        std::abort();
    effect->readXml(document.RootElement(), nullptr);
    // Checked before the cast, so that a bad number is caught in the reading and not later in the
    // match.
    if (!ownNumbersFinite(*effect))
        std::abort();
    effect->cast(nullptr, nullptr, nullptr, nullptr);
    // Looked at while the effect is freshly applied, as expiring may undo its changes.
    checkMatch(context);
    for (int second = 0; second < 60; ++second) {
        // The tick source moves first, then the clock reads it, then the effect sees the new time.
        // In another order an update would work with the previous second.
        own.ticks += 1'000'000'000;
        own.clock.tick();
        effect->update();
    }
    if (!queuesBounded(*effect))
        std::abort();
    // The effect may have run out during the minute, so it is expired only if still attached. The
    // object itself lives on in the unique_ptr either way.
    if (effect->isAttached())
        effect->expire();
    // Undoing is arithmetic too: an infinity that passed the earlier check turns into NaN if it is
    // subtracted from itself.
    checkMatch(context);
    return 0;
}
