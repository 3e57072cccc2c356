#include "game/ai/ai_brain.h"

#include "game/rules/match_result.h"
#include "tests/game/match/harness_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kProfile = "data/bralls/test/ai_vs_ai.xml";
// Every match must end before this frame (ten minutes of play).
constexpr int kFrameLimit = 36'000;
constexpr int kFigureEvery = 600;

// How one match of computers went: its end (-1 while none), its result (none while none), the
// counts at every 600th frame, and the casts the sides refused the brains.
struct VersusRun {
    int endFrame = -1;
    std::optional<MatchResult> result;
    std::vector<tq::test::FrameFigures> figures;
    int64_t refused = 0;

    bool sameGame(const VersusRun& other) const {
        return endFrame == other.endFrame && result == other.result && figures == other.figures;
    }
};

AIBrain* brainOf(tq::test::MatchHarness& harness, int side) {
    return dynamic_cast<AIBrain*>(harness.match().brains[static_cast<size_t>(side - 1)].get());
}

// Plays the read definition with the seed until the match ends or the frame limit.
VersusRun play(tq::test::MatchHarness& harness, uint32_t seed, const std::vector<tq::test::ScriptedCast>& script = {}) {
    VersusRun run;
    if (!harness.startMatch(seed) || !harness.begin())
        return run;
    for (int frame = 1; frame < kFrameLimit && harness.match().inProgress; ++frame) {
        harness.cast(script);
        harness.frame();
        if (frame % kFigureEvery == 0)
            run.figures.push_back(harness.figures());
    }
    if (!harness.match().inProgress) {
        run.endFrame = harness.frameNumber();
        run.result = harness.match().lastResult;
    }
    for (int side = 1; side <= 2; ++side) {
        if (const AIBrain* brain = brainOf(harness, side))
            run.refused += brain->refusedCasts;
    }
    harness.unload();
    return run;
}

// Both sides the computer's, with the two shipped brains, and short matches: 3 tower hit points
// (points in the capture mode).
void bothComputers(GameProfile& profile) {
    const char* brains[] = {"data/ai/brains/balanced.xml", "data/ai/brains/rusher.xml"};
    for (size_t i = 0; i < 2; ++i) {
        profile.players[i].ai = true;
        profile.players[i].aiBrainFile = brains[i];
        profile.players[i].towerHp = 3;
    }
}

// The test match with its two brains on the other sides.
void swapBrains(GameProfile& profile) { std::swap(profile.players[0].aiBrainFile, profile.players[1].aiBrainFile); }

// The survival mode ends only when side 1's tower falls: a side that holds out may outlast the limit.
enum class MustEnd : bool { No, Yes };
// Whether each seed is played a second time, in a second harness, and compared.
enum class Repeat : bool { Once, Twice };

// A mode's test match, whether it must end, and whether its seeds are repeated.
struct ModeRun {
    const char* name;
    const char* profile;
    MustEnd mustEnd;
    Repeat repeat;
};

void PrintTo(const ModeRun& mode, std::ostream* out) { *out << mode.profile; }

class AIVersus : public tq::test::HarnessFixture {
protected:
    // Each seed twice, in this harness and in a second one of the same process: both end before
    // the limit with a result and play the same game. Prints the spread of end frames and the
    // refused casts; keeps the end frames, a seed's in its place, in `endFrames`.
    void playSeeds(const std::string& profile, uint32_t first, uint32_t count, void (*change)(GameProfile&) = nullptr,
                   MustEnd mustEnd = MustEnd::Yes, Repeat repeat = Repeat::Twice) {
        endFrames.clear();
        std::array<int, 3> results{};
        int64_t refused = 0;
        for (uint32_t seed = first; seed < first + count; ++seed) {
            ASSERT_TRUE(harness.readProfile(profile));
            if (change)
                change(harness.profile);
            const GameProfile definition = harness.profile;
            const VersusRun once = play(harness, seed);
            if (repeat == Repeat::Twice) {
                tq::test::MatchHarness other;
                other.profile = definition;
                const VersusRun again = play(other, seed);
                EXPECT_TRUE(once.sameGame(again)) << profile << " seed " << seed << ": " << once.endFrame << " then "
                                                  << again.endFrame;
            }
            if (mustEnd == MustEnd::Yes) {
                ASSERT_GE(once.endFrame, 0) << profile << " seed " << seed << " did not end";
                EXPECT_TRUE(once.result) << profile << " seed " << seed;
            }
            endFrames.push_back(once.endFrame);
            if (once.result)
                ++results[static_cast<size_t>(winnerOf(*once.result))];
            refused += once.refused;
        }
        std::vector<int> ends;
        std::copy_if(endFrames.begin(), endFrames.end(), std::back_inserter(ends), [](int end) { return end >= 0; });
        std::sort(ends.begin(), ends.end());
        const auto at = [&ends](size_t i) { return ends.empty() ? -1 : ends[i]; };
        const auto distinct = static_cast<size_t>(std::unique(ends.begin(), ends.end()) - ends.begin());
        std::printf("%s, seeds %u to %u: %zu ended, end frames %d (min) %d (median) %d (max), %zu distinct; side 1 won "
                    "%d, side 2 won %d, ties %d; refused casts %lld\n",
                    profile.c_str(), first, first + count - 1, ends.size(), at(0), at(ends.size() / 2),
                    at(ends.empty() ? 0 : ends.size() - 1), distinct, results[1], results[2], results[0],
                    static_cast<long long>(refused));
    }

    // The end frame of each seed of the last `playSeeds`, in seed order; -1 for one that did not end.
    std::vector<int> endFrames;
};

