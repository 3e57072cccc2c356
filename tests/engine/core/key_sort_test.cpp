#include "engine/core/key_sort.h"

#include "engine/core/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace {

std::vector<uint64_t> draws(size_t count, const std::function<uint64_t(tq::Random&)>& draw) {
    tq::Random random(11);
    std::vector<uint64_t> keys(count);
    for (uint64_t& key : keys)
        key = draw(random);
    return keys;
}

TEST(KeySortTest, SortsAsTheComparisonSortDoes) {
    struct Case {
        std::string name;
        std::vector<uint64_t> keys;
    };
    const Case cases[] = {
        {"empty", {}},
        {"below the counting size", draws(40, [](tq::Random& r) { return r.u64(); })},
        {"whole keys", draws(5000, [](tq::Random& r) { return r.u64(); })},
        // Keys that differ in a few bits of each half: fewer passes than the whole width.
        {"two short halves", draws(3000, [](tq::Random& r) { return uint64_t{r.u32() % 500} << 32 | r.u32() % 700; })},
        {"many equal keys", draws(2000, [](tq::Random& r) { return uint64_t{r.u32() % 3} << 56; })},
        {"all equal", std::vector<uint64_t>(300, 0x0123456789abcdefu)},
        {"descending", [] {
             std::vector<uint64_t> keys(1000);
             std::iota(keys.rbegin(), keys.rend(), uint64_t{1} << 40);
             return keys;
         }()},
    };
    std::vector<uint64_t> scratch;
    for (const Case& c : cases) {
        std::vector<uint64_t> expected = c.keys;
        std::sort(expected.begin(), expected.end());
        std::vector<uint64_t> keys = c.keys;
        tq::sortKeys(keys, scratch);
        EXPECT_EQ(keys, expected) << c.name;
    }
}

// The order std::stable_sort gives the places, ties in their first order, on both of the
// helper's ways: bits as keys, and comparison for the lists it cannot key.
TEST(KeySortTest, ValueOrderIsTheStableSortsOrder) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float nan = std::nanf("");
    struct Case {
        std::string name;
        std::vector<float> values;
    };
    const auto drawn = [](size_t count, float scale) {
        tq::Random random(3);
        std::vector<float> values(count);
        for (float& v : values)
            v = std::floor(random.unit() * scale) / 4;
        return values;
    };
    std::vector<float> withNaN = drawn(500, 40);
    withNaN[17] = nan;
    withNaN[230] = nan;
    std::vector<float> withNegativeZero = drawn(500, 8);
    withNegativeZero[3] = -0.0f;
    withNegativeZero[9] = -0.0f;
    const Case cases[] = {
        {"empty", {}},
        {"few, with ties", {2, 1, 2, 0, 1, 0}},
        {"many ties", drawn(2000, 40)},
        {"spread", drawn(4000, 1e6f)},
        {"zeros and infinities", {kInf, 0, 3, kInf, 0, std::numeric_limits<float>::denorm_min(), 0, kInf}},
        {"a NaN among them", withNaN},
        {"negative zeros tie with zeros", withNegativeZero},
        {"negative values", {3, -1, 2, -5, -1, 0, 2}},
    };
    tq::StableValueOrder order;
    for (const Case& c : cases) {
        std::vector<uint32_t> expected(c.values.size());
        std::iota(expected.begin(), expected.end(), 0u);
        std::stable_sort(expected.begin(), expected.end(),
                         [&c](uint32_t p, uint32_t q) { return c.values[p] < c.values[q]; });
        EXPECT_EQ(order.sort(c.values), expected) << c.name;
    }
}

} // namespace
