#include "game/rules/running_id_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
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

} // namespace
