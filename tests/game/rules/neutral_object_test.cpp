#include "game/rules/neutral_object.h"

#include "engine/core/resource_manager.h"
#include "game/rules/combat.h"
#include "game/rules/tower.h"
#include "game/rules/unit_stat_effects.h"
#include "tests/game/rules/capture_fixture.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tq::test::CaptureFixture;

// A begun capture match whose first flag lies at x = 0 on the ground and has settled.
class NeutralObjectTest : public CaptureFixture {
protected:
    void SetUp() override {
        play("<groundChance>1</groundChance>");
        frames(61);
    }
    void TearDown() override { harness.unload(); }

    CaptureModeGoal& goal(int number) { return number == 1 ? *mode().goal1 : *mode().goal2; }
};

TEST_F(NeutralObjectTest, TheFlagFileAndTheGoalFileRead) {
    tq::test::LogCapture logged;
    std::unique_ptr<tq::Resource> read(
        harness.resources.createInstance(GameCapture::kFlagFile, false, tq::ResourceOwnership::Caller));
    auto* flagRead = tq::resourceCast<CaptureModeFlag>(read.get());
    ASSERT_NE(flagRead, nullptr);
    EXPECT_EQ(flagRead->state(), tq::ResourceState::Incomplete);
    EXPECT_EQ(flagRead->allowedKeys, (std::set<int32_t>{101, 102, 103, 104}));
    EXPECT_EQ(flagRead->holdOf("enterstage"), 1.0);
    EXPECT_EQ(flagRead->holdOf("to_exitstage"), 0.5);
    EXPECT_NE(flagRead->collider(), nullptr);
    // The allowed keys add up; a hold without a state or with a bad time is skipped.
    const std::string odd = files.write("odd.xml", R"(<flag rid="CaptureModeFlag"><elemental id="203"/><elemental/>
        <hold state="enterstage" seconds="-1"/><hold seconds="2"/><hold state="to_exitstage" seconds="0.25"/></flag>)");
    std::unique_ptr<tq::Resource> oddRead(harness.resources.createInstance(odd, false, tq::ResourceOwnership::Caller));
    auto* oddFlag = tq::resourceCast<CaptureModeFlag>(oddRead.get());
    ASSERT_NE(oddFlag, nullptr);
    EXPECT_EQ(oddFlag->allowedKeys, (std::set<int32_t>{0, 203}));
    EXPECT_EQ(oddFlag->holdOf("enterstage"), 0.0);
    EXPECT_EQ(oddFlag->holdOf("to_exitstage"), 0.25);
    EXPECT_NE(logged.text().find("hold skipped"), std::string::npos);

    EXPECT_NE(goal(1).collider(), nullptr);
    EXPECT_EQ(goal(1).transform().position.x, side(1).tower->transform().position.x);
    EXPECT_EQ(goal(2).transform().position.x, side(2).tower->transform().position.x);
    EXPECT_EQ(goal(1).side, 1u);
    EXPECT_EQ(goal(2).side, 2u);
}

TEST_F(NeutralObjectTest, WhoMayTakeTheFlag) {
    CaptureModeFlag& lying = flag();
    // Held where they stand, so that only the test offers them the flags.
    Elemental& first = standing(103, 1, -2);
    Elemental& second = standing(102, 2, 2);
    first.hold(true);
    second.hold(true);
    {
        // A unit of a key outside the allowed set.
        lying.allowedKeys.erase(103);
        EXPECT_FALSE(lying.canInteract(first));
        lying.allowedKeys.insert(103);
    }
    {
        // A unit out of hit points.
        first.hitPoints = 0;
        EXPECT_FALSE(lying.canInteract(first));
        first.hitPoints = 1;
    }
    ASSERT_TRUE(lying.canInteract(first));
    lying.interact(first);
    EXPECT_EQ(lying.carrier, first.runningId);
    {
        // A second unit, while the flag is carried.
        EXPECT_FALSE(lying.canInteract(second));
        lying.handTo(second);
        EXPECT_EQ(second.countEffectsWithKey(9907), 0);
    }
    {
        // A unit already carrying a flag.
        CaptureModeFlag* other = mode().createFlag(1, 0);
        ASSERT_NE(other, nullptr);
        frames(61);
        EXPECT_FALSE(other->canInteract(first));
        EXPECT_TRUE(other->canInteract(second));
    }
}

TEST_F(NeutralObjectTest, AnAppearingFlagWaitsForItsStateToEnd) {
    shown.clear();
    presentation.flagLooks = [this](CaptureModeFlag&) { return std::make_unique<tq::test::RecordingFlagLooks>(shown); };
    CaptureModeFlag* made = mode().createFlag(2, 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"state enterstage", "sound Entry"}));
    // Held away from the flag, so that only the test offers it.
    Elemental& unit = standing(103, 2, 2.8f);
    unit.hold(true);
    EXPECT_FALSE(made->canInteract(unit));
    frames(59);
    EXPECT_FALSE(made->canInteract(unit));
    frames(2);
    EXPECT_TRUE(made->canInteract(unit));
    shown.clear();
    made->interact(unit);
    EXPECT_EQ(shown, (std::vector<std::string>{"path to_exitstage", "sound Exit"}));
    EXPECT_FALSE(made->isVisible());
    EXPECT_FALSE(made->dead);
}

