#include "game/ai/ai_brain.h"

#include "tests/game/match/harness_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Whole matches whose sides name brain files: the match makes a brain per side at the start,
// binds it at every begin, steps those of the computer's sides and drops them at the unload.
class AIBrainMatchTest : public tq::test::HarnessFixture {
protected:
    // A combat match on board b5 whose sides name these brain files ("" for none) and are the
    // computer's when flagged; the definition may be changed after the read.
    bool start(const std::string& brain1, bool ai1, const std::string& brain2, bool ai2,
               const std::function<void(GameProfile&)>& change = {}) {
        std::string players;
        for (const auto& [id, brain, ai] : {std::tuple{1, brain1, ai1}, std::tuple{2, brain2, ai2}}) {
            players += "<player id=\"" + std::to_string(id) + "\" towerhp=\"5\"" + (ai ? " ai=\"1\"" : "") +
                       "><resources air=\"10\" water=\"10\" fire=\"10\" earth=\"10\"/>"
                       "<skill tier=\"1\" number=\"1\"/><skill tier=\"1\" number=\"3\"/>" +
                       (brain.empty() ? "" : "<aibrain>" + brain + "</aibrain>") + "</player>";
        }
        const std::string body = matchBody("data/gamemodes/combat.xml", "<board>data/boards/b5.xml</board>",
                                           "<map>data/maps/combat.xml</map>", players);
        if (!harness.readProfile(profileFile(body)))
            return false;
        if (change)
            change(harness.profile);
        return harness.startMatch(5) && harness.begin();
    }

    AIBrain* brainOf(int side) { return dynamic_cast<AIBrain*>(harness.match().brains[static_cast<size_t>(side - 1)].get()); }
    bool stepped(int side) { return harness.match().brainStepped[static_cast<size_t>(side - 1)]; }
};

TEST_F(AIBrainMatchTest, AComputerSideIsPlayedByItsBoundBrain) {
    ASSERT_TRUE(start("", false, "data/ai/brains/balanced.xml", true));
    EXPECT_EQ(brainOf(1), nullptr);
    EXPECT_FALSE(stepped(1));
    AIBrain* brain = brainOf(2);
    ASSERT_NE(brain, nullptr);
    EXPECT_TRUE(stepped(2));
    EXPECT_EQ(brain->owner, harness.match().player(2));
    ASSERT_EQ(brain->skills.records.size(), 2u);
    EXPECT_EQ(brain->skills.records[0].key, 101);
    EXPECT_EQ(brain->skills.records[1].key, 103);
    EXPECT_EQ(brain->skills.records[1].slot, 1);
    EXPECT_EQ(brain->readySlot, -1);
    harness.run(30);
    // A restart binds the same brain again.
    ASSERT_TRUE(harness.begin());
    EXPECT_EQ(brainOf(2), brain);
    EXPECT_EQ(brain->skills.records.size(), 2u);
    harness.unload();
    EXPECT_EQ(brainOf(2), nullptr);
    EXPECT_FALSE(stepped(2));
}

TEST_F(AIBrainMatchTest, ABrainOfASideThePlayerPlaysIsMadeButNotStepped) {
    ASSERT_TRUE(start("data/ai/brains/rusher.xml", false, "data/ai/brains/balanced.xml", true));
    ASSERT_NE(brainOf(1), nullptr);
    EXPECT_FALSE(stepped(1));
    EXPECT_FLOAT_EQ(brainOf(1)->decisiontime, 1.5f);
    EXPECT_TRUE(stepped(2));
}

