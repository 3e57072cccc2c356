#pragma once

#include "engine/core/game_clock.h"
#include "game/match/game_module.h"
#include "game/rules/board_lane.h"
#include "game/rules/effect.h"
#include "game/rules/effect_support.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "tests/game/match/harness_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tq::test {

// A begun combat match of the game's data: board b3 (lanes [-9, -3] side 1's, [-3, 3] nobody's,
// [3, 9] side 2's) or another board, towers of 5 hit points, tier-1 units of speed 1 with a stub
// look. Side 1's bar: the four tier-1 units, then the upgrade (308), the forest (801), the
// graveyard (1108) and the dispel (402); side 2's the same.
class LaneEffectsFixture : public HarnessFixture {
protected:
    void SetUp() override { start("data/boards/b3.xml"); }
    void TearDown() override { harness.unload(); }

    void start(const std::string& board) {
        ASSERT_TRUE(harness.load(
            profileFile(matchBody("data/gamemodes/combat.xml", "<board>" + board + "</board>",
                                  "<map>data/maps/combat.xml</map>", kLanePlayers)),
            5));
        ASSERT_TRUE(harness.begin());
    }

    GameModule& match() { return harness.match(); }
    MatchContext& context() { return match().context; }
    GamePlayer& side(int number) { return *match().player(number); }
    BoardLane& lane(size_t index) { return match().board.lanes[index]; }
    double now() { return context().matchTime(); }
    double spawnNow() { return context().clock.channelTime(MatchContext::kSpawnChannel); }

    // A unit of the key for the side, past its spawn, held standing at x in the lane holding x.
    Elemental& standing(int number, float x, int key = 102) {
        Elemental* unit = match().world().createElemental(key / 100, key % 100, false, 0, &side(number), false);
        EXPECT_NE(unit, nullptr) << key;
        unit->moveTo({x, unit->transform.position.y, unit->transform.position.z});
        match().board.rezoneElementals();
        unit->onStateTimer();
        unit->hold(true);
        return *unit;
    }
    // The live unit carrying the running id; null when none lives.
    Elemental* liveById(uint64_t runningId) {
        Elemental* unit = unitById(context(), runningId);
        return unit && unit->hitPoints > 0 ? unit : nullptr;
    }
    // The match's effect of the key read from its definition, not cast yet.
    template <class E = Effect>
    E& spawn(SkillKey key) {
        auto* made = dynamic_cast<E*>(match().world().spawnEffect(key, Variant::Basic));
        EXPECT_NE(made, nullptr) << key;
        return *made;
    }
    // The side's skill of the key in its bar.
    Skill& skillOf(int number, SkillKey key) {
        for (const std::unique_ptr<Skill>& skill : side(number).skills) {
            if (skill && skill->key() == key)
                return *skill;
        }
        ADD_FAILURE() << "no skill " << key;
        return *side(number).skills.front();
    }

    // The effect of the serial is still in the match and attached (an ended effect is deleted at
    // the next clean-up).
    bool running(uint64_t serial) {
        const Effect* effect = match().world().findEffect(serial);
        return effect && effect->isAttached();
    }

    void frames(int count) {
        for (int f = 0; f < count; ++f)
            harness.frame();
    }
    // Frames until match time has moved on by the seconds.
    void play(double seconds) {
        const double until = now() + seconds;
        while (now() < until)
            harness.frame();
    }

    static constexpr const char* kLanePlayers =
        R"(<player id="1" towerhp="5"><resources air="10" water="10" fire="10" earth="10"/>
             <skill tier="1" number="1"/><skill tier="1" number="2"/><skill tier="1" number="3"/>
             <skill tier="1" number="4"/><skill tier="3" number="8"/><skill tier="8" number="1"/>
             <skill tier="11" number="8"/><skill tier="4" number="2"/></player>
           <player id="2" towerhp="5"><resources air="10" water="10" fire="10" earth="10"/>
             <skill tier="1" number="1"/><skill tier="1" number="2"/><skill tier="1" number="3"/>
             <skill tier="1" number="4"/><skill tier="3" number="8"/><skill tier="8" number="1"/>
             <skill tier="11" number="8"/><skill tier="4" number="2"/></player>)";
};

} // namespace tq::test
