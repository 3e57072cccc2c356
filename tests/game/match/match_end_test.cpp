/*
 * Plays matches through the harness and checks what their end leaves behind: result, shown texts,
 * music, tower displays, challenge medals and the player's records. The fixture writes a match
 * file, hangs recorders on the presentation, starts the match and begins it; a test then sets hit
 * points, score or time by hand and either runs a frame, so that the mode finds the end itself, or
 * calls endMatch directly. The recorders append to lists that the tests clear before the step they
 * look at. Several tests call beginMatch again on the same match, so the profile's totals carry
 * over from row to row. The last test plays a scripted duel three times and compares the runs
 * exactly.
 */
#include "game/match/game_module.h"

#include "engine/core/string_table.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/game_basic.h"
#include "game/rules/match_sounds.h"
#include "game/rules/tower.h"
#include "game/rules/visual_fx.h"
#include "tests/game/match/harness_fixture.h"
#include "tests/game/match/recording_screens.h"
#include "tests/game/rules/recording_sounds.h"
#include "tests/support/recording_tower_display.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A begun combat match (towers of 5 on board b3) with recorded screens, sounds and towers.
class MatchEndTest : public tq::test::HarnessFixture {
protected:
    void SetUp() override { begin(matchBody()); }
    // The sounds write into the test's list, which goes before the harness.
    void TearDown() override {
        // The match has to go while the lists and recorders of this class still exist: they are
        // destroyed before the base fixture's harness, whose match would otherwise outlive what it
        // writes to.
        harness.unload();
        presentation.music = nullptr;
    }

    // The order matters. Music, screens and the tower recorder must be in place before startMatch,
    // which makes the towers, or displayOf would find no entry for them. The mode number is set
    // after readProfile, so that reading the file cannot replace it, and before the start.
    void begin(const std::string& body, int mode = 1) {
        presentation.music = &sounds;
        presentation.screens = [this] { return std::make_unique<tq::test::RecordingScreens>(shown); };
        recordTowers();
        ASSERT_TRUE(harness.readProfile(profileFile(body)));
        harness.profile.gameMode = mode;
        ASSERT_TRUE(harness.startMatch(3));
        // Taken anew at every begin, since a new match has new towers and pointers to the old
        // displays would dangle.
        for (int side = 1; side <= 2; ++side)
            towers[side - 1] = &displayOf(side);
        ASSERT_TRUE(harness.begin());
    }

    GameModule& match() { return harness.match(); }
    // Only for matches whose mode derives from GameBasic: for another mode the cast gives null.
    GameBasic& mode() { return *dynamic_cast<GameBasic*>(match().gameMode.get()); }
    Tower& tower(int side) { return *match().player(side)->tower; }
    std::string text(const char* token) { return harness.strings.lookup(token); }

    // Declared before the recorder, which is built on this list and so must be destroyed first.
    std::vector<std::string> music;
    tq::test::RecordingSounds sounds{music};
    // Not owned; indexed by side - 1 and valid until the match is unloaded.
    tq::test::RecordingTowerDisplay* towers[2] = {};
};

// A side whose tower has nothing left loses. In the third row both towers are at zero or below,
// and -2 against 0 is still a tie: how far below zero a tower is does not decide the match.
TEST_F(MatchEndTest, TheModeKeepsTimeAndScoresAndEndsOnce) {
    const struct {
        int blue, red;
        MatchResult result;
        const char* line;
    } cases[] = {{3, 0, MatchResult::Side1Won, "Match ended: side 1 won; towers 3 and 0"},
                 {0, 3, MatchResult::Side2Won, "Match ended: side 2 won; towers 0 and 3"},
                 {-2, 0, MatchResult::Tie, "Match ended: tie; towers -2 and 0"}};
    for (const auto& c : cases) {
        tq::test::LogCapture log;
        // Starts the same match over for each row. The score check after the first frame shows
        // both towers back at 5, whatever the row before left them at.
        ASSERT_TRUE(match().beginMatch());
        harness.frame();
        const double time = match().matchTime;
        EXPECT_GT(time, 0.0);
        EXPECT_EQ(match().score, (std::array<int32_t, 2>{5, 5}));
        tower(1).hitpoints = c.blue;
        tower(2).hitpoints = c.red;
        harness.frame();
        EXPECT_FALSE(match().inProgress) << c.blue << " " << c.red;
        EXPECT_EQ(match().lastResult, c.result);
        EXPECT_NE(log.text().find(c.line), std::string::npos) << log.text();
        // Ended: the mode is not asked again.
        const double ended = match().matchTime;
        // Emptied so that a second ending would show: a mode asked again would fill it in.
        match().lastResult.reset();
        harness.frame();
        EXPECT_EQ(match().matchTime, ended);
        EXPECT_EQ(match().lastResult, std::nullopt);
        // The expected line itself starts with "Match ended", so the search goes on one character
        // after it and would find only a second ending.
        EXPECT_EQ(log.text().find("Match ended", log.text().find(c.line) + 1), std::string::npos);
    }
    // A paused match keeps its time.
    ASSERT_TRUE(match().beginMatch());
    harness.frame();
    match().setPaused(true);
    const double paused = match().matchTime;
    harness.frame();
    EXPECT_EQ(match().matchTime, paused);
}

