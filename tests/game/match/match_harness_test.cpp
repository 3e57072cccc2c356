#include "tests/support/match_harness.h"

#include "engine/animation/tween_task.h"
#include "engine/simulation/collision_detector.h"
#include "game/rules/elemental.h"
#include "tests/game/match/harness_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using tq::test::HarnessFixture;
using tq::test::MatchHarness;
using tq::test::ScriptedCast;

class MatchHarnessTest : public HarnessFixture {};

// A collision rule that only writes down that detection ran.
struct NotingRule : tq::CustomCollisionRule {
    explicit NotingRule(std::vector<std::string>& log) : log(log) {}
    void collide(tq::ContactList&, float) override { log.push_back("rule"); }
    std::vector<std::string>& log;
};

TEST_F(MatchHarnessTest, AFrameRunsItsStepsInTheApplicationsOrder) {
    ASSERT_TRUE(harness.load(profileFile(matchBody()), 1));
    ASSERT_TRUE(harness.begin());
    std::vector<std::string> log;
    harness.onStep = [&](const char* step) { log.push_back(step); };
    // What the steps run shows in between: a tween, a posted message, a collision rule.
    tq::TweenTask<float> tween;
    tween.setManager(&harness.tweens);
    tween.startWithoutFinish([&](const float&, float) { log.push_back("tween"); }, 0.0f, 1.0f, 10, 1,
                             tq::LoopMode::None, {}, 0, 1);
    tq::Subscription heard = harness.bus.subscribe("Harness_Note", [&](const tq::Message&) {
        log.push_back("message");
        return true;
    });
    harness.bus.enqueue(tq::Message("Harness_Note"));
    NotingRule rule(log);
    tq::CollisionResult result;
    harness.detector.addCustomRule(&rule, &result, 99, nullptr, tq::RuleLifetime::kTransient);
    harness.frame();
    EXPECT_EQ(log, (std::vector<std::string>{"tick", "actions", "tween", "tweens", "message", "pump", "integrate",
                                             "rule", "detect", "integrate again", "update", "world"}));
    EXPECT_EQ(harness.frameNumber(), 1);
}

// Each side makes one unit of each tier-1 kind every 150 frames.
std::vector<ScriptedCast> keyedScript() {
    std::vector<ScriptedCast> script;
    for (int frame = 0; frame < 600; frame += 150)
        for (int key = 101; key <= 104; ++key)
            for (int side = 1; side <= 2; ++side)
                script.push_back({.frame = frame + key % 100, .side = side, .key = key});
    return script;
}

struct KeyedRun {
    tq::test::HarnessReport report;
    std::vector<uint64_t> ids;
    std::vector<float> depths;
    bool operator==(const KeyedRun&) const = default;
};

KeyedRun playKeyed(MatchHarness& harness, const std::string& profile) {
    KeyedRun run;
    EXPECT_TRUE(harness.load(profile, 42));
    EXPECT_TRUE(harness.begin());
    run.report = harness.run(600, keyedScript());
    for (int side = 1; side <= 2; ++side)
        for (const auto& unit : harness.match().player(side)->units()) {
            run.ids.push_back(unit->runningId);
            run.depths.push_back(unit->transform.position.z);
        }
    return run;
}

TEST_F(MatchHarnessTest, AKeyedRunRepeatsInOneProcess) {
    const std::string profile = profileFile(matchBody());
    const KeyedRun first = playKeyed(harness, profile);
    ASSERT_EQ(first.report.frames.size(), 600u);
    // Units were made on both sides and some of them met.
    EXPECT_GE(first.report.frames.back().units[0], 1u);
    EXPECT_GE(first.report.frames.back().units[1], 1u);
    EXPECT_LT(first.ids.size(), 32u);
    MatchHarness again;
    EXPECT_EQ(playKeyed(again, profile), first);
}

// Two computers on a match file naming two boards: where a match ends and the lanes of its board.
struct BoardAndEnd {
    size_t lanes = 0;
    int endFrame = -1;
    bool operator==(const BoardAndEnd&) const = default;
};

BoardAndEnd playTwoBoards(const std::string& profile, uint32_t seed) {
    MatchHarness harness;
    EXPECT_TRUE(harness.load(profile, seed) && harness.begin());
    BoardAndEnd seen{.lanes = harness.match().board.lanes.size()};
    for (int f = 0; f < 9000 && harness.match().inProgress; ++f) {
        harness.frame();
        seen.endFrame = f;
    }
    EXPECT_FALSE(harness.match().inProgress);
    harness.unload();
    return seen;
}

// The board is drawn from the match's seed, not when the file is read: one seed gives one board
// and one match wherever it is played; over seeds every board comes.
TEST_F(MatchHarnessTest, ASeedChoosesTheBoardOfAMatchFileNamingTwo) {
    // The balanced brain against the rusher, a pair that ends its match on either board (two
    // balanced brains answer each other's every unit and may not end one).
    const auto computer = [](int id, const char* brain) {
        return "<player id=\"" + std::to_string(id) + R"(" towerhp="1" ai="1">
            <resources air="12" water="12" fire="12" earth="12"/>
            <skill tier="1" number="1"/><skill tier="1" number="2"/><skill tier="1" number="3"/>
            <skill tier="1" number="4"/><skill tier="2" number="1"/><aibrain>data/ai/brains/)" +
               brain + ".xml</aibrain></player>";
    };
    const std::string players = computer(1, "balanced") + computer(2, "rusher");
    const std::string profile = profileFile(matchBody(
        "data/gamemodes/combat.xml", "<board>data/boards/b3.xml</board><board>data/boards/b5.xml</board>",
        "<map>data/maps/combat.xml</map>", players));
    const BoardAndEnd first = playTwoBoards(profile, 5);
    EXPECT_EQ(playTwoBoards(profile, 5), first);
    std::set<size_t> boards;
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        MatchHarness started;
        ASSERT_TRUE(started.load(profile, seed));
        boards.insert(started.match().board.lanes.size());
        started.unload();
    }
    EXPECT_EQ(boards, (std::set<size_t>{3, 5}));
}

} // namespace
