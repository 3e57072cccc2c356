/*
 * Tests the random number functions at two levels. Scripted unit floats feed the polar method, so
 * its results and its number of draws can be worked out by hand, while the real generators are
 * checked by ranges, averages and repeatability under a seed. The free functions draw from one
 * process-wide generator, so what a test gets depends on earlier draws unless it calls seedRandom
 * first. A generator of one's own keeps separate state, yet gives the same sequence for the same
 * seed.
 */
#include "engine/core/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <thread>
#include <vector>

namespace {

// A source of unit floats that replays a script and counts the draws.
struct ScriptedUnits {
    // Reading past the end throws from at(), so a test fails if the code draws more than the
    // script holds.
    std::vector<float> values;
    size_t drawn = 0;
    float operator()() { return values.at(drawn++); }
};

TEST(RandomTest, UnitFromBitsCoversTheClosedRange) {
    EXPECT_EQ(tq::unitFromBits(0), 0.0f);
    EXPECT_EQ(tq::unitFromBits(0x80000000u), 0.5f);
    // The largest draws round up to exactly 1 in single precision.
    EXPECT_EQ(tq::unitFromBits(0xFFFFFFFFu), 1.0f);
    // Just below 2^32 floats are 256 apart. 0xFFFFFF80 lies halfway between 2^32 - 256 and 2^32
    // and the tie goes up to the even neighbour, while 0xFFFFFF7F rounds down.
    EXPECT_EQ(tq::unitFromBits(0xFFFFFF80u), 1.0f);
    EXPECT_LT(tq::unitFromBits(0xFFFFFF7Fu), 1.0f);
}

TEST(RandomTest, UniformDrawsStayInRange) {
    double unitSum = 0, signedSum = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const float u = tq::randomUnit();
        const float s = tq::randomSigned();
        ASSERT_TRUE(u >= 0 && u <= 1) << u;
        ASSERT_TRUE(s >= -1 && s <= 1) << s;
        unitSum += u;
        signedSum += s;
    }
    // The mean of 20000 unit draws has a standard error of about 0.002, and the signed mean about
    // 0.004, so both limits allow roughly ten of them.
    EXPECT_NEAR(unitSum / n, 0.5, 0.02);
    EXPECT_NEAR(signedSum / n, 0, 0.04);
}

TEST(RandomTest, SixtyFourBitDrawsFillBothHalves) {
    uint64_t highBits = 0, lowBits = 0;
    for (int i = 0; i < 64; ++i) {
        const uint64_t v = tq::RandomU64();
        highBits |= v >> 32;
        lowBits |= v & 0xFFFFFFFFu;
    }
    // A given bit stays clear through 64 fair draws with probability 2^-64, so a gap here means a
    // half that is not filled.
    EXPECT_EQ(highBits, 0xFFFFFFFFu);
    EXPECT_EQ(lowBits, 0xFFFFFFFFu);
}

TEST(RandomTest, PolarGaussianUsesOnePairForTwoDraws) {
    tq::PolarGaussian gaussian;
    // A unit u maps to 2u - 1, so the first two values give the point (0.5, -0.5). The two 0.9s
    // would be drawn only if the second call started a new pair.
    ScriptedUnits units{{0.75f, 0.25f, 0.9f, 0.9f}};
    const float first = gaussian.next(units);
    EXPECT_EQ(units.drawn, 2u);
    // a = 0.5, b = -0.5, s = 0.5
    const float f = std::sqrt(-2 * std::log(0.5f) / 0.5f);
    EXPECT_FLOAT_EQ(first, 0.5f * f);
    // The second value of the pair draws nothing.
    EXPECT_FLOAT_EQ(gaussian.next(units), -0.5f * f);
    EXPECT_EQ(units.drawn, 2u);
}

TEST(RandomTest, PolarGaussianRejectsPointsOffTheDiscAndAtItsCentre) {
    tq::PolarGaussian gaussian;
    // (0.5, 0.5) is the centre, s = 0: its log is -infinity. (1, 1) lies outside, s = 2.
    ScriptedUnits units{{0.5f, 0.5f, 1.0f, 1.0f, 0.75f, 0.5f}};
    // The third pair maps to (0.5, 0) with s = 0.25, which is accepted after six draws; its second
    // coordinate makes the next value exactly zero.
    const float value = gaussian.next(units);
    EXPECT_EQ(units.drawn, 6u);
    EXPECT_FLOAT_EQ(value, 0.5f * std::sqrt(-2 * std::log(0.25f) / 0.25f));
    EXPECT_EQ(gaussian.next(units), 0.0f);
}

TEST(RandomTest, GaussianMomentsAndZeroDeviation) {
    const int n = 40000;
    double sum = 0, squares = 0;
    for (int i = 0; i < n; ++i) {
        const float g = tq::randomGaussian();
        ASSERT_TRUE(std::isfinite(g));
        sum += g;
        squares += g * g;
    }
    EXPECT_NEAR(sum / n, 0, 0.03);
    EXPECT_NEAR(squares / n, 1, 0.04);

    EXPECT_EQ(tq::randomGaussian(3.5f, 0), 3.5f);
    double shifted = 0;
    for (int i = 0; i < 1000; ++i)
        shifted += tq::randomGaussian(10, 0.5f);
    EXPECT_NEAR(shifted / 1000, 10, 0.1);
}

