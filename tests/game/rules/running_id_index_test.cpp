#include "game/rules/running_id_index.h"

#include "game/match/game_module.h"
#include "game/rules/elemental.h"
#include "tests/game/match/harness_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RunningIdIndexTest : public tq::test::HarnessFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness.load(profileFile(matchBody()), 3));
        ASSERT_TRUE(harness.begin());
    }
    void TearDown() override { harness.unload(); }

    GameModule& match() { return harness.match(); }

    std::vector<Elemental*> liveUnits() {
        std::vector<Elemental*> live;
        for (int side = 1; side <= 2; ++side) {
            for (const std::unique_ptr<Elemental>& unit : match().player(side)->units())
                live.push_back(unit.get());
        }
        return live;
    }

    // Every id handed out so far, and a few never handed out, answer as the scan does.
    void expectAnswersAsTheScan(const std::string& step) {
        const uint64_t past = match().context.ids.nextRunningId + 3;
        for (uint64_t id = 0; id < past; ++id)
            ASSERT_EQ(match().world().findElementalById(id), match().world().findElementalByScan(id)) << step << ", id " << id;
    }
};

// Units made, copied and replaced, split in one part and in two, killed, deleted by the clean-up
// and by a reset, in an order drawn from a fixed generator; the fights of the frames between add
// their deaths and splits.
TEST_F(RunningIdIndexTest, TheIndexAnswersAsTheScan) {
    constexpr int kKeys[] = {101, 102, 103, 104, 203};
    tq::Random draw(17);
    int made = 0, replaced = 0, splits = 0, deaths = 0, deleted = 0;
    for (int step = 0; step < 600; ++step) {
        if (step == 300) {
            ASSERT_TRUE(harness.begin());
            expectAnswersAsTheScan("reset");
        }
        const std::vector<Elemental*> live = liveUnits();
        Elemental* some = live.empty() ? nullptr : live[draw.u32() % live.size()];
        const uint32_t action = draw.u32() % 7;
        std::string name;
        if (action <= 1 || !some) {
            const int key = kKeys[draw.u32() % std::size(kKeys)];
            match().world().createElemental(key / 100, key % 100, false, 0, match().player(1 + static_cast<int>(draw.u32() % 2)), false);
            name = "create";
            ++made;
        } else if (action == 2 || action == 3) {
            const CloneKind kind = action == 2 ? CloneKind::Copy : CloneKind::Replace;
            some->clone(match().player(1 + static_cast<int>(draw.u32() % 2)), kind, CloneMark::Marked);
            name = action == 2 ? "copy" : "replace";
            replaced += action == 3;
        } else if (action == 4) {
            some->splitsAsOne = draw.u32() % 2 == 0;
            some->takeDamage({.split = true});
            name = some->splitsAsOne ? "split in one" : "split in two";
            ++splits;
        } else if (action == 5) {
            some->takeDamage({});
            name = "death";
            ++deaths;
        } else {
            const size_t before = match().world().deadUnits().size();
            const int count = 1 + static_cast<int>(draw.u32() % 90);
            for (int f = 0; f < count; ++f)
                harness.frame();
            name = "frames";
            deleted += match().world().deadUnits().size() < before;
        }
        expectAnswersAsTheScan("step " + std::to_string(step) + " (" + name + ")");
    }
    EXPECT_GT(made, 50);
    EXPECT_GT(replaced, 20);
    EXPECT_GT(splits, 20);
    EXPECT_GT(deaths, 20);
    EXPECT_GT(deleted, 10);
}

// An index of its own fed rounds of the match's units joining and leaving for good, while a unit
// made first waits outside: the ids of units long gone are let go, and the waiting unit, joining
// at last, is found by its id below the others.
TEST_F(RunningIdIndexTest, IdsOfUnitsLongGoneAreLetGo) {
    RunningIdIndex index;
    std::vector<Elemental*> made;
    for (int i = 0; i < 1000; ++i) {
        made.push_back(match().world().createElemental(1, 1 + i % 4, false, 0, match().player(1 + i % 2), false));
        ASSERT_NE(made.back(), nullptr);
    }
    Elemental& waiting = *made.front();
    for (size_t round = 0; round < 20; ++round) {
        for (size_t i = 1 + 50 * round; i <= 50 * (round + 1) && i < made.size(); ++i)
            index.join(*made[i], RunningIdIndex::List::Side1);
        for (size_t i = 1 + 50 * round; i + 5 <= 50 * (round + 1) && i < made.size(); ++i)
            index.leave(*made[i]);
        // The last five of each round stay a round longer.
        if (round > 0)
            for (size_t i = 50 * round - 4; i <= 50 * round; ++i)
                index.leave(*made[i]);
    }
    EXPECT_LT(index.span(), 120u);
    index.join(waiting, RunningIdIndex::List::Side2);
    EXPECT_EQ(index.find(waiting.runningId), &waiting);
    EXPECT_EQ(index.find(made[999]->runningId), made[999]);
    EXPECT_EQ(index.find(made[500]->runningId), nullptr);
    EXPECT_EQ(index.find(made[998]->runningId + 100), nullptr);
}
} // namespace
