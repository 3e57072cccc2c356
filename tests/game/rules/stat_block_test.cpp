/*
 * Checks that a stat block can take back all changes of one source and land on exactly the floats
 * it would hold had they never been made. One helper builds both the block under test and the one
 * it is compared with, so the two share their base and unsourced change. Later tests cover a
 * repeated undo, clearing, and terms that overflow or are no number.
 */
#include "game/rules/stat_block.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Equal to the last bit, so that no tolerance hides a drift.
::testing::AssertionResult sameBits(float a, float b) {
    // The bits also tell 0 from -0, and two equal NaNs would pass, so the undo cases check
    // separately that the value is finite.
    if (std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a << " and " << b << " differ in their bits";
}

struct Step {
    StatSource source;
    float add;
    float mult;
};

// A block of base 3 with an unsourced change, then the steps; what it holds.
StatBlock<float> blockAfter(const std::vector<Step>& steps) {
    StatBlock<float> block;
    block.setBase(3);
    // Neither 0.1 nor 1.3 is exact in binary, so an undo that subtracted or divided a term back
    // out could leave a trace in the last bits.
    block.change(kUnsourced, 0.1f, 1.3f);
    for (const Step& step : steps)
        block.change(step.source, step.add, step.mult);
    return block;
}

TEST(StatBlockTest, UndoGivesBackWhatTheOtherChangesAloneGiveBitForBit) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<StatSource> undone;
        std::vector<Step> left;
    };
    // A factor of 0 cannot be divided out again, and a source may have made several changes, which
    // one undo takes back together.
    const std::vector<Case> cases = {
        {"last first", {{1, 0, 1.5f}, {2, 0, 0.7f}}, {2, 1}, {}},
        {"first first", {{1, 0, 1.5f}, {2, 0, 0.7f}}, {1, 2}, {}},
        {"the middle one", {{1, 0.3f, 1.5f}, {2, -0.2f, 0.7f}, {3, 0.1f, 1.1f}}, {2}, {{1, 0.3f, 1.5f}, {3, 0.1f, 1.1f}}},
        {"a factor of 0", {{1, 0, 0}, {2, 0, 1.5f}}, {1}, {{2, 0, 1.5f}}},
        {"a factor of 0 last", {{1, 0, 1.5f}, {2, 0, 0}}, {2}, {{1, 0, 1.5f}}},
        {"a source twice", {{1, 0.2f, 1.5f}, {2, 0, 0.9f}, {1, 0.2f, 1.5f}}, {1}, {{2, 0, 0.9f}}},
    };
    for (const Case& c : cases) {
        StatBlock<float> block = blockAfter(c.steps);
        for (StatSource source : c.undone)
            EXPECT_TRUE(block.undo(source)) << c.name;
        const StatBlock<float> expected = blockAfter(c.left);
        EXPECT_TRUE(sameBits(block.value, expected.value)) << c.name;
        EXPECT_TRUE(sameBits(block.add, expected.add)) << c.name;
        EXPECT_TRUE(sameBits(block.mult, expected.mult)) << c.name;
        EXPECT_TRUE(std::isfinite(block.value)) << c.name;
    }
}

TEST(StatBlockTest, UnsourcedChangesStayAndASecondUndoDoesNothing) {
    StatBlock<float> block = blockAfter({{4, 1, 2}});
    const StatBlock<float> before = blockAfter({});
    // The terms are added to the base before the factors apply: 4.1 x 1.3 x 2 = 10.66.
    EXPECT_FLOAT_EQ(block.value, (3 + 0.1f + 1) * 1.3f * 2);
    EXPECT_TRUE(block.changedBy(4));
    EXPECT_TRUE(block.undo(4));
    EXPECT_FALSE(block.changedBy(4));
    EXPECT_TRUE(sameBits(block.value, before.value));
    EXPECT_FALSE(block.undo(4));
    // False although the block holds an unsourced change: that one cannot be undone.
    EXPECT_FALSE(block.undo(kUnsourced));
    EXPECT_TRUE(sameBits(block.value, before.value));
    // Clearing forgets every change, the unsourced ones too.
    block.change(5, 2, 2);
    block.clearChanges();
    block.recompute();
    EXPECT_EQ(block.value, 3);
    EXPECT_FALSE(block.undo(5));
}

TEST(StatBlockTest, TermsStayFinite) {
    constexpr float kLargest = std::numeric_limits<float>::max();
    {
        // Products that overflow saturate; a factor of 0 after them gives 0, not a NaN.
        StatBlock<float> block;
        block.setBase(1);
        block.change(1, 0, 1e30f);
        // 1e30 x 1e30 is 1e60, far past the largest float of about 3.4e38.
        block.change(2, 0, 1e30f);
        EXPECT_EQ(block.mult, kLargest);
        EXPECT_EQ(block.value, kLargest);
        block.change(3, 0, 0);
        EXPECT_EQ(block.value, 0);
        EXPECT_TRUE(block.undo(3));
        EXPECT_EQ(block.value, kLargest);
    }
    {
        // Sums saturate both ways; the value is kept within its bounds.
        StatBlock<float> block;
        block.setBase(kLargest);
        block.change(1, kLargest, 1);
        EXPECT_EQ(block.value, kLargest);
        // The infinity outweighs the kLargest already added and the sum stops at -kLargest, which
        // cancels the base to 0.
        block.change(2, -std::numeric_limits<float>::infinity(), 1);
        EXPECT_EQ(block.add, -kLargest);
        EXPECT_EQ(block.value, 0);
    }
    {
        // A term that is no number changes nothing.
        StatBlock<double> block;
        block.setBase(2);
        block.change(1, std::nan(""), std::nan(""));
        EXPECT_EQ(block.value, 2);
        // The change is on record under its source even though neither term counted.
        EXPECT_TRUE(block.undo(1));
    }
}

} // namespace
