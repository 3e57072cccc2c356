// Offers arbitrary bytes as an effect's definition, read by the base effect and by each class that
// kills, transforms, summons or acts on a lane, made by key. Whatever reads, the effect has a kind of 0 to 3 and finite times, cast or
// not, and a visual only of the board family; its own numbers are finite. Then the effects of the
// unit-stat and player keys read the same bytes and are cast on the board of a begun match with
// units of both sides, a skill cast and a new unit among their frames: every stat of every unit,
// every income rate and cooldown modifier stays finite, and ending them gives every rate back.
// Last, the same bytes define each effect that moves, freezes or protects, cast by side 1 on the
// board of a begun match with units of both sides, one of them capturing: through a second of
// play every unit stays at a finite place, and none stays frozen without a time to thaw.
#include "engine/core/resource_manager.h"
#include "game/match/game_module.h"
#include "game/rules/board_checkpoint.h"
#include "game/rules/board_fx.h"
#include "game/rules/death_effects.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/factory_registries.h"
#include "game/rules/game_player.h"
#include "game/rules/sentence_effects.h"
#include "game/rules/summon_effects.h"
#include "game/rules/transformation_effects.h"
#include "tests/game/rules/own_match_context.h"
#include "tests/support/all_finite.h"
#include "tests/support/match_harness.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_directory.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr SkillKey kPlayedKeys[] = {204, 9907, 810, 210, 407, 507, 99999};

template <class T>
bool finite(const StatBlock<T>& stat) {
    return std::isfinite(stat.value) && std::isfinite(stat.add) && std::isfinite(stat.mult);
}

// A begun combat match in the game's data folder, and what its skills were before any hack.
struct PlayedScene {
    PlayedScene() {
        const tq::test::WorkingDirectory root(tq::test::sourceDir());
        harness = std::make_unique<tq::test::MatchHarness>();
        const std::string profile = files.write(
            "match.xml", R"(<gameprofile><gamemode>data/gamemodes/combat.xml</gamemode>
                <board>data/boards/b3.xml</board><map>data/maps/combat.xml</map>
                <player id="1" towerhp="5"><skill tier="1" number="1"/><skill tier="1" number="2"/></player>
                <player id="2" towerhp="5"><skill tier="1" number="3"/><skill tier="1" number="4"/></player>
                </gameprofile>)");
        if (!harness->load(profile, 3) || !harness->begin())
            std::abort();
        for (int side = 1; side <= 2; ++side) {
            for (const std::unique_ptr<Skill>& skill : player(side).skills)
                skills.push_back({skill->cost, skill->cooldownTime});
        }
    }

    GameModule& match() { return harness->match(); }
    GamePlayer& player(int side) { return *match().player(side); }

    // Two units of each side standing in the lanes.
    void placeUnits() {
        const std::array<float, 4> xs = {-5, -1, 1, 5};
        for (int i = 0; i < 4; ++i) {
            Elemental* unit = match().world().createElemental(1, 1 + i, false, 0, &player(1 + i % 2), false);
            if (!unit)
                std::abort();
            unit->transform.moveTo({xs[static_cast<size_t>(i)], unit->transform.position.y, 0});
        }
        match().board.rezoneElementals();
    }

    void restoreSkills() {
        size_t i = 0;
        for (int side = 1; side <= 2; ++side) {
            for (const std::unique_ptr<Skill>& skill : player(side).skills) {
                skill->cost = skill->baseCost = skills[i].first;
                skill->cooldownTime = skills[i++].second;
            }
        }
    }

    void checkFinite() {
        for (int side = 1; side <= 2; ++side) {
            GamePlayer& each = player(side);
            for (const StatBlock<float>& rate : each.resources) {
                if (!finite(rate))
                    std::abort();
            }
            if (!finite(each.cooldownModifier))
                std::abort();
            for (const std::unique_ptr<Elemental>& unit : each.units()) {
                if (!finite(unit->movement) || !finite(unit->captureStrength) || !finite(unit->captureTime) ||
                    !finite(unit->staggerTime))
                    std::abort();
            }
        }
    }

    // Every effect still running ended, as the match reset ends them: no rate or modifier keeps a
    // change.
    void endEffectsAtBase() {
        for (size_t i = 0; i < match().world().effects().size(); ++i) {
            if (match().world().effects()[i]->isAttached())
                match().world().effects()[i]->expire();
        }
        for (int side = 1; side <= 2; ++side) {
            for (const StatBlock<float>& rate : player(side).resources) {
                if (!rate.changes.empty() || rate.value != rate.base)
                    std::abort();
            }
            if (!player(side).cooldownModifier.changes.empty())
                std::abort();
        }
    }

    tq::test::TempDir files;
    std::unique_ptr<tq::test::MatchHarness> harness;
    std::vector<std::pair<float, double>> skills;
};