// The expected lists give the order too: campfires by side with key 210 and their side as owner,
// then the global effects with key 10000 plus their number and no owner, written here as 0.
// Numbers of zero or less are passed over, so {0, 12, -3, 7} leaves 10012 and 10007. Number 50 is
// logged and makes no effect, and the 9 after it is still cast.
TEST_F(MatchEndTest, TheStartLightsCampfiresAndCastsTheGlobalEffects) {
    const struct {
        bool campfire1, campfire2;
        std::vector<int32_t> globals;
        std::vector<SkillKey> keys;
        std::vector<int> owners;
    } cases[] = {
        {false, false, {0, 12, -3, 7}, {10012, 10007}, {0, 0}},
        {false, true, {}, {210}, {2}},
        {true, true, {50, 9}, {210, 210, 10009}, {1, 2, 0}},
    };
    for (const auto& c : cases) {
        harness.profile.players[0].campfire = c.campfire1;
        harness.profile.players[1].campfire = c.campfire2;
        match().globalEffects = c.globals;
        tq::test::LogCapture log;
        ASSERT_TRUE(match().beginMatch());
        std::vector<SkillKey> keys;
        std::vector<int> owners;
        for (const std::unique_ptr<Effect>& effect : match().world().effects()) {
            keys.push_back(effect->key());
            owners.push_back(effect->owner ? effect->owner->side : 0);
        }
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(owners, c.owners);
        const bool classless = std::find(c.globals.begin(), c.globals.end(), 50) != c.globals.end();
        EXPECT_EQ(log.text().find("Global effect 50 has no class") != std::string::npos, classless);
    }
}

TEST_F(MatchEndTest, AForcedEndTakesTheLosersTower) {
    // forceEnd only empties the losing tower, or both for a tie; the result itself comes with the
    // next frame, when the mode looks at the towers.
    mode().forceEnd(MatchResult::Side1Won);
    EXPECT_EQ(tower(1).hitpoints, 5);
    EXPECT_EQ(tower(2).hitpoints, 0);
    ASSERT_TRUE(match().beginMatch());
    mode().forceEnd(MatchResult::Tie);
    EXPECT_EQ(tower(1).hitpoints, 0);
    EXPECT_EQ(tower(2).hitpoints, 0);
    harness.frame();
    EXPECT_EQ(match().lastResult, MatchResult::Tie);
}

TEST_F(MatchEndTest, TheMusicFollowsTheTowers) {
    harness.frame();
    EXPECT_EQ(music, (std::vector<std::string>{"ui AmbientDay", "BGMIntro 1"}));
    // The stages hang on the sum of both towers against shares of the summed maxima: 0.85 of 10 is
    // 8.5, cut to 8, and 0.35 of 10 is 3.5, cut to 3.
    match().context.state.mid = 0.85f;
    match().context.state.end = 0.35f;
    match().context.state.crossFadeMid = 6;
    music.clear();
    // Maxima 5 and 5: thresholds 8 and 3.
    tower(2).hitpoints = 3;
    // The sum is 5 + 3 = 8, equal to the first threshold and not below it, so nothing changes. One
    // point less gives 7 and the middle music, with the cross-fade of 6 set above.
    harness.frame();
    EXPECT_TRUE(music.empty());
    tower(2).hitpoints = 2;
    harness.frame();
    EXPECT_EQ(music, (std::vector<std::string>{"BGMMid 6"}));
    tower(1).hitpoints = 1;
    tower(2).hitpoints = 1;
    harness.frame();
    EXPECT_EQ(music.back(), "BGMAction 4");
    // An empty tower brings the victory music, although the sum of 1 is still in the range of the
    // action music.
    tower(2).hitpoints = 0;
    harness.frame();
    EXPECT_EQ(music.back(), "BGMVictory 0.5");
}

