/*
 * Checks the king mode, in which the board's balance drains a score instead of units striking
 * towers. SetUp begins the shipped match, so a test starts with both scores at 50 and sets the
 * balance or the scores itself. A negative balance drains side 2 and a positive one side 1; step
 * sets it and runs one frame long enough for a scoring step. The result is read in three places
 * that have to agree: the mode's fractional scores, the match's whole ones and the towers' hit
 * points. A marker effect sits on the side being drained.
 */
#include "game/rules/game_king.h"

#include "engine/core/message_bus.h"
#include "game/rules/board_lane.h"
#include "game/rules/player_effects.h"
#include "game/rules/tower_healing.h"
#include "tests/game/rules/game_mode_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr SkillKey kShield = 9999;
constexpr SkillKey kMarker = 9917;
constexpr SkillKey kZoneCapacity = 10096;

// The shipped king match: evaluation 1 s, scoremult 10, scorefeed 0.02, attenuation 1; the home lanes
// hold -10 and 10, so the middle lane's capture value is the board's balance.
class GameKingTest : public tq::test::GameModeFixture {
protected:
    void SetUp() override { ASSERT_TRUE(begin("data/gamemodes/king.xml")); }

    GameKing& king() { return mode<GameKing>(); }
    void balance(float value) { lane(1).captureValue = value; }
    // One frame of play whose match clock moves by the seconds.
    void frameOf(double seconds) {
        // The frame adds its own kFrameNanos to the clock, so that much is taken off beforehand;
        // without it frameOf(1.02) would move the clock by 1.02 s and a frame.
        harness.ticks += static_cast<int64_t>(seconds * 1e9) - tq::test::MatchHarness::kFrameNanos;
        harness.frame();
    }
    // A scoring step at the balance.
    void step(float value) {
        balance(value);
        frameOf(king().evaluation);
    }
    // Markers still attached to a player.
    int liveMarkers() {
        int live = 0;
        // The world's list may still hold a marker that is no longer attached, so its size alone
        // would count too many.
        for (const Effect* marker : effectsOf(kMarker))
            live += marker->isAttached() ? 1 : 0;
        return live;
    }
};

TEST_F(GameKingTest, TheScoresStartAtTheTowersTimesTheMultiplier) {
    EXPECT_EQ(king().startScore1, 50);
    EXPECT_EQ(king().startScore2, 50);
    EXPECT_EQ(king().score1, 50.0);
    EXPECT_EQ(king().score2, 50.0);
    for (int number = 1; number <= 2; ++number) {
        EXPECT_EQ(tower(number).hitpoints, 50) << number;
        EXPECT_EQ(tower(number).maxHitpoints, 50) << number;
        EXPECT_EQ(listed(number, kShield), 1) << number;
    }
    EXPECT_EQ(match().matchTime, 0.0);
}

TEST_F(GameKingTest, TheZoneCapacityIsCastOncePerStartBeforeTheMatchsGlobalEffects) {
    // SetUp has already begun this match once, so a single kZoneCapacity below also shows that the
    // restart cleared the first one. Global effect 12 appears under key 10012, and the filter
    // above 10000 leaves out effects such as kShield.
    match().globalEffects = {12};
    ASSERT_TRUE(match().beginMatch());
    std::vector<SkillKey> globals;
    for (const std::unique_ptr<Effect>& effect : match().world().effects())
        if (effect->key() > 10000)
            globals.push_back(effect->key());
    EXPECT_EQ(globals, (std::vector<SkillKey>{kZoneCapacity, 10012}));
}

TEST_F(GameKingTest, AScoringStepDrainsTheSideHoldingLessByTheGatheredTime) {
    balance(-50.0f);
    // The drain is 50 * 0.02 * 1.02 = 1.02: all the time gathered counts, not just the interval of
    // 1 s. The 0.02 s beyond the interval stays on the clock. Side 2's 48.98 is shown as 49,
    // rounded up.
    frameOf(1.02);
    EXPECT_NEAR(king().score2, 50 - 1.02, 1e-9);
    EXPECT_EQ(king().score1, 50.0);
    EXPECT_NEAR(king().evaluationClock, 0.02, 1e-9);
    EXPECT_NEAR(match().matchTime, 1.02, 1e-9);
    EXPECT_EQ(match().score, (std::array<int32_t, 2>{50, 49}));
    EXPECT_EQ(tower(2).hitpoints, 49);
    // Below the interval nothing drains.
    frameOf(0.5);
    EXPECT_NEAR(king().score2, 50 - 1.02, 1e-9);
}

