#pragma once

#include "engine/core/game_clock.h"
#include "game/rules/tower.h"
#include "tests/game/rules/played_effects_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tq::test {

// The spawn clock moves by whole milliseconds: a frame of 1/60 s is at most this long on it.
inline constexpr double kSpawnFrame = 0.017;

// A unit a side received, as the side's effects heard of it.
struct SpawnRecord {
    double time = 0;
    int side = 0;
    SkillKey key = 0;
    bool upgraded = false;
    float x = 0;
    Elemental* unit = nullptr;
};

// An effect cast, as the match's listeners heard of it.
struct CastRecord {
    double time = 0;
    SkillKey key = 0;
    int caster = 0;
    int playerTarget = 0;
    // The lane's index, or -1.
    int lane = -1;
    Elemental* unit = nullptr;
};

// Listed by both players and listening to the match: writes down every unit spawned and every
// effect cast, with the spawn clock's time.
class MatchRecorder : public Effect {
public:
    explicit MatchRecorder(MatchContext& match) : Effect(match, 99, 97, Variant::Basic) {
        listener = true;
        duration = -1;
    }
    void onStart() override {
        for (int side = 1; side <= 2; ++side)
            attachPlayer(context.player(side));
    }
    bool onUnitSpawned(Elemental* unit) override {
        spawned.push_back({.time = now(),
                           .side = unit->owner ? unit->owner->side : 0,
                           .key = unit->key(),
                           .upgraded = unit->upgraded,
                           .x = unit->transform.position.x,
                           .unit = unit});
        return false;
    }
    bool onEffectCast(Effect* cast) override {
        if (cast == this)
            return false;
        casts.push_back({.time = now(),
                         .key = cast->key(),
                         .caster = cast->owner ? cast->owner->side : 0,
                         .playerTarget = cast->players().empty() ? 0 : cast->players().front()->side,
                         .lane = cast->lane ? static_cast<int>(cast->lane->index) : -1,
                         .unit = cast->units().empty() ? nullptr : cast->units().front()});
        return false;
    }
    std::vector<SpawnRecord> spawnedBy(int side, SkillKey key) const {
        std::vector<SpawnRecord> found;
        for (const SpawnRecord& record : spawned)
            if (record.side == side && record.key == key)
                found.push_back(record);
        return found;
    }
    std::vector<CastRecord> castsOf(SkillKey key) const {
        std::vector<CastRecord> found;
        for (const CastRecord& record : casts)
            if (record.key == key)
                found.push_back(record);
        return found;
    }

    std::vector<SpawnRecord> spawned;
    std::vector<CastRecord> casts;

private:
    double now() const { return context.clock.channelTime(MatchContext::kSpawnChannel); }
};

// The global effects that act during play, on a begun combat match (board b3 unless rebuilt)
// whose towers do not fall, with a recorder of spawns and casts in place before the effect.
class GlobalEffectsFixture : public PlayedEffectsFixture {
protected:
    static constexpr double kFrame = kSpawnFrame;

    void SetUp() override {
        PlayedEffectsFixture::SetUp();
        for (int number = 1; number <= 2; ++number)
            side(number).tower->setHitpoints(100000);
        auto made = std::make_unique<MatchRecorder>(context());
        recorder = made.get();
        match().world().addEffect(std::move(made))->cast(nullptr, nullptr, nullptr, nullptr);
    }

    // Casts a global effect as the match start does: no owner, no targets.
    static void castGlobal(Effect& global) { global.cast(nullptr, nullptr, nullptr, nullptr); }

    double spawnNow() { return context().clock.channelTime(MatchContext::kSpawnChannel); }
    // Frames until the spawn clock has reached the time.
    void runTo(double time) {
        while (spawnNow() < time - 1e-9)
            harness.frame();
    }
    // n lanes of capacity 10, the home lanes claimed; the effects on the old lanes end first.
    void rebuildLanes(uint32_t n) {
        for (const std::unique_ptr<Effect>& effect : match().world().effects())
            if (effect->lane)
                effect->expire();
        ASSERT_TRUE(match().board.buildUniformLanes(n, 2, 10));
        for (int number = 1; number <= 2; ++number)
            match().board.claimHomeLanes(side(number));
    }
    // Every new effect of the key gets a recording visual, for as long as the match runs.
    void giveVisualsTo(SkillKey key) {
        Effect* giver = match().world().addEffect(std::make_unique<VisualGiver>(context(), key, log));
        giver->endTime = -1;
        giver->attachPlayer(&side(1));
    }
    // A unit that dies of a skill: no killer, all of its hit points.
    static void killBySkill(Elemental& unit) { unit.takeDamage({}); }

    // Frames until the spawn clock reaches the time; the spawn clock's time at each frame where
    // the watched time changed.
    std::vector<double> watch(const double& next, double until) {
        std::vector<double> changes;
        double last = next;
        while (spawnNow() < until - 1e-9) {
            harness.frame();
            if (next != last)
                changes.push_back(spawnNow());
            last = next;
        }
        return changes;
    }

    MatchRecorder* recorder = nullptr;
};

// Each time lies after the one before by its spacing, and by less than one frame more.
inline void expectSpacings(const std::vector<double>& times, const std::vector<double>& spacings) {
    ASSERT_EQ(times.size(), spacings.size() + 1);
    for (size_t i = 0; i < spacings.size(); ++i) {
        const double gap = times[i + 1] - times[i];
        EXPECT_GE(gap, spacings[i] - 1e-6) << i;
        EXPECT_LE(gap, spacings[i] + kSpawnFrame + 1e-6) << i;
    }
}

} // namespace tq::test