TEST_F(MatchEndTest, ATotalBelowBothThresholdsMovesOneStageAFrame) {
    tower(1).hitpoints = 1;
    tower(2).hitpoints = 1;
    // Drops the ambient sound that beginning the match has already recorded, leaving just the
    // stages. The sum of 2 is below both thresholds from the first frame, yet the intro and the
    // middle stage are still played in turn.
    music.clear();
    for (int f = 0; f < 3; ++f)
        harness.frame();
    EXPECT_EQ(music, (std::vector<std::string>{"BGMIntro 1", "BGMMid 10", "BGMAction 4"}));
}

// Fractions of a second are cut, not rounded (59.6 shows 59), and minutes run on past 59 instead
// of turning into hours.
TEST_F(MatchEndTest, TheMatchTimeIsShownInWholeMinutesAndSeconds) {
    const struct {
        double time;
        const char* shown;
    } cases[] = {{61, "01:01"}, {59.6, "00:59"}, {3599, "59:59"}, {3600, "60:00"}, {0, "00:00"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(match().beginMatch());
        match().matchTime = c.time;
        match().endMatch(MatchResult::Tie);
        EXPECT_EQ(text("MatchTime"), c.shown) << c.time;
    }
}

// The rows build on each other: the victories stay in the profile over beginMatch, so after one
// win for each side the tie leaves 1 and 1. Between two humans a win of either side is a Win
// outcome, and the profile's difficulty stays as it was.
TEST_F(MatchEndTest, TwoHumansNameTheWinnerAndCountTheSeries) {
    const struct {
        MatchResult result;
        int difficulty;
        const char* white;
        const char* orange;
        int blueWins, redWins;
    } cases[] = {
        {MatchResult::Side1Won, -1, "@TextEndgameWhiteBluePlayer@", "@TextEndgameOrangeVictory@", 1, 0},
        {MatchResult::Side2Won, 0, "@TextEndgameWhiteRedPlayer@", "@TextEndgameOrangeVictory@", 1, 1},
        {MatchResult::Tie, -1, "@TextEndgameWhiteTie@", "@TextEndgameOrangeTie@", 1, 1},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(match().beginMatch());
        harness.profile.difficulty = c.difficulty;
        shown.clear();
        const int number = static_cast<int>(c.result);
        EXPECT_EQ(match().endMatch(c.result), c.result == MatchResult::Tie ? MatchOutcome::Tie : MatchOutcome::Win) << number;
        EXPECT_EQ(text("EndGameWhiteText"), c.white) << number;
        EXPECT_EQ(text("EndGameOrangeText"), c.orange) << number;
        EXPECT_EQ(harness.profile.players[0].victories, c.blueWins);
        EXPECT_EQ(harness.profile.players[1].victories, c.redWins);
        EXPECT_EQ(text("BlueScore"), std::to_string(c.blueWins));
        EXPECT_EQ(harness.profile.difficulty, c.difficulty);
        EXPECT_NE(std::find(shown.begin(), shown.end(), "versus " + std::to_string(number)), shown.end());
        EXPECT_NE(std::find(shown.begin(), shown.end(), "skill bar 1 hidden"), shown.end());
    }
}

TEST_F(MatchEndTest, TheRemainingUnitsDieWithTheMatchCountingNothing) {
    Elemental* unit = match().world().createElemental(1, 3, false, 0, match().player(1), false);
    ASSERT_NE(unit, nullptr);
    unit->noKillCredit = true;
    // Side 1 alone is a local human's: its kills would count.
    match().player(1)->opponentNotLocal = true;
    // Attached before endMatch, so that a kill credited for the foe's death would show up in the
    // profile's count.
    tq::test::MatchAchievements achievements(harness);
    Elemental* foe = match().world().createElemental(1, 3, false, 0, match().player(2), false);
    ASSERT_NE(foe, nullptr);
    match().endMatch(MatchResult::Side1Won);
    EXPECT_EQ(achievements.rig.profile().elementalsKilled, 0u);
    EXPECT_EQ(unit->state, ElementalState::Dead);
    // It was set to true above, so the unit's death at the end must have cleared it.
    EXPECT_FALSE(unit->noKillCredit);
    EXPECT_TRUE(match().player(1)->units().empty());
    EXPECT_FALSE(match().world().kills.counter->entered);
    EXPECT_EQ(towers[0]->take().back(), "victory");
    EXPECT_EQ(towers[1]->take().back(), "defeat");
}

// Against the computer: side 2 is played by it.
class ChallengeEndTest : public MatchEndTest {
protected:
    // Begins nothing: each test picks its mode through beginChallenge, and some attach
    // achievements before that. The inherited TearDown still unloads the match.
    void SetUp() override {}

    // The three rewards are the limits for medals 0, 1 and 2; below 10 the medal is -1. The flags
    // on the match's players come after begin, because the players exist only once the match has
    // started.
    void beginChallenge(int mode) {
        begin(matchBody() + R"(<reward challenge="10"/><reward challenge="20"/><reward challenge="30"/>)", mode);
        harness.profile.players[1].ai = true;
        for (int side = 1; side <= 2; ++side)
            match().player(side)->opponentNotLocal = true;
        match().player(2)->ai = true;
    }
};

// In this mode side 1's score is measured: 25 reaches 10 and 20 but not 30, which gives medal 1,
// shown as silver.
TEST_F(ChallengeEndTest, AnAttackScoreEarnsItsMedal) {
    beginChallenge(3);
    match().score = {25, 0};
    EXPECT_EQ(match().endMatch(MatchResult::Side1Won), MatchOutcome::Win);
    EXPECT_EQ(harness.profile.medal, 1);
    EXPECT_EQ(harness.profile.difficulty, 0);
    EXPECT_EQ(text("EndGameWhiteText"), "@TextEndgameWhiteChallenge@");
    EXPECT_EQ(text("EndGameOrangeText"), "@TextEndgameOrangeSilver@");
    // Without a player profile nothing says the result is the best.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "pve 1"), shown.end());
}

// In this mode the match time is measured: 9 is short of the first limit of 10, so the outcome is
// a Loss although side 1 is named the winner.
TEST_F(ChallengeEndTest, AnEndlessWinWithoutAMedalIsADefeat) {
    beginChallenge(2);
    match().matchTime = 9;
    EXPECT_EQ(match().endMatch(MatchResult::Side1Won), MatchOutcome::Loss);
    EXPECT_EQ(harness.profile.medal, -1);
    EXPECT_EQ(text("EndGameOrangeText"), "@TextEndgameOrangeDefeat@");
    EXPECT_EQ(towers[0]->take().back(), "defeat");
}

TEST_F(ChallengeEndTest, StrikeAchievementsForALoneHumansWin) {
    // Being a local, it detaches from the match context at the end of the test body, before
    // TearDown unloads the match.
    tq::test::MatchAchievements achievements(harness);
    const AchievementsControl& unlocked = achievements.rig.control;
    beginChallenge(1);
    match().allWeakStrikes = true;
    match().allGiantStrikes = false;
    match().endMatch(MatchResult::Side1Won);
    EXPECT_TRUE(unlocked.isUnlocked(15));
    EXPECT_FALSE(unlocked.isUnlocked(17));
    // A loss unlocks nothing.
    ASSERT_TRUE(match().beginMatch());
    // Set this time, so that the lost match alone is what keeps achievement 17 locked.
    match().allGiantStrikes = true;
    match().endMatch(MatchResult::Side2Won);
    EXPECT_FALSE(unlocked.isUnlocked(17));
}

TEST_F(ChallengeEndTest, TheEndGoesIntoThePlayersRecords) {
    tq::test::MatchAchievements achievements(harness);
    PlayerProfile& player = achievements.rig.profile();
    player.lastGEs = {4, 9, 0};
    const uint32_t saves = player.saveRequests();
    beginChallenge(3);
    // Read after the match has begun, since reading the match file fills the profile anew.
    const uint32_t id = harness.profile.matchId;
    match().score = {25, 2};
    match().matchTime = 80;
    EXPECT_EQ(match().endMatch(MatchResult::Side1Won), MatchOutcome::Win);
    ASSERT_EQ(player.matches.size(), 1u);
    const MatchRecord& record = player.matches.back();
    EXPECT_EQ(record.matchID, id);
    EXPECT_EQ(record.modeID, 3);
    // A challenge match records its medal, not the match's difficulty.
    EXPECT_EQ(record.difficulty, 1);
    EXPECT_EQ(record.matchResultCode, 1);
    EXPECT_EQ(record.blueScore, 25);
    EXPECT_EQ(record.redScore, 2);
    EXPECT_EQ(record.matchTime, 80);
    EXPECT_EQ(player.lastPlayedBrall, static_cast<int32_t>(id));
    EXPECT_TRUE(player.lastGEs.empty());
    EXPECT_GT(player.saveRequests(), saves);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "pve 1 best"), shown.end());
    // The same result again beats nothing stored; a better one does.
    const struct {
        int32_t score;
        bool best;
    } again[] = {{25, false}, {26, true}};
    // The earlier records remain, so each row is measured against them: 25 in the same time only
    // equals the stored result, while 26 beats it.
    for (const auto& c : again) {
        ASSERT_TRUE(match().beginMatch());
        match().score = {c.score, 2};
        match().matchTime = 80;
        shown.clear();
        match().endMatch(MatchResult::Side1Won);
        EXPECT_NE(std::find(shown.begin(), shown.end(), c.best ? "pve 1 best" : "pve 1"), shown.end()) << c.score;
    }
    // Without a medal: a loss, recorded as such, never best.
    ASSERT_TRUE(match().beginMatch());
    match().score = {3, 2};
    shown.clear();
    EXPECT_EQ(match().endMatch(MatchResult::Side1Won), MatchOutcome::Loss);
    EXPECT_EQ(player.matches.back().difficulty, -1);
    EXPECT_NE(std::find(shown.begin(), shown.end(), "pve 1"), shown.end());
}

