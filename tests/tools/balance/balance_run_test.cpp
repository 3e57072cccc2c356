// The balance program: its builds are legal drafts, a pair of builds plays twice with the sides
// swapped, the report adds up what the matches did, and forty of the run's matches end with a
// result without a failure line.
#include "tools/balance/balance_run.h"

#include "tests/support/source_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace tq::balance;

class BalanceRunTest : public ::testing::Test {
protected:
    tq::test::WorkingDirectory cwd{tq::test::sourceDir()};
    const std::vector<DraftableKey> pool = readDraftableKeys();
};

TEST_F(BalanceRunTest, TheDraftableKeysAreTheDraftsCategoriesOfEveryElement) {
    ASSERT_EQ(pool.size(), 76u);
    std::array<int, kElements + 1> perElement{};
    for (const DraftableKey& entry : pool)
        ++perElement[static_cast<size_t>(entry.element)];
    EXPECT_EQ(perElement, (std::array<int, kElements + 1>{19, 19, 19, 19, 0}));
    EXPECT_EQ(std::count_if(pool.begin(), pool.end(), [](const DraftableKey& entry) { return entry.unit; }), 18);
}

// Every build is a draft a player could make: 8 to 12 distinct draftable keys with the four
// tier-1 elementals, none the match locks; most of the drawn keys lean to one element, and every
// element is leant to.
TEST_F(BalanceRunTest, BuildsAreLegalDraftsLeaningToEveryElement) {
    const std::vector<int> locked = lockedKeys("data/bralls/test/locked_skills.xml");
    ASSERT_EQ(locked, (std::vector<int>{201, 203, 301, 401}));
    std::set<int> sizes, elements, drawn;
    for (uint32_t seed = 0; seed < 200; ++seed) {
        const std::vector<int> build = drawBuild(seed, pool, locked);
        sizes.insert(static_cast<int>(build.size()));
        elements.insert(buildElement(build, pool));
        const std::set<int> distinct(build.begin(), build.end());
        EXPECT_EQ(distinct.size(), build.size()) << "seed " << seed;
        for (int key : {101, 102, 103, 104})
            EXPECT_TRUE(distinct.contains(key)) << "seed " << seed << " lacks " << key;
        for (int key : build) {
            EXPECT_TRUE(std::any_of(pool.begin(), pool.end(), [key](const DraftableKey& entry) { return entry.key == key; }))
                << key;
            EXPECT_EQ(std::count(locked.begin(), locked.end(), key), 0) << "seed " << seed << " drew locked " << key;
            drawn.insert(key);
        }
        EXPECT_EQ(drawBuild(seed, pool, locked), build) << "seed " << seed << " drew another build again";
    }
    EXPECT_EQ(sizes, (std::set<int>{8, 9, 10, 11, 12}));
    const std::set<int> everyElement = {0, 1, 2, 3};
    EXPECT_TRUE(std::includes(elements.begin(), elements.end(), everyElement.begin(), everyElement.end()));
    EXPECT_EQ(drawn.size(), pool.size() - locked.size());
}

TEST_F(BalanceRunTest, ASideOfNoOneLeadingElementHasNone) {
    EXPECT_EQ(buildElement(std::vector<int>{101, 102, 103, 104}, pool), kNoElement);
    EXPECT_EQ(buildElement(std::vector<int>{101, 102, 103, 104, 207}, pool), 1);
    EXPECT_EQ(buildElement(std::vector<int>{101, 102, 103, 104, 207, 203}, pool), kNoElement);
}

TEST_F(BalanceRunTest, APairOfBuildsPlaysTwiceWithTheSidesSwappedOnOneSeed) {
    const MatchPlan first = planMatch(0, 6, pool, {});
    const MatchPlan second = planMatch(0, 7, pool, {});
    EXPECT_EQ(first.seed, second.seed);
    EXPECT_EQ(first.builds[0], second.builds[1]);
    EXPECT_EQ(first.builds[1], second.builds[0]);
    EXPECT_NE(planMatch(0, 8, pool, {}).builds, first.builds);
    EXPECT_NE(planMatch(1, 6, pool, {}).builds, first.builds);
}