TEST_F(GameKingTest, AScoreAboveZeroShowsTheNextWholeNumberAndPlayGoesOn) {
    // Rounding down would show 0 on the tower while the match still runs. The balance of 0 keeps
    // the step from draining anything.
    king().score2 = 0.4;
    step(0);
    EXPECT_EQ(match().score[1], 1);
    EXPECT_EQ(tower(2).hitpoints, 1);
    EXPECT_TRUE(match().inProgress);
}

TEST_F(GameKingTest, TheMatchEndsAtTheFirstFrameWithAScoreAtZero) {
    const struct {
        double score1, score2;
        std::optional<MatchResult> forced;
        MatchResult result;
    } cases[] = {{3, 0, std::nullopt, MatchResult::Side1Won},        {0, 3, std::nullopt, MatchResult::Side2Won},
                 {0, 0, std::nullopt, MatchResult::Tie},             {50, 50, MatchResult::Side2Won, MatchResult::Side2Won},
                 {50, 50, MatchResult::Side1Won, MatchResult::Side1Won}, {50, 50, MatchResult::Tie, MatchResult::Tie}};
    for (const auto& c : cases) {
        ASSERT_TRUE(match().beginMatch());
        king().score1 = c.score1;
        king().score2 = c.score2;
        if (c.forced)
            king().forceEnd(*c.forced);
        // An ordinary frame is far shorter than the 1 s interval, so the end has to be found in
        // any frame, not just at a scoring step.
        harness.frame();
        EXPECT_FALSE(match().inProgress) << c.score1 << " " << c.score2;
        EXPECT_EQ(match().lastResult, c.result) << c.score1 << " " << c.score2;
        EXPECT_EQ(match().score[0], static_cast<int32_t>(king().score1));
        EXPECT_EQ(tower(2).hitpoints, static_cast<int32_t>(king().score2));
    }
}

TEST_F(GameKingTest, AHealingGivesBackAFractionOfTheStartNeverAboveIt) {
    const struct {
        float side;
        double score1, score2;
        float fraction;
        double after1, after2;
    } cases[] = {{1.0f, 30, 30, 0.25f, 43, 30}, {2.0f, 45, 45, 0.25f, 45, 50}, {1.0f, 45, 10, 1.0f, 50, 10}};
    // The fraction is of the start score: 0.25 of 50 is 12.5, which takes 30 to the whole number
    // 43, while 45 stops at 50. The scores are read right after the send, with no frame between.
    for (const auto& c : cases) {
        king().score1 = c.score1;
        king().score2 = c.score2;
        harness.bus.send(makeTowerHealing({.side = c.side, .fraction = c.fraction}));
        EXPECT_EQ(king().score1, c.after1) << c.side << " " << c.score1;
        EXPECT_EQ(king().score2, c.after2) << c.side << " " << c.score2;
    }
    tq::test::LogCapture log;
    harness.bus.send(makeTowerHealing({.side = 1.0f, .fraction = NAN}));
    EXPECT_EQ(king().score1, 50.0);
    EXPECT_NE(log.text().find("Tower healing ignored"), std::string::npos);
    // A negative fraction takes nothing away: the match goes on.
    log.take();
    // Applied as it stands, this fraction would push the score far below 0 and the next frame
    // would end the match.
    harness.bus.send(makeTowerHealing({.side = 1.0f, .fraction = -1e6f}));
    EXPECT_EQ(king().score1, 50.0);
    EXPECT_EQ(log.take(), "\nTower healing ignored: a negative fraction");
    harness.frame();
    EXPECT_TRUE(match().inProgress);
}

TEST_F(GameKingTest, TheMarkerFollowsTheDrainedSide) {
    const struct {
        float balance;
        long on1, on2;
    } steps[] = {{-1, 0, 1}, {-2, 0, 1}, {3, 1, 0}, {-3, 0, 1}, {0, 0, 0}, {1, 1, 0}};
    // The second step keeps the lead with side 2 and must not add a second marker; a balance of 0
    // removes the marker from both sides.
    for (const auto& s : steps) {
        step(s.balance);
        EXPECT_EQ(listed(1, kMarker), s.on1) << s.balance;
        EXPECT_EQ(listed(2, kMarker), s.on2) << s.balance;
        EXPECT_EQ(liveMarkers(), s.on1 + s.on2) << s.balance;
    }
}