// The match just won counts too: 14 earlier wins make 15 and unlock, while 15 make 16, past the
// count, and do not. Modes 1 and 4 need difficulty 2. Modes 3 and 2 need medal 2 instead, so a
// score of 30 counts and 20, worth medal 1, does not.
TEST_F(ChallengeEndTest, EliteWinsUnlockAtTheirExactCount) {
    const struct {
        const char* elite;
        int mode;
        int32_t difficulty;
        std::array<int32_t, 2> score;
        size_t earlierWins;
        uint32_t achievement;
        bool unlocked;
    } cases[] = {
        {"data/bralls/elite/combat.xml", 1, 2, {5, 0}, 14, 29, true},
        {"data/bralls/elite/combat.xml", 1, 2, {5, 0}, 15, 29, false},
        {"data/bralls/elite/combat.xml", 1, 1, {5, 0}, 14, 29, false},
        {"data/bralls/elite/king.xml", 4, 2, {5, 0}, 14, 31, true},
        {"data/bralls/elite/attack.xml", 3, 0, {30, 0}, 9, 32, true},
        {"data/bralls/elite/attack.xml", 3, 0, {20, 0}, 9, 32, false},
        {"data/bralls/elite/endless.xml", 2, 0, {0, 0}, 4, 33, true},
    };
    for (const auto& c : cases) {
        // A new one for every row, so that an unlock in one row cannot answer for the next.
        tq::test::MatchAchievements achievements(harness);
        PlayerProfile& player = achievements.rig.profile();
        beginChallenge(c.mode);
        // The elite matches are known by the hash of their file's path, so the test's own match
        // can pass for one. This must come before the records below, which copy the id.
        harness.profile.matchId = tq::hashTypeName(c.elite);
        harness.profile.difficulty = c.difficulty;
        // Hard wins of the match; another match's and a loss do not count.
        const MatchRecord win{.matchID = harness.profile.matchId, .modeID = c.mode, .difficulty = 2, .matchResultCode = 1};
        player.matches.assign(c.earlierWins, win);
        // Either of these two, if counted, would push a row with 14 earlier wins past 15 and keep
        // its achievement locked.
        player.matches.push_back({.matchID = 7, .modeID = c.mode, .difficulty = 2, .matchResultCode = 1});
        player.matches.push_back({.matchID = win.matchID, .modeID = c.mode, .difficulty = 2, .matchResultCode = 2});
        match().score = c.score;
        match().matchTime = c.mode == 2 ? 40 : 10;
        match().endMatch(MatchResult::Side1Won);
        EXPECT_EQ(achievements.rig.control.isUnlocked(c.achievement), c.unlocked) << c.elite << " " << c.earlierWins;
        // Unloads while this row's achievements are still attached and makes room for the next
        // row's match. Unloading is repeated here and once more by the test framework after the
        // last row, so it must bear being called with no match loaded.
        TearDown();
        harness.unload();
    }
}

