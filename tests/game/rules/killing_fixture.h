#pragma once

#include "game/match/game_module.h"
#include "game/match/match_brain.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "tests/game/match/harness_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tq::test {

// A computer player that writes down what the match tells it of skill effects ("note 1002",
// "clear 1002", after its name when it has one) and does nothing else.
class RecordingBrain : public MatchBrain {
public:
    explicit RecordingBrain(std::vector<std::string>& log, std::string name = "") : log_(log), name_(std::move(name)) {}

    void clear() override {}
    void seed(Random&) override {}
    void bind(const BrainBinding&, GamePlayer&) override {}
    void think() override {}
    void noteSkillEffect(SkillKey key) override { log_.push_back(name_ + "note " + std::to_string(key)); }
    void clearSkillEffectMark(SkillKey key) override { log_.push_back(name_ + "clear " + std::to_string(key)); }

private:
    std::vector<std::string>& log_;
    std::string name_;
};

// A begun combat match on board b3: lanes [-9, -3] (side 1's), [-3, 3] (nobody's) and [3, 9]
// (side 2's). Both sides carry the four tier-1 units, the death (201) and the lightning (601).
class KillingFixture : public HarnessFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness.load(profileFile(matchBody("data/gamemodes/combat.xml", "<board>data/boards/b3.xml</board>",
                                                       "<map>data/maps/combat.xml</map>", kKillingPlayers)),
                                 5));
        ASSERT_TRUE(harness.begin());
    }
    // The match's effects point into the test's objects until the match is gone.
    void TearDown() override { harness.unload(); }

    GameModule& match() { return harness.match(); }
    MatchContext& context() { return harness.context(); }
    GamePlayer& side(int number) { return *match().player(number); }
    BoardLane& lane(size_t index) { return match().board.lanes[index]; }
    double now() { return context().matchTime(); }

    // A unit of the key made for the side at its home end.
    Elemental& unitOf(int number, int key = 102) {
        Elemental* made = match().world().createElemental(key / 100, key % 100, false, 0, &side(number), false);
        EXPECT_NE(made, nullptr);
        return *made;
    }
    // A unit of the key made for the side and not placed yet.
    Elemental& heldUnitOf(int number, int key = 102) {
        Elemental* made = match().world().createElemental(key / 100, key % 100, false, 0, &side(number), true);
        EXPECT_NE(made, nullptr);
        return *made;
    }
    // Past its spawning, standing still at x, in the lane holding x.
    void holdAt(Elemental& unit, float x) {
        unit.moveTo({x, unit.transform.position.y, unit.transform.position.z});
        unit.onStateTimer();
        unit.hold(true);
        match().board.rezoneElementals();
    }
    // A unit taken for another key (the tornado, the weak unit): the match has no definition of
    // their own for them.
    static void becomeKind(Elemental& unit, SkillKey key) {
        unit.category = key / 100;
        unit.index = key % 100;
    }

    // An effect of the key, read from its definition and added to the match, not cast yet.
    template <class T = Effect>
    T& spawned(SkillKey key, Variant variant = Variant::Basic) {
        Effect* made = match().world().spawnEffect(key, variant);
        EXPECT_NE(made, nullptr);
        auto* typed = dynamic_cast<T*>(made);
        EXPECT_NE(typed, nullptr) << key;
        return *typed;
    }
    // The match's effects of the key, in the order added.
    std::vector<Effect*> effectsOf(SkillKey key) {
        std::vector<Effect*> found;
        for (const std::unique_ptr<Effect>& effect : match().world().effects()) {
            if (effect->key() == key)
                found.push_back(effect.get());
        }
        return found;
    }

    // Frames until match time has moved on by the seconds.
    void play(double seconds) {
        const double until = now() + seconds;
        while (now() < until)
            harness.frame();
    }

    static bool alive(const Elemental& unit) { return unit.hitPoints > 0 && unit.state != ElementalState::Dead; }

    static constexpr const char* kKillingPlayers =
        R"(<player id="1" towerhp="5"><resources air="10" water="10" fire="10" earth="10"/>
             <skill tier="1" number="1"/><skill tier="1" number="2"/><skill tier="1" number="3"/>
             <skill tier="1" number="4"/><skill tier="2" number="1"/><skill tier="6" number="1"/></player>
           <player id="2" towerhp="5"><resources air="10" water="10" fire="10" earth="10"/>
             <skill tier="1" number="1"/><skill tier="1" number="2"/><skill tier="1" number="3"/>
             <skill tier="1" number="4"/><skill tier="2" number="1"/><skill tier="6" number="1"/></player>)";
};

} // namespace tq::test