class AIVersusLongTest : public AIVersus {};

// A seed and the frame its match ends at.
struct SeedEnd {
    uint32_t seed;
    int endFrame;
};

void PrintTo(const SeedEnd& run, std::ostream* out) { *out << "seed " << run.seed; }

// One seed a test, so that one seed runs on its own (--gtest_filter='Seeds/AIVersusSeed.Play/5').
class AIVersusSeed : public AIVersus, public ::testing::WithParamInterface<SeedEnd> {};

// Besides playing the same game twice, each seed ends at the frame it has ended at since the last
// change of the game's rules or data: a change made only for speed must play the same matches.
// A change of the rules or data moves these frames; they are then read again from this test's
// output.
TEST_P(AIVersusSeed, Play) {
    const SeedEnd expected = GetParam();
    playSeeds(kProfile, expected.seed, 1);
    EXPECT_EQ(endFrames, std::vector<int>{expected.endFrame}) << "seed " << expected.seed;
}

INSTANTIATE_TEST_SUITE_P(Seeds, AIVersusSeed,
                         ::testing::Values(SeedEnd{0, 5235}, SeedEnd{1, 5314}, SeedEnd{2, 8658}, SeedEnd{3, 6675},
                                           SeedEnd{4, 5954}, SeedEnd{5, 7251}, SeedEnd{6, 2198}, SeedEnd{7, 6658},
                                           SeedEnd{8, 5998}, SeedEnd{9, 3872}));

TEST_F(AIVersusLongTest, TwoComputersPlayAHundredSeedsToTheirEnd) { playSeeds(kProfile, 0, 100); }

// The same hundred seeds with the brains' sides swapped: how far the seed reaches the play shows in
// the spread of end frames and winners of both orders.
TEST_F(AIVersusLongTest, TheSwappedBrainsPlayAHundredSeedsToTheirEnd) {
    playSeeds(kProfile, 0, 100, swapBrains, MustEnd::Yes, Repeat::Once);
}

class AIVersusModes : public AIVersus, public ::testing::WithParamInterface<ModeRun> {};

// Ten seeds of each other mode with two computers. The survival mode's seeds may outlast the
// limit; being the longest, they are played once to keep the suite's time.
TEST_P(AIVersusModes, TenSeeds) {
    const ModeRun& mode = GetParam();
    playSeeds(mode.profile, 0, 10, bothComputers, mode.mustEnd, mode.repeat);
}

INSTANTIATE_TEST_SUITE_P(Modes, AIVersusModes,
                         ::testing::Values(ModeRun{"Attack", "data/bralls/test/attack.xml", MustEnd::Yes, Repeat::Twice},
                                           ModeRun{"King", "data/bralls/test/king.xml", MustEnd::Yes, Repeat::Twice},
                                           ModeRun{"Capture", "data/bralls/test/capture.xml", MustEnd::Yes, Repeat::Twice},
                                           ModeRun{"Endless", "data/bralls/test/endless.xml", MustEnd::No, Repeat::Once}),
                         [](const ::testing::TestParamInfo<ModeRun>& info) { return std::string(info.param.name); });

// A shipped brain and a test match of the mode it is shipped for.
struct ShippedBrain {
    const char* brain;
    const char* profile;
};

// Against a side that never casts there is nothing to answer: every shipped brain must start
// sending units of its own, or two of it would wait for each other for ever (the rusher once was
// of the personality that keeps no attack list and never pushes).
TEST_F(AIVersus, EveryShippedBrainSendsUnitsAgainstASideThatWaits) {
    const ShippedBrain shipped[] = {{"balanced", kProfile},
                                    {"defender", "data/bralls/test/attack.xml"},
                                    {"gentle", kProfile},
                                    {"runner", "data/bralls/test/capture.xml"},
                                    {"rusher", kProfile},
                                    {"warden", "data/bralls/test/king.xml"}};
    constexpr int kFrames = 1'800;
    for (const ShippedBrain& entry : shipped) {
        ASSERT_TRUE(harness.readProfile(entry.profile));
        GameProfile& profile = harness.profile;
        profile.players[0].ai = false;
        profile.players[0].aiBrainFile.clear();
        profile.players[1].ai = true;
        profile.players[1].aiBrainFile = std::string("data/ai/brains/") + entry.brain + ".xml";
        ASSERT_TRUE(harness.startMatch(1) && harness.begin()) << entry.brain;
        size_t sent = 0;
        for (int frame = 0; frame < kFrames && harness.match().inProgress && sent == 0; ++frame) {
            harness.frame();
            sent = harness.figures().units[1];
        }
        EXPECT_GT(sent, 0u) << entry.brain << " sent nothing in " << kFrames << " frames";
        harness.unload();
    }
}

// Side 1 follows a script of units; side 2 is the computer's, its build drawn at the start.
TEST_F(AIVersus, AScriptedSideAgainstAComputerWithADrawnBuild) {
    ASSERT_TRUE(harness.readProfile(kProfile));
    harness.profile.players[0].ai = false;
    harness.profile.players[0].aiBrainFile.clear();
    harness.profile.players[1].skills.clear();
    std::vector<tq::test::ScriptedCast> script;
    const int keys[] = {101, 102, 103, 104};
    for (int i = 0; i < 200; ++i)
        script.push_back({.frame = 60 + 150 * i, .side = 1, .key = keys[i % 4]});
    const VersusRun run = play(harness, 3, script);
    EXPECT_GE(run.endFrame, 0);
    EXPECT_TRUE(run.result);
}

} // namespace