TEST(RandomTest, ASeedRepeatsEveryKindOfDraw) {
    const auto draws = [] {
        std::vector<double> values;
        values.push_back(tq::RandomU32());
        values.push_back(static_cast<double>(tq::RandomU64()));
        values.push_back(tq::randomUnit());
        values.push_back(tq::randomSigned());
        values.push_back(tq::randomGaussian());
        return values;
    };
    tq::seedRandom(42);
    const std::vector<double> first = draws();
    // A normal value left cached by a half-used pair is dropped by the reseed.
    tq::randomGaussian();
    tq::seedRandom(42);
    EXPECT_EQ(draws(), first);
    tq::seedRandom(43);
    EXPECT_NE(draws(), first);
}

// The first draw of each kind, in this order, after a seed: the generator of one's own and the
// process-wide one give these same values.
TEST(RandomTest, AGeneratorOfOnesOwnDrawsAsTheSharedOneForASeed) {
    const struct {
        uint32_t seed;
        uint32_t u32;
        uint64_t u64;
        float unit, signedUnit, gaussian, secondGaussian;
    } table[] = {
        {0, 2357136044u, 10936052917074306677ull, 0.844265759f, 0.20552671f, 1.13379669f, 0.142168f},
        {42, 1608637542u, 14693624577341391708ull, 0.183434784f, 0.463987827f, 1.36307204f, 0.480811536f},
        {4294967295u, 419326371u, 2058779597865085964ull, 0.562693357f, 0.578070641f, 0.141987666f, 1.51045239f},
    };
    for (const auto& row : table) {
        tq::Random own(row.seed);
        EXPECT_EQ(own.u32(), row.u32) << row.seed;
        EXPECT_EQ(own.u64(), row.u64) << row.seed;
        EXPECT_EQ(own.unit(), row.unit) << row.seed;
        EXPECT_EQ(own.signedUnit(), row.signedUnit) << row.seed;
        EXPECT_EQ(own.gaussian(), row.gaussian) << row.seed;
        EXPECT_EQ(own.gaussian(), row.secondGaussian) << row.seed;
        tq::seedRandom(row.seed);
        EXPECT_EQ(tq::RandomU32(), row.u32) << row.seed;
        EXPECT_EQ(tq::RandomU64(), row.u64) << row.seed;
        EXPECT_EQ(tq::randomUnit(), row.unit) << row.seed;
        EXPECT_EQ(tq::randomSigned(), row.signedUnit) << row.seed;
        EXPECT_EQ(tq::randomGaussian(), row.gaussian) << row.seed;
        EXPECT_EQ(tq::randomGaussian(), row.secondGaussian) << row.seed;
    }
}

TEST(RandomTest, AGeneratorOfOnesOwnRepeatsForASeedAndLeavesTheSharedOneAlone) {
    tq::seedRandom(9);
    const uint32_t sharedFirst = tq::RandomU32();
    // Reseeding puts the shared generator back before its first draw, so any draw that own took
    // from it would change the final comparison.
    tq::seedRandom(9);
    tq::Random own(5);
    const auto draws = [&own] {
        std::vector<double> values;
        // A hundred normal draws use up whole pairs, so the one extra draw below leaves a value
        // cached for the reseed to drop.
        for (int i = 0; i < 100; ++i) {
            values.push_back(own.u32());
            values.push_back(own.gaussian(3, 2));
        }
        return values;
    };
    const std::vector<double> first = draws();
    // A normal value left cached by a half-used pair is dropped by the reseed.
    own.gaussian();
    own.seed(5);
    EXPECT_EQ(draws(), first);
    EXPECT_EQ(tq::RandomU32(), sharedFirst);
}

TEST(RandomThreadsTest, SharedGeneratorServesManyThreads) {
    const int threads = 4, draws = 20000;
    // Each worker writes only its own slot of bad and mix, so the shared generator is the only
    // state they contend for.
    std::vector<int> bad(threads, 0);
    std::vector<uint64_t> mix(threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&bad, &mix, t] {
            for (int i = 0; i < draws; ++i) {
                const float u = tq::randomUnit();
                const float g = tq::randomGaussian();
                // Written as a negation so that a NaN, which fails both comparisons, counts as
                // bad.
                if (!(u >= 0 && u <= 1) || !std::isfinite(g))
                    ++bad[t];
                mix[t] = mix[t] * 31 + tq::RandomU64() + tq::RandomU32();
            }
        });
    for (std::thread& w : workers)
        w.join();
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(bad[t], 0) << "thread " << t;
        // One shared sequence: no two threads replay the same draws.
        for (int u = t + 1; u < threads; ++u)
            EXPECT_NE(mix[t], mix[u]);
    }
}

} // namespace
