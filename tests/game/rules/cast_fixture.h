#pragma once

#include "game/match/game_module.h"
#include "game/rules/board_lane.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/stub_elemental_fx.h"
#include "tests/game/match/harness_fixture.h"

#include <gtest/gtest.h>

namespace tq::test {

// The game's effects of the game's data, cast in a begun combat match on board b3: lanes [-9, -3]
// (side 1's), [-3, 3] (nobody's) and [3, 9] (side 2's), the towers of 5 hit points at -9 and 9,
// tier-1 units of speed 1 with a stub look.
class CastFixture : public HarnessFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness.load(profileFile(matchBody()), 5));
        ASSERT_TRUE(harness.begin());
    }
    void TearDown() override { harness.unload(); }

    GameModule& match() { return harness.match(); }
    GamePlayer& side(int number) { return *match().player(number); }
    BoardLane& lane(size_t index) { return match().board.lanes[index]; }
    double now() { return match().context.matchTime(); }

    // A unit of the side past its spawn, standing at x (its body held, so only effects move it)
    // in the lane that holds x.
    Elemental& standing(int number, float x, int key = 102) {
        Elemental* unit = match().world().createElemental(key / 100, key % 100, false, 0, &side(number), false);
        EXPECT_NE(unit, nullptr);
        unit->moveTo({x, unit->transform.position.y, unit->transform.position.z});
        match().board.rezoneElementals();
        unit->onStateTimer();
        unit->hold(true);
        return *unit;
    }

    // The match's effect of the key, read from its definition and not cast yet.
    template <class E = Effect>
    E& spawn(SkillKey key) {
        auto* made = dynamic_cast<E*>(match().world().spawnEffect(key, Variant::Basic));
        EXPECT_NE(made, nullptr) << key;
        return *made;
    }

    static StubElementalFX& lookOf(Elemental& unit) { return *dynamic_cast<StubElementalFX*>(&unit.look()); }
};

} // namespace tq::test