void castOnTheBoard(const std::string& path) {
    static PlayedScene scene;
    const tq::test::WorkingDirectory root(tq::test::sourceDir());
    scene.harness->resources.clearXmlDocuments();
    scene.placeUnits();
    GameModule& match = scene.match();
    for (SkillKey key : kPlayedKeys) {
        std::unique_ptr<Effect> made = createEffect(match.context, key, Variant::Basic);
        made->load(path, &scene.harness->resources, EffectVisual::Keep);
        if (!std::isfinite(made->duration))
            std::abort();
        Effect* effect = match.world().addEffect(std::move(made));
        Elemental* unit = scene.player(2).units().empty() ? nullptr : scene.player(2).units().front().get();
        effect->cast(&scene.player(1), &scene.player(2), &match.board.lanes[1], unit);
        scene.checkFinite();
    }
    scene.player(1).castSkill(0, nullptr, nullptr, nullptr, CastForce::Forced);
    match.world().createElemental(1, 2, false, 0, &scene.player(2), false);
    for (int f = 0; f < 3; ++f) {
        scene.harness->frame();
        scene.checkFinite();
    }
    scene.endEffectsAtBase();
    scene.restoreSkills();
    if (!scene.harness->begin())
        std::abort();
}

} // namespace

namespace {

// 0: the base effect itself, in folder 09_02; then the death, the lightning, black magic, the
// sentence and the plague; the swap, the confusion, the prey turn, the spawner, the graveyard, the
// forest and the dispel; the tutorial's four stages.
constexpr SkillKey kKeys[] = {0,   201,  601, 1004, 401,   1137,  308,   802,
                              1001, 505, 1108, 801, 402, 10100, 10101, 10102, 10103};

// The numbers of the class's own definition elements.
bool ownNumbersFinite(const Effect& effect) {
    if (const auto* death = dynamic_cast<const EffectDeath*>(&effect))
        return tq::test::allFinite({death->costIncrease, death->debuffMult});
    if (const auto* lightning = dynamic_cast<const EffectDeathDelayed*>(&effect))
        return tq::test::allFinite({lightning->cooldown, lightning->costIncrease});
    if (const auto* magic = dynamic_cast<const EffectBlackMagic*>(&effect))
        return tq::test::allFinite({magic->sentenceDelay});
    if (const auto* sentence = dynamic_cast<const EffectSentence*>(&effect))
        return tq::test::allFinite({sentence->delay, sentence->costIncrease, sentence->giantOffset});
    if (const auto* swap = dynamic_cast<const EffectElementalSwap*>(&effect))
        return tq::test::allFinite({swap->offset, swap->costIncrease});
    if (const auto* spawner = dynamic_cast<const EffectSpawner*>(&effect))
        return tq::test::allFinite({spawner->offset, spawner->delay, spawner->firstDelay, spawner->sentence});
    if (const auto* graveyard = dynamic_cast<const EffectGraveyard*>(&effect))
        return tq::test::allFinite({graveyard->percent, graveyard->cap, graveyard->interval, graveyard->sentence});
    if (const auto* forest = dynamic_cast<const EffectForest*>(&effect))
        return tq::test::allFinite({forest->healing, static_cast<float>(forest->reduction)});
    return true;
}

} // namespace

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
        for (const std::unique_ptr<Elemental>& unit : match.player(side)->units())
            checkUnit(*unit);
    }
    for (const std::unique_ptr<Elemental>& unit : match.world().deadUnits())
        checkUnit(*unit);
}

Elemental* placeUnit(GameModule& match, int side, int key, float x) {
    Elemental* unit = match.world().createElemental(key / 100, key % 100, false, 0, match.player(side), false);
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
    std::unique_ptr<Effect> made = createEffect(context, key, Variant::Basic);
    made->load(path, context.resources, EffectVisual::Keep);
    Effect& effect = *match.world().addEffect(std::move(made));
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
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (SkillKey key : kKeys) {
        manager.clearXmlDocuments();
        const int32_t category = key == 0 ? 9 : key / 100;
        const int32_t index = key == 0 ? 2 : key % 100;
        dir.write(effectXmlPath(category, index, Variant::Basic), bytes);
        tq::test::OwnMatchContext own(&manager);
        std::unique_ptr<Effect> effect =
            key == 0 ? std::make_unique<Effect>(own.context, category, index, Variant::Basic)
                     : createEffect(own.context, makeSkillKey(category, index), Variant::Basic);
        if (!effect)
            std::abort();
        // Effects read their folder below the working directory; the fuzzer reads its corpus
        // relative to its own, so the change lasts for the load alone.
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        effect->loadForSkill(&manager, EffectVisual::Keep);
        std::filesystem::current_path(previous);
        const auto kind = static_cast<int32_t>(effect->kind);
        if (kind < 0 || kind > 3 || !std::isfinite(effect->duration) || !ownNumbersFinite(*effect))
            std::abort();
        effect->cast(own.context.player(1), own.context.player(2), nullptr, nullptr);
        if (!std::isfinite(effect->startTime) || !std::isfinite(effect->endTime))
            std::abort();
        effect->update();
    }
    castOnTheBoard(dir.path().string() + "/" + effectXmlPath(9, 2, Variant::Basic));
    castEachOnTheBoard(dir.write("cast/effect.xml", bytes));
    return 0;
}