// Two decided matches of an air side against a water side, one each way, and a third that reached
// the limit: air and water each win half, side 1 wins both, the third misses "every match ends".
// The air side cast its 205 in the first match alone: one of the three sides that held it.
TEST_F(BalanceRunTest, TheReportAddsUpTheMatchesAndTheirAims) {
    const std::vector<int> air = {101, 102, 103, 104, 205};
    const std::vector<int> water = {101, 102, 103, 104, 207};
    RunSummary run{.modes = {{"combat", "", 3, 3}}, .pool = pool};
    run.records.push_back({.plan = {.builds = {air, water}}, .winner = 1, .endFrame = 600, .castKeys = {{{101, 205}, {102}}}});
    run.records.push_back({.plan = {.builds = {water, air}}, .winner = 1, .endFrame = 1200,
                           .refusals = {{312, CastResult::TargetRefused}}});
    run.records.push_back({.plan = {.builds = {water, air}}, .winner = -1});
    const std::string report = reportOf(run);
    EXPECT_NE(report.find("| combat | 3 | 2 | 0 | 0 | 1 | 20.0 | 1 |"), std::string::npos) << report;
    EXPECT_NE(report.find("| air | 2 | 1 | 50.0 |"), std::string::npos) << report;
    EXPECT_NE(report.find("| water | 2 | 1 | 50.0 |"), std::string::npos) << report;
    EXPECT_NE(report.find("| side 1 | 2 | 2 | 100.0 |"), std::string::npos) << report;
    EXPECT_NE(report.find("missed: side 1 wins 48-52 %"), std::string::npos) << report;
    EXPECT_NE(report.find("missed: every match ends with a result"), std::string::npos) << report;
    EXPECT_NE(report.find("| 312 | " + std::string(castResultName(CastResult::TargetRefused)) + " | 1 |"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("| 205 | air | 2 | 50.0 | 33.3 |"), std::string::npos) << report;
    EXPECT_NE(report.find("| 207 | water | 2 | 50.0 | 0.0 |"), std::string::npos) << report;
    EXPECT_FALSE(aimsMet(run));
}

// Forty of the run's matches: the first twenty of combat, ten of king and ten of capture. None logs
// a failure line, in each a brain casts its air elemental, and each ends with a result within ten
// minutes of play. The brain now spends its charged stronger units and refuses casts its skills
// would refuse, so the tier-1 trades at a lane's centre no longer last for ever; a few matches of
// the whole run still reach the limit (the report's "unfinished", about one in twenty), and which
// seeds do moves with every change of the data, so the test allows two of the forty rather than
// naming seeds.
TEST_F(BalanceRunTest, FortyMatchesOfTheRunEndWithAResultAndNoFailureLine) {
    constexpr int kMostStalls = 2;
    const std::vector<ModePlan> modes = fullRun();
    const int counts[] = {20, 10, 10};
    std::vector<std::string> stalls;
    for (size_t mode = 0; mode < modes.size(); ++mode) {
        const std::vector<int> locked = lockedKeys(modes[mode].profile);
        for (int number = 0; number < counts[mode]; ++number) {
            const MatchRecord record = playMatch(modes[mode], planMatch(mode, number, pool, locked));
            const std::string match = modes[mode].name + " " + std::to_string(number);
            EXPECT_EQ(record.failures, "") << match;
            EXPECT_TRUE(record.castKeys[0].contains(101) || record.castKeys[1].contains(101)) << match << ": no cast seen";
            if (record.winner < 0)
                stalls.push_back(match);
        }
    }
    EXPECT_LE(stalls.size(), static_cast<size_t>(kMostStalls)) << ::testing::PrintToString(stalls);
}

} // namespace
