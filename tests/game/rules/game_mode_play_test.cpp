// Whole matches of the attack, endless and king modes through the harness, each played twice in
// one process; and the match's time and red boards, which these modes show and hide.
#include "engine/scene/entity_interface.h"
#include "engine/scene/world_manager.h"
#include "game/match/game_module.h"
#include "game/rules/game_king.h"
#include "game/rules/tower.h"
#include "tests/game/match/harness_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using tq::test::MatchHarness;
using tq::test::ScriptedCast;

constexpr int kMostFrames = 20000;

// Every 600th frame's count of units and effects.
struct Sample {
    int frame = 0;
    std::array<size_t, 2> units{};
    size_t effects = 0;
    bool operator==(const Sample&) const = default;
};

// How a match went: where and how it ended, its samples, its scores and towers at the end.
struct ModeRun {
    int endFrame = 0;
    std::optional<MatchResult> result;
    bool ended = false;
    std::vector<Sample> samples;
    std::array<int32_t, 2> score{};
    std::array<int32_t, 2> towers{};
    bool operator==(const ModeRun&) const = default;
};

// Side `fire` makes a fire unit every two seconds for the first `seconds`; the other side two
// earth units, which the fire beats: the fire units walk on to the other side's tower.
std::vector<ScriptedCast> fireAgainstEarth(int fire, int seconds) {
    std::vector<ScriptedCast> script;
    for (int frame = 0; frame <= seconds * 60; frame += 120)
        script.push_back({.frame = frame, .side = fire, .key = 103});
    for (int frame : {60, 300})
        script.push_back({.frame = frame, .side = 3 - fire, .key = 104});
    return script;
}

// Plays the match (its profile as read once: the read draws the board) with seed 17 until it
// ends; `eachFrame` looks at the match after every frame.
ModeRun play(MatchHarness& harness, const GameProfile& profile, const std::vector<ScriptedCast>& script,
             const std::function<void(GameModule&)>& eachFrame = {}) {
    ModeRun run;
    harness.profile = profile;
    EXPECT_TRUE(harness.startMatch(17));
    EXPECT_TRUE(harness.begin());
    GameModule& match = harness.match();
    while (match.inProgress && harness.frameNumber() < kMostFrames) {
        harness.cast(script);
        harness.frame();
        if (harness.frameNumber() % 600 == 0)
            run.samples.push_back({harness.frameNumber(), {match.player(1)->units().size(), match.player(2)->units().size()},
                                   match.world().effects().size()});
        if (eachFrame)
            eachFrame(match);
    }
    run.ended = !match.inProgress;
    run.endFrame = harness.frameNumber();
    run.result = match.lastResult;
    run.score = match.score;
    for (int side = 1; side <= 2; ++side)
        run.towers[static_cast<size_t>(side - 1)] = match.player(side)->tower->hitpoints;
    return run;
}

class GameModePlayTest : public ::testing::Test {
protected:
    // The match definition as the front end hands it over.
    GameProfile read(const std::string& file) {
        EXPECT_TRUE(harness.readProfile(file)) << file;
        return harness.profile;
    }
    // The same match in a second harness of the same process.
    void expectRepeats(const ModeRun& first, const GameProfile& profile, const std::vector<ScriptedCast>& script) {
        MatchHarness again;
        EXPECT_EQ(play(again, profile, script), first) << profile.gameModeFile;
    }

    tq::test::WorkingDirectory cwd{tq::test::sourceDir()};
    MatchHarness harness;
};

TEST_F(GameModePlayTest, AttackEndsAtTwoMinutesScoringTheStrengthsThatStruck) {
    const std::vector<ScriptedCast> script = fireAgainstEarth(1, 10);
    const GameProfile profile = read("data/bralls/test/attack.xml");
    const ModeRun first = play(harness, profile, script);
    ASSERT_TRUE(first.ended);
    EXPECT_EQ(first.result, MatchResult::Side1Won);
    EXPECT_NEAR(first.endFrame, 7200, 1);
    // Side 2's tower started at 5 and lost what struck it.
    EXPECT_GT(first.score[0], 0);
    EXPECT_EQ(first.score[0], 5 - first.towers[1]);
    EXPECT_EQ(first.towers[0], 5);
    expectRepeats(first, profile, script);
}