// An unfinished online match costs one pvp point, but never takes the count below zero, where the
// unsigned number would wrap. A remembered 2 or no remembered match costs nothing. Online, the new
// match is then remembered and one save requested; offline, nothing changes.
TEST_F(MatchEndTest, BeginningAnOnlineMatchSettlesTheUnfinishedOne) {
    tq::test::MatchAchievements achievements(harness);
    PlayerProfile& player = achievements.rig.profile();
    const struct {
        bool online;
        int32_t unfinished;
        uint32_t pvp, pvpAfter;
        int32_t remembered;
    } cases[] = {
        {true, 4, 3, 2, 1},
        {true, 5, 0, 0, 1},
        {true, 2, 3, 3, 1},
        {true, PlayerProfile::kNoOnlineMatch, 3, 3, 1},
        {false, 4, 3, 3, 4},
    };
    for (const auto& c : cases) {
        harness.profile.online = c.online;
        player.lastPlayedOnlineBrall = c.unfinished;
        player.pvp = c.pvp;
        const uint32_t saves = player.saveRequests();
        ASSERT_TRUE(match().beginMatch());
        EXPECT_EQ(player.pvp, c.pvpAfter) << c.unfinished;
        EXPECT_EQ(player.lastPlayedOnlineBrall, c.remembered) << c.unfinished;
        EXPECT_EQ(player.saveRequests(), saves + (c.online ? 1u : 0u));
    }
    // The last match played becomes this one once there is one.
    player.lastPlayedBrall = 0;
    ASSERT_TRUE(match().beginMatch());
    EXPECT_EQ(player.lastPlayedBrall, 0);
    player.lastPlayedBrall = 12;
    ASSERT_TRUE(match().beginMatch());
    EXPECT_EQ(player.lastPlayedBrall, static_cast<int32_t>(harness.profile.matchId));
}

