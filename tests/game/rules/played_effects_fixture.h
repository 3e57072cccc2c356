#pragma once

#include "engine/physics/physics_body.h"
#include "game/match/game_module.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/factory_registries.h"
#include "game/rules/game_player.h"
#include "game/rules/stub_elemental_fx.h"
#include "tests/game/rules/cast_fixture.h"
#include "tests/game/rules/effect_recorders.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <utility>

namespace tq::test {

// Effects of the game's keys on a begun combat match on board b3, with units of the game's tier-1
// kinds (movement 1, capture 4 in 1.5 s, stagger 0.25, a stub look): side 1 holds lane 0 [-9, -3],
// nobody lane 1 [-3, 3], side 2 lane 2 [3, 9]; checkpoints at -6, 0 and 6.
class PlayedEffectsFixture : public CastFixture {
protected:
    MatchContext& context() { return match().context; }

    // A unit of the key made for the side at its home end.
    Elemental& unitOf(int key, int number) {
        Elemental* unit = match().world().createElemental(key / 100, key % 100, false, 0, &side(number), false);
        EXPECT_NE(unit, nullptr);
        return *unit;
    }
    // The same, at x past its spawn, in the lane holding x, free to walk.
    Elemental& walking(int key, int number, float x) {
        Elemental& unit = unitOf(key, number);
        unit.moveTo({x, unit.transform.position.y, unit.transform.position.z});
        match().board.rezoneElementals();
        unit.onStateTimer();
        return unit;
    }

    // An effect of the class under the key, with the definition's defaults and without reading a
    // file, taken by the match; not cast.
    template <class E>
    E& bare(SkillKey key, EffectSlotKind kind, double duration) {
        std::unique_ptr<Effect> made = createEffect(context(), key, Variant::Basic);
        EXPECT_NE(dynamic_cast<E*>(made.get()), nullptr) << key;
        made->kind = kind;
        made->duration = duration;
        return static_cast<E&>(*match().world().addEffect(std::move(made)));
    }
    // The key's effect read from its definition and taken by the match; not cast.
    template <class E>
    E& loaded(SkillKey key) {
        Effect* made = match().world().spawnEffect(key, Variant::Basic);
        EXPECT_NE(dynamic_cast<E*>(made), nullptr) << key;
        EXPECT_EQ(made->state(), ResourceState::Loaded) << key;
        return static_cast<E&>(*made);
    }

    // Side 1 holds every lane, and from the lane given on each a recording buff of a key of its own.
    void holdEveryLaneWithBuffsFrom(size_t first) {
        lane(1).setOwner(&side(1), OwnerReset::Reset);
        lane(2).setOwner(&side(1), OwnerReset::Reset);
        for (size_t i = first; i < 3; ++i) {
            auto made = std::make_unique<RecordingEffect>(context(), 801 + static_cast<SkillKey>(i), "buff", log);
            made->kind = EffectSlotKind::Buff;
            made->duration = -1;
            match().world().addEffect(std::move(made))->cast(&side(1), nullptr, &lane(i), nullptr);
        }
    }

    // Frames until the effect has ended (at most a minute of match time); it is deleted at the
    // next frame.
    void untilEnded(const Effect& effect) {
        for (int f = 0; f < 3600 && effect.isAttached(); ++f)
            harness.frame();
    }

    static float velocityOf(Elemental& unit) { return unit.physicsActor()->linearVelocity.x; }
    static bool sameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

    // What the test's recording effects, bars and skills write.
    HookLog log;
};

} // namespace tq::test