TEST_F(GameModePlayTest, EndlessEndsWhenSideOnesTowerFalls) {
    const std::vector<ScriptedCast> script = fireAgainstEarth(2, 10);
    const GameProfile profile = read("data/bralls/test/endless.xml");
    const ModeRun first = play(harness, profile, script);
    ASSERT_TRUE(first.ended);
    EXPECT_EQ(first.result, MatchResult::Side1Won);
    EXPECT_EQ(first.towers[0], 0);
    EXPECT_EQ(first.towers[1], 5);
    EXPECT_GT(harness.match().matchTime, 0.0);
    expectRepeats(first, profile, script);
}

TEST_F(GameModePlayTest, KingEndsWhenAScoreReachesZeroItsTowerShowingItThroughout) {
    const std::vector<ScriptedCast> script = fireAgainstEarth(1, 30);
    const GameProfile profile = read("data/bralls/test/king.xml");
    int checked = 0;
    const ModeRun first = play(harness, profile, script, [&](GameModule& match) {
        // From the first scoring step on, each tower shows its side's score (never below 0).
        if (match.matchTime < 1.0)
            return;
        for (int side = 1; side <= 2; ++side)
            EXPECT_EQ(match.player(side)->tower->hitpoints, std::max(match.score[static_cast<size_t>(side - 1)], 0))
                << "side " << side << " at " << match.matchTime;
        ++checked;
    });
    ASSERT_TRUE(first.ended);
    EXPECT_GT(checked, 0);
    EXPECT_EQ(first.result, MatchResult::Side1Won);
    EXPECT_LE(first.score[1], 0);
    EXPECT_EQ(first.towers[1], 0);
    EXPECT_GT(first.score[0], 0);
    expectRepeats(first, profile, script);
}

// A world area of the test's own holds both boards; each mode leaves them shown or hidden.
TEST_F(GameModePlayTest, TheModesShowAndHideTheTimeAndRedBoards) {
    tq::test::TempDir files;
    const std::string area = files.write("boards.area", R"(<area rid="AREA">
        <visibility><group type="linear" name="boards"/></visibility>
        <static>
            <entity name="TimeBoard" visibility="boards"><prototype rid="Entity"/></entity>
            <entity name="RedBoard" visibility="boards"><prototype rid="Entity"/></entity>
        </static></area>)");
    const std::string map = files.write("boards.xml", R"(<worldmap rid="WMAP"><zone name="Boards"><content rid="file://)" +
                                                          area + R"("/><area><p x="-100" y="-100"/><p x="100" y="-100"/>
        <p x="100" y="100"/><p x="-100" y="100"/></area></zone></worldmap>)");
    const struct {
        const char* mode;
        bool time, red;
    } cases[] = {{"combat", false, true}, {"attack", true, false}, {"endless", true, false}, {"king", false, true}};
    for (const auto& c : cases) {
        MatchHarness played;
        ASSERT_TRUE(played.readProfile("data/bralls/test/" + std::string(c.mode) + ".xml"));
        played.profile.maps = {map};
        ASSERT_TRUE(played.startMatch(5)) << c.mode;
        ASSERT_TRUE(played.begin()) << c.mode;
        const auto shown = [&](const char* name) {
            std::vector<tq::BaseInterface*> found;
            played.world.findItems(tq::hashString(name), found);
            auto* board = found.empty() ? nullptr : dynamic_cast<tq::EntityInterface*>(found.front());
            EXPECT_NE(board, nullptr) << name;
            return board && (board->renderFlags & tq::RenderFlag::kVisible) != 0;
        };
        EXPECT_EQ(shown("TimeBoard"), c.time) << c.mode;
        EXPECT_EQ(shown("RedBoard"), c.red) << c.mode;
    }
}

} // namespace