// The sanitizer's leak check at exit shows that what a file gave instead of a brain is freed.
TEST_F(AIBrainMatchTest, AComputerSideWithoutABrainIsNotStepped) {
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"missing file", "data/ai/brains/missing.xml"},
        {"no brain: a game mode", "data/gamemodes/combat.xml"},
        {"no brain: plain XML", "data/boards/b5.xml"},
        {"unreadable brain", files.write("broken.xml", "<brain rid=\"AIBrain\"><personality")},
        {"no file named", ""},
    };
    for (const auto& c : cases) {
        tq::test::LogCapture log;
        // The match reader flags a side the computer's only with a file: the set-up is changed.
        ASSERT_TRUE(start("", false, c.file, true, [](GameProfile& profile) { profile.players[1].ai = true; }))
            << c.name;
        EXPECT_EQ(brainOf(2), nullptr) << c.name;
        EXPECT_FALSE(stepped(2)) << c.name;
        const std::string text = log.text();
        EXPECT_NE(text.find("Side 2"), std::string::npos) << c.name << ": " << text;
        harness.run(10);
        harness.unload();
    }
}

TEST_F(AIBrainMatchTest, AComputerSideWithoutSkillsPlaysASpellBuild) {
    ASSERT_TRUE(start("", false, "data/ai/brains/balanced.xml", true,
                      [](GameProfile& profile) { profile.players[1].skills.clear(); }));
    ASSERT_TRUE(stepped(2));
    std::vector<SkillKey> keys;
    for (const std::unique_ptr<Skill>& skill : harness.match().player(2)->skills)
        keys.push_back(skill->key());
    // Every build starts with the four tier-1 units, and the brain describes each skill it holds.
    ASSERT_GT(keys.size(), 4u);
    EXPECT_EQ(std::vector<SkillKey>(keys.begin(), keys.begin() + 4), (std::vector<SkillKey>{101, 102, 103, 104}));
    EXPECT_EQ(brainOf(2)->skills.records.size(), keys.size());
}

// What a run of the computer did: at every frame that made a decision, the frame, the sorted
// scores, both tallies and the element edges; and each cast it asked for.
std::string playScripted(tq::test::MatchHarness& harness, AIBrain& brain, const std::vector<tq::test::ScriptedCast>& script) {
    std::ostringstream record;
    brain.castSkill = [&record, &harness](GamePlayer& side, const AISkillCast& cast) {
        record << "cast " << harness.frameNumber() << " " << side.side << " " << cast.slot << "\n";
    };
    const auto tally = [&record](const AITally& t) { record << t.air << "," << t.water << "," << t.fire << "," << t.earth << "," << t.special << " "; };
    for (int frame = 0; frame < 1800 && harness.match().inProgress; ++frame) {
        const float before = brain.accumulator;
        harness.cast(script);
        harness.frame();
        if (brain.accumulator >= before)
            continue;
        record << harness.frameNumber() << ":";
        for (const AICategoryScore& score : brain.lastScores)
            record << " " << static_cast<int>(score.category) << "=" << score.score;
        record << " | ";
        tally(brain.ownTally);
        tally(brain.enemyTally);
        for (const AIElementEdge& edge : brain.elementEdge)
            record << edge.element << "=" << edge.value << " ";
        record << "\n";
    }
    return record.str();
}

TEST_F(AIBrainMatchTest, OneSeedRepeatsEveryDecision) {
    std::vector<tq::test::ScriptedCast> script;
    const SkillKey keys[] = {102, 103, 104, 101};
    for (int i = 0; i < 20; ++i)
        script.push_back({.frame = 30 + 85 * i, .side = 1 + i % 2, .key = keys[i % 4]});
    const auto play = [&script](tq::test::MatchHarness& h) {
        return playScripted(h, *dynamic_cast<AIBrain*>(h.match().brains[1].get()), script);
    };
    ASSERT_TRUE(start("", false, "data/ai/brains/balanced.xml", true));
    const GameProfile definition = harness.profile;
    const std::string first = play(harness);
    EXPECT_GT(std::count(first.begin(), first.end(), '\n'), 20);
    // The same match again, then beside it in a second harness of the same process.
    harness.unload();
    ASSERT_TRUE(start("", false, "data/ai/brains/balanced.xml", true));
    EXPECT_EQ(play(harness), first);
    tq::test::MatchHarness other;
    other.profile = definition;
    ASSERT_TRUE(other.startMatch(5) && other.begin());
    EXPECT_EQ(play(other), first);
}

} // namespace
