#include "game/rules/running_id_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace {

// Each sequence of inserts is checked against a std::set: the answers of insert, the size, and
// membership over the whole span and past it.
TEST(RunningIdSetTest, HoldsWhatWasInserted) {
    const std::vector<std::vector<uint64_t>> cases = {
        {},
        {1},
        {5, 5, 6},
        {63, 64, 127, 128},
        {700, 3, 1000, 64, 3},
        {1'000'000, 999'937, 1'000'063},
    };
    for (const std::vector<uint64_t>& inserted : cases) {
        RunningIdSet set;
        std::set<uint64_t> expected;
        uint64_t highest = 0;
        for (uint64_t id : inserted) {
            EXPECT_EQ(set.insert(id), expected.insert(id).second) << id;
            highest = std::max(highest, id);
        }
        EXPECT_EQ(set.size(), expected.size());
        EXPECT_EQ(set.empty(), expected.empty());
        for (uint64_t id = highest > 2000 ? highest - 2000 : 0; id <= highest + 200; ++id)
            ASSERT_EQ(set.contains(id), expected.count(id) == 1) << id;
        set.clear();
        EXPECT_TRUE(set.empty());
        for (uint64_t id : inserted)
            EXPECT_FALSE(set.contains(id));
    }
}

// Each set walks its ids from the lowest, and two sets are equal when they hold the same ids, however
// they were filled: in another order, from a list, or after a clear with ids from elsewhere.
TEST(RunningIdSetTest, WalksAndComparesByItsIds) {
    RunningIdSet reused{4000, 4001};
    reused.clear();
    reused.insert(700);
    reused.insert(3);
    const std::vector<std::pair<RunningIdSet, std::set<uint64_t>>> cases = {
        {{}, {}},
        {{3, 700}, {3, 700}},
        {reused, {3, 700}},
        {{700, 3, 700}, {3, 700}},
        {{3, 701}, {3, 701}},
        {{3}, {3}},
        {{63, 64, 1'000'000}, {63, 64, 1'000'000}},
    };
    for (const auto& [set, ids] : cases) {
        std::vector<uint64_t> walked;
        set.forEach([&walked](uint64_t id) { walked.push_back(id); });
        EXPECT_EQ(walked, std::vector<uint64_t>(ids.begin(), ids.end()));
        for (const auto& [other, otherIds] : cases)
            EXPECT_EQ(set == other, ids == otherIds) << walked.size() << " ids against " << otherIds.size();
    }
}

} // namespace