// The carrier's effect hands the flag on right after the drop that made it appear anew.
TEST_F(NeutralObjectTest, AKillerTakesTheFlagAtOnceAndDeliversIt) {
    CaptureModeFlag& lying = flag();
    Elemental& carrier = standing(103, 1, -0.3f);
    ASSERT_TRUE(framesUntil([&] { return lying.carrier != 0; }, 60));
    frames(60);
    const float fell = carrier.transform.position.x;
    Elemental& killer = standing(102, 2, fell + 0.3f);
    ASSERT_TRUE(framesUntil([&] { return carrier.hitPoints <= 0; }, 60));
    EXPECT_EQ(lying.carrier, killer.runningId);
    EXPECT_EQ(killer.countEffectsWithKey(9907), 1);
    EXPECT_FALSE(lying.dead);
    EXPECT_NEAR(lying.transform().position.x, carrier.transform.position.x, 0.02f);
    EXPECT_TRUE(killer.reversed);
    ASSERT_TRUE(framesUntil([&] { return goal(2).goals == 1; }, 60 * 20));
    frames(1);
    EXPECT_EQ(match().score[0], 9);
    EXPECT_EQ(side(1).tower->hitpoints, 9);
}

TEST_F(NeutralObjectTest, ACloneCarriesTheFlagOn) {
    CaptureModeFlag& lying = flag();
    Elemental& carrier = standing(103, 1, -0.3f);
    ASSERT_TRUE(framesUntil([&] { return lying.carrier != 0; }, 60));
    Elemental* clone = carrier.clone(nullptr, CloneKind::Replace, CloneMark::Marked);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(lying.carrier, clone->runningId);
    EXPECT_FALSE(lying.dead);
    frames(120);
    ASSERT_EQ(mode().flags.size(), 1u);
    EXPECT_EQ(&flag(), &lying);
    EXPECT_EQ(lying.transform().position.x, clone->transform.position.x);
}

TEST_F(NeutralObjectTest, ADroppedFlagFallsOnlyFromAGroundCarrier) {
    const float rail = context().settings.aerialRail;
    struct Case {
        int key;
        float flagHeight;
        float after;
    };
    // 101 flies at the rail, 103 walks on the ground.
    for (const Case& each : {Case{101, rail, rail}, Case{103, rail, 0}, Case{103, 0, 0}}) {
        CaptureModeFlag& lying = *mode().createFlag(0, each.flagHeight);
        Elemental& carrier = standing(each.key, 1, -1);
        lying.handTo(carrier);
        ASSERT_EQ(lying.carrier, carrier.runningId) << each.key;
        carrier.hitPoints = 0;
        lying.drop(carrier.runningId, &carrier, FlagLanding::OnGround);
        EXPECT_EQ(lying.transform().position.y, each.after) << each.key << " from " << each.flagHeight;
        EXPECT_EQ(lying.transform().position.x, -1.0f);
        EXPECT_EQ(lying.carrier, 0u);
        EXPECT_TRUE(lying.isVisible());
        EXPECT_FALSE(lying.dead);
    }
    // A drop naming another carrier changes nothing; a handed drop leaves it out of play.
    CaptureModeFlag& held = *mode().createFlag(0, 0);
    Elemental& carrier = standing(103, 1, 2);
    held.handTo(carrier);
    held.drop(carrier.runningId + 1000, nullptr, FlagLanding::OnGround);
    EXPECT_EQ(held.carrier, carrier.runningId);
    held.drop(carrier.runningId, nullptr, FlagLanding::Handed);
    EXPECT_EQ(held.transform().position.x, 2.0f);
    EXPECT_FALSE(held.isVisible());
    EXPECT_TRUE(held.dead);
}

TEST_F(NeutralObjectTest, TheGoalCountsCarriersOnly) {
    Elemental& walker = standing(103, 1, -8.8f);
    goal(1).interact(walker);
    EXPECT_EQ(goal(1).goals, 0u);
    EXPECT_GT(walker.hitPoints, 0);
    EXPECT_TRUE(match().world().deadUnits().empty());
    // The carrier's strike shows at the other side's tower, picture 1, after the shake's delay.
    Elemental& carrier = standing(103, 1, -8.8f);
    flag().handTo(carrier);
    const size_t effectsBefore = match().world().effects().size();
    goal(1).interact(carrier);
    EXPECT_EQ(goal(1).goals, 1u);
    EXPECT_TRUE(flag().dead);
    EXPECT_EQ(carrier.countEffectsWithKey(9907), 0);
    EXPECT_EQ(carrier.deathCause, DeathCause::TowerStrike);
    EXPECT_EQ(match().world().deadUnits().back().get(), &carrier);
    EXPECT_EQ(match().world().effects().size(), effectsBefore);
}

// Every match counts its goals and flags from 1, whatever matches came before: the other machine
// of an online match names them alike.
TEST_F(NeutralObjectTest, EveryMatchCountsItsIdsFromOne) {
    for (int match = 0; match < 2; ++match) {
        EXPECT_EQ(goal(1).id, 1) << match;
        EXPECT_EQ(goal(2).id, 2) << match;
        EXPECT_EQ(flag().id, 3) << match;
        EXPECT_EQ(mode().createFlag(1, 0)->id, 4) << match;
        harness.unload();
        play("<groundChance>1</groundChance>");
    }
}

} // namespace
