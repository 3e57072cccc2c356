#include "game/rules/game_capture.h"

#include "engine/core/message_bus.h"
#include "engine/render/render_flags.h"
#include "engine/scene/world_manager.h"
#include "game/rules/combat.h"
#include "game/rules/tower.h"
#include "game/rules/unit_stat_effects.h"
#include "tests/game/rules/capture_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using tq::test::CaptureFixture;

class GameCaptureTest : public CaptureFixture {};

bool inWorld(GameModule& match, tq::EntityInterface* entity) {
    tq::WorldArea::CollisionGroup* group = match.context.world->area.findCollisionGroup("NeutralColliders");
    return group && group->contains(entity);
}

TEST_F(GameCaptureTest, AUnitTakesTheFlagHomeAndDeliversIt) {
    play("<groundChance>1</groundChance>");
    ASSERT_EQ(mode().flags.size(), 1u);
    CaptureModeFlag* lying = &flag();
    EXPECT_EQ(lying->transform().position.x, 0.0f);
    EXPECT_EQ(lying->transform().position.y, 0.0f);
    EXPECT_TRUE(inWorld(match(), lying));
    Elemental& runner = standing(103, 1, -1.5f);
    ASSERT_TRUE(framesUntil([&] { return lying->carrier != 0; }, 240));
    EXPECT_EQ(lying->carrier, runner.runningId);
    EXPECT_FALSE(lying->isVisible());
    EXPECT_EQ(runner.countEffectsWithKey(9907), 1);
    EXPECT_TRUE(runner.reversed);
    // Walking home, the flag's x follows.
    frames(120);
    EXPECT_LT(runner.transform.position.x, -0.5f);
    EXPECT_EQ(lying->transform().position.x, runner.transform.position.x);
    ASSERT_TRUE(framesUntil([&] { return mode().goal1->goals == 1; }, 60 * 20));
    EXPECT_EQ(runner.deathCause, kDeathByTowerStrike);
    EXPECT_LE(runner.hitPoints, 0);
    ASSERT_FALSE(match().deadUnits.empty());
    EXPECT_EQ(match().deadUnits.back().get(), &runner);
    frames(1);
    EXPECT_EQ(match().score[1], 9);
    EXPECT_EQ(side(2).tower->hitpoints, 9);
    EXPECT_EQ(match().score[0], 10);
    EXPECT_TRUE(mode().flags.empty());
    EXPECT_FALSE(inWorld(match(), lying));
}

} // namespace