// A marker whose definition gives it a time ends and is deleted by the clean-up; the next change
// of lead must not reach it.
TEST_F(GameKingTest, AMarkerDeletedWithinTheMatchIsNotExpiredAgain) {
    step(-1);
    Effect* marker = king().drainMarker();
    ASSERT_NE(dynamic_cast<EffectResourceMod*>(marker), nullptr);
    // The shipped marker lasts; this one is given a time.
    EXPECT_EQ(marker->duration, -1.0);
    marker->duration = 0.1;
    marker->refreshEndTime();
    // Twenty frames outlast the 0.1 s but stay below the scoring interval, so no step replaces the
    // marker meanwhile. The local pointer is dangling from here on; drainMarker has to answer null
    // instead.
    frames(20);
    EXPECT_TRUE(effectsOf(kMarker).empty());
    EXPECT_EQ(king().drainMarker(), nullptr);
    step(1);
    EXPECT_EQ(listed(1, kMarker), 1);
    EXPECT_EQ(liveMarkers(), 1);
}

TEST_F(GameKingTest, ARestartForgetsTheMarkerTheResetDeleted) {
    step(-1);
    ASSERT_EQ(liveMarkers(), 1);
    ASSERT_TRUE(match().beginMatch());
    // Serial 0 stands for no marker held, so the steps below start afresh and do not reach for the
    // deleted one.
    EXPECT_EQ(king().drainMarkerSerial, 0u);
    EXPECT_TRUE(effectsOf(kMarker).empty());
    step(-1);
    step(1);
    EXPECT_EQ(liveMarkers(), 1);
    EXPECT_EQ(listed(1, kMarker), 1);
}

TEST_F(GameKingTest, AGuestTakesTheScoresFromTheHostsTowers) {
    match().context.role = {.authoritative = false, .online = true};
    tower(1).hitpoints = 30;
    tower(2).hitpoints = 40;
    // Draining by itself, the guest would take 5 * 0.02 = 0.1 from side 2; the exact 40 shows that
    // it does not. The marker is still set from the balance.
    step(-5);
    EXPECT_EQ(king().score1, 30.0);
    EXPECT_EQ(king().score2, 40.0);
    EXPECT_EQ(match().score, (std::array<int32_t, 2>{30, 40}));
    EXPECT_EQ(listed(2, kMarker), 1);
    // Once the host has left, the guest drains on its own.
    match().context.role.peerLeft = true;
    step(-500);
    EXPECT_NEAR(king().score2, 40 - 500 * 0.02 * 1.0, 1e-9);
}

TEST_F(GameKingTest, TheMusicFollowsTheSumOfTheScores) {
    state().mid = 0.85f;
    state().end = 0.35f;
    harness.frame();
    music.clear();
    // Maxima 50 and 50: thresholds 85 and 35.
    king().score1 = 35;
    king().score2 = 50;
    harness.frame();
    EXPECT_TRUE(music.empty());
    king().score2 = 49.5;
    harness.frame();
    EXPECT_EQ(music, (std::vector<std::string>{"BGMMid 10"}));
}

TEST_F(GameKingTest, TheReaderNeedsAnEvaluationAboveZero) {
    for (const char* gameplay : {"", "<gameplay/>", "<gameplay><evaluation>0</evaluation></gameplay>",
                                 "<gameplay><evaluation>-1</evaluation></gameplay>",
                                 "<gameplay><evaluation>soon</evaluation></gameplay>",
                                 "<gameplay><evaluation>inf</evaluation></gameplay>"}) {
        tq::test::LogCapture log;
        EXPECT_FALSE(begin(modeFile("GC04", gameplay))) << gameplay;
        EXPECT_NE(log.text().find("\"evaluation\" is no number of seconds above 0"), std::string::npos) << gameplay;
    }
    tq::test::LogCapture log;
    // The rid GameKing is accepted as GC04 is. Unlike the evaluation, an unreadable scorefeed or
    // attenuation does not refuse the file but leaves 0 and 1. The towers' 5 hit points times 3
    // give 15.
    ASSERT_TRUE(begin(modeFile("GameKing", "<gameplay><evaluation>2.5</evaluation><scoremult>3</scoremult>"
                                           "<scorefeed>nan</scorefeed><attenuation>x</attenuation></gameplay>")));
    EXPECT_EQ(king().evaluation, 2.5);
    EXPECT_EQ(king().scoreMult, 3);
    EXPECT_EQ(king().scoreFeed, 0.0);
    EXPECT_EQ(king().attenuation, 1.0);
    EXPECT_NE(log.text().find("\"scorefeed\" ignored"), std::string::npos);
    EXPECT_EQ(tower(1).hitpoints, 15);
}

} // namespace