// The determinism bar: side 1 makes a fire unit every two seconds, side 2 two earth units; fire
// beats earth, every fire unit reaches side 2's tower, the fifth strike ends the match.
struct DuelRun {
    // Both members take part in the defaulted comparison, so runs are equal only if the whole
    // report and both towers' hit points agree.
    tq::test::HarnessReport report;
    std::array<int32_t, 2> towers{};
    bool operator==(const DuelRun&) const = default;
};

// Needs a harness with no match loaded, and loads with the same arguments every time, so that
// differing runs can only come from the simulation or from state left behind.
DuelRun playDuel(tq::test::MatchHarness& harness) {
    DuelRun run;
    EXPECT_TRUE(harness.load("data/bralls/test/duel.xml", 17));
    EXPECT_TRUE(harness.begin());
    std::vector<tq::test::ScriptedCast> script;
    // The last frame is included, which makes six units: 0, 120, 240, 360, 480 and 600. The script
    // ends up ordered by side and not by frame, as side 2's entries follow.
    for (int frame = 0; frame <= 600; frame += 120)
        script.push_back({.frame = frame, .side = 1, .key = 103});
    for (int frame : {60, 300})
        script.push_back({.frame = frame, .side = 2, .key = 104});
    // The 6000 frames are an upper bound; the duel is expected to end long before.
    run.report = harness.run(6000, script);
    for (int side = 1; side <= 2; ++side)
        run.towers[static_cast<size_t>(side - 1)] = harness.match().player(side)->tower->hitpoints;
    // Every 600th frame's figures, as the check compares them.
    std::vector<tq::test::FrameFigures> sampled;
    // Replaces the report's full list before anyone compares it; of a duel ending at frame 1577,
    // figures such as those of frames 600 and 1200 remain.
    for (const tq::test::FrameFigures& figures : run.report.frames)
        if (figures.frame % 600 == 0)
            sampled.push_back(figures);
    run.report.frames = sampled;
    return run;
}

TEST(MatchEndDeterminismTest, TheDuelEndsAtTheSameFrameEveryRun) {
    tq::test::WorkingDirectory cwd{tq::test::sourceDir()};
    DuelRun first;
    {
        tq::test::MatchHarness harness;
        first = playDuel(harness);
        ASSERT_TRUE(first.report.ended);
        EXPECT_EQ(first.report.result, MatchResult::Side1Won);
        EXPECT_EQ(first.towers[1], 0);
        EXPECT_EQ(first.towers[0], 5);
        // An exact figure: a change to unit speed, strike timing or the script moves it, even when
        // every run still agrees with the others.
        EXPECT_EQ(first.report.endFrame, 1577);
        // Unloaded and played again in the same harness.
        harness.unload();
        // The same harness again, to catch state that survives unload; the harness after this
        // block catches state kept outside the harness.
        EXPECT_EQ(playDuel(harness), first);
    }
    tq::test::MatchHarness again;
    EXPECT_EQ(playDuel(again), first);
}

} // namespace
