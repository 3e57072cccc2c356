/*
 * Plays matches of the attack mode frame by frame and checks how they score and end. Hits on side
 * 2's tower add the unit's strength to a hit counter, whose total becomes side 1's score when a
 * frame runs, which is why the tests run a frame before reading the score. A healing of side 2
 * takes a point back, side 1's tower is shielded, and the match goes on until its time is up.
 */
#include "game/rules/game_attack.h"

#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "game/rules/tower_healing.h"
#include "tests/game/rules/game_mode_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr SkillKey kShield = 9999;
constexpr SkillKey kProtection = 903;

class GameAttackTest : public tq::test::GameModeFixture {
protected:
    GameAttack& attack() { return mode<GameAttack>(); }
    // Looked up on each call, so after a restart a test works on the new counter.
    EffectHitCounter& counter() {
        EffectHitCounter* found = attack().hitCounter();
        EXPECT_NE(found, nullptr);
        return *found;
    }
    // A unit of side 1 with the strength strikes side 2's tower.
    void strike(int strength) {
        Elemental& unit = standing(1, 8.5f);
        unit.strength = strength;
        unit.hitTower(tower(2));
    }
    void heal(float healedSide, float fraction) {
        harness.bus.send(makeTowerHealing({.side = healedSide, .fraction = fraction}));
    }
};

TEST_F(GameAttackTest, TheShippedMatchEndsWhenItsTimeRunsOutWhateverTheTowersShow) {
    ASSERT_TRUE(begin("data/gamemodes/attack.xml"));
    EXPECT_EQ(attack().attackTime, 120.0);
    EXPECT_EQ(match().matchTime, 120.0);
    frames(10);
    tower(1).hitpoints = 0;
    tower(2).hitpoints = 0;
    // Frames whose match channel stands still do not count.
    harness.clock.channels[MatchContext::kMatchChannel].paused = true;
    frames(100);
    EXPECT_TRUE(match().inProgress);
    harness.clock.channels[MatchContext::kMatchChannel].paused = false;
    // The 10 frames before the pause count, the 100 paused ones do not: 120 seconds at 60 frames
    // each make 7200. The limit of 8000 keeps a match that fails to end from running on.
    const int played = 10 + framesUntilEnd(8000);
    EXPECT_NEAR(played, 7200, 1);
    EXPECT_FALSE(match().inProgress);
    EXPECT_EQ(match().lastResult, MatchResult::Side1Won);
}

TEST_F(GameAttackTest, SideOneScoresTheStrengthOfEveryCountedHit) {
    ASSERT_TRUE(begin("data/gamemodes/attack.xml"));
    for (int strength : {1, 2, 2})
        strike(strength);
    harness.frame();
    EXPECT_EQ(match().score, (std::array<int32_t, 2>{5, 0}));
    EXPECT_EQ(tower(2).hitpoints, 0);
    // Under the protection effect a hit counts nothing.
    Effect* protection = match().world().spawnEffect(kProtection, Variant::Basic);
    ASSERT_NE(protection, nullptr);
    protection->cast(&side(2), &side(2), nullptr, nullptr);
    strike(3);
    harness.frame();
    EXPECT_EQ(match().score[0], 5);
    // The attacked tower goes below zero and the match goes on; side 2's score is never written.
    side(2).removeEffect(protection, EffectDetach::TellEffect);
    tower(2).hitpoints = 3;
    // 3 hit points less a strength of 5 leave -2, while the score goes from 5 to 10: the full
    // strength counts, not just the points the tower had left.
    strike(5);
    harness.frame();
    EXPECT_EQ(tower(2).hitpoints, -2);
    EXPECT_TRUE(match().inProgress);
    EXPECT_EQ(match().score, (std::array<int32_t, 2>{10, 0}));
}

TEST_F(GameAttackTest, SideOnesTowerIsShielded) {
    ASSERT_TRUE(begin("data/gamemodes/attack.xml"));
    EXPECT_EQ(listed(1, kShield), 1);
    EXPECT_EQ(listed(2, kShield), 0);
    Elemental& unit = standing(2, -8.5f);
    unit.strength = 2;
    unit.hitTower(tower(1));
    EXPECT_EQ(tower(1).hitpoints, 5);
}

TEST_F(GameAttackTest, AHealingOfSideTwoTakesOnePointOffTheScore) {
    ASSERT_TRUE(begin("data/gamemodes/attack.xml"));
    const struct {
        float side;
        // In order: a total of 0 stays at 0, side 2's healing takes one from 4, and side 1's
        // healing changes nothing. The healed fraction does not scale the loss: 0.5 takes one
        // point here, and 1.0 takes one point in the restart test.
        int before, after;
    } cases[] = {{2.0f, 0, 0}, {2.0f, 4, 3}, {1.0f, 4, 4}};
    for (const auto& c : cases) {
        counter().total = c.before;
        heal(c.side, 0.5f);
        EXPECT_EQ(counter().total, c.after) << c.side << " " << c.before;
    }
    // A payload without both numbers changes nothing.
    tq::test::LogCapture log;
    tq::Message shortMessage("TowerHealing");
    // Four bytes hold one float of the two the healing needs.
    shortMessage.size = 4;
    harness.bus.send(shortMessage);
    EXPECT_EQ(counter().total, 4);
    EXPECT_NE(log.text().find("Tower healing ignored"), std::string::npos);
}

TEST_F(GameAttackTest, TheActionMusicPlaysFromTheStartThenOnlyTheEnd) {
    ASSERT_TRUE(begin(modeFile("GC03", "<time>1</time>")));
    const int played = framesUntilEnd(200);
    EXPECT_NEAR(played, 60, 1);
    EXPECT_EQ(music, (std::vector<std::string>{"ui AmbientDay", "BGMAction 4", "BGMVictory 0.5"}));
}

TEST_F(GameAttackTest, ARestartMakesOneNewCounterAndShieldsSideOneAgain) {
    ASSERT_TRUE(begin("data/gamemodes/attack.xml"));
    strike(2);
    frames(30);
    // Copied now because the counter it belongs to is replaced by the restart.
    const uint64_t first = attack().hitCounterSerial;
    ASSERT_TRUE(match().beginMatch());
    EXPECT_NE(attack().hitCounterSerial, first);
    EXPECT_EQ(effectsOf(0).size(), 1u);
    EXPECT_EQ(counter().total, 0);
    EXPECT_EQ(tower(2).floorHitpoints, -999);
    EXPECT_EQ(listed(1, kShield), 1);
    EXPECT_EQ(match().matchTime, 120.0);
    harness.frame();
    EXPECT_EQ(match().score[0], 0);
    // The healing still reaches the new counter.
    counter().total = 2;
    heal(2.0f, 1.0f);
    EXPECT_EQ(counter().total, 1);
}

TEST_F(GameAttackTest, AModeFileWithoutATimeIsRefused) {
    // Covers a missing, an empty and a non-numeric time, and "nan", which number parsers commonly
    // accept but which no match time could ever reach.
    for (const char* children : {"", "<time/>", "<time>soon</time>", "<time>nan</time>"}) {
        tq::test::LogCapture log;
        EXPECT_FALSE(begin(modeFile("GameAttack", children))) << children;
        EXPECT_NE(log.text().find("\"time\" is no number of seconds"), std::string::npos) << children;
        EXPECT_NE(log.text().find("no game mode read"), std::string::npos) << children;
    }
}

} // namespace
