#include "engine/core/key_sort.h"

#include "engine/core/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

namespace {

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
        // No bit of the values differs: nothing is counted, and the places stay as they are.
        {"all equal", std::vector<float>(300, 2.5f)},
        {"descending", [] {
             std::vector<float> values(1000);
             std::iota(values.rbegin(), values.rend(), 1.0f);
             return values;
         }()},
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
