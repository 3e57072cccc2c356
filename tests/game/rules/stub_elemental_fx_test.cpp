/*
 * Checks what match time a headless unit look gives back as the end of each state, how XML entries
 * replace those hold times, and when the look reports itself finished. The fixture loads a look
 * from a body of XML and moves the clock by hand, so each test picks its instants exactly.
 */
#include "game/rules/stub_elemental_fx.h"

#include "engine/core/resource_manager.h"
#include "game/rules/elemental.h"
#include "tests/game/rules/own_match_context.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <string>

namespace {

// A stub read from the body, bound to a unit of a match whose clock the test moves.
class StubElementalFXTest : public testing::Test {
protected:
    void read(const std::string& body) {
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.Parse(("<gfx rid=\"StubElementalFX\">" + body + "</gfx>").c_str()), tinyxml2::XML_SUCCESS);
        EXPECT_EQ(stub.loadFromXml(doc.RootElement(), &manager), tq::ResourceState::Loaded);
        unit.context = &own.context;
        stub.spawn(unit);
    }

    void advance(double seconds) {
        // Ticks count nanoseconds, so 0.01 s adds 10,000,000; the clock takes them up at its tick.
        own.ticks += static_cast<int64_t>(seconds * 1e9);
        own.clock.tick();
    }

    tq::ResourceManager manager;
    tq::test::OwnMatchContext own;
    Elemental unit;
    StubElementalFX stub;
};

TEST_F(StubElementalFXTest, EachStateHoldsForItsTime) {
    read("");
    own.clock.tick();
    advance(10);
    const struct {
        ElementalState state;
        double hold;
    } table[] = {{ElementalState::Spawning, 1.0},      {ElementalState::Moving, 0},
                 {ElementalState::Capturing, 0},       {ElementalState::Fighting, 0.5},
                 {ElementalState::AttackingTower, 0.5}, {ElementalState::Frozen, 0},
                 {ElementalState::Landing, 0.5},       {ElementalState::Grounded, 0},
                 {ElementalState::Dead, 1.0}};
    // With the clock at 10 s, Spawning gives 11, Fighting 10.5, and a state without a hold gives
    // 10 itself.
    for (const auto& row : table)
        EXPECT_DOUBLE_EQ(stub.setState(static_cast<int32_t>(row.state)), 10 + row.hold) << static_cast<int>(row.state);
}

TEST_F(StubElementalFXTest, TheFileChangesHoldsAndBadEntriesAreSkipped) {
    tq::test::LogCapture log;
    read(R"(<hold state="3" seconds="0.25"/><hold state="2" seconds="0"/><hold state="13" seconds="1"/>
            <hold state="5" seconds="-1"/><hold state="7" seconds="nan"/><hold seconds="2"/>)");
    EXPECT_EQ(stub.holds[3], 0.25);
    EXPECT_EQ(stub.holds[2], 0.0);
    EXPECT_EQ(stub.holds[5], 0.5);
    EXPECT_EQ(stub.holds[7], 0.5);
    EXPECT_NE(log.text().find("hold skipped, state 13"), std::string::npos);
    // The entry without a state attribute is reported as state 0.
    EXPECT_NE(log.text().find("hold skipped, state 0"), std::string::npos);
}

TEST_F(StubElementalFXTest, AFinalStateFinishesOnceItsHoldHasPassed) {
    for (ElementalState last : {ElementalState::Dead, ElementalState::AttackingTower}) {
        read("");
        stub.setState(static_cast<int32_t>(ElementalState::Fighting));
        advance(5);
        stub.update();
        // Fighting's 0.5 s passed long ago, but it is not a final state.
        EXPECT_FALSE(stub.isFinished());
        stub.setState(static_cast<int32_t>(last));
        // Stops 0.01 s short of the hold: at 0.99 s for Dead, 0.49 s for AttackingTower.
        advance(stub.holds[static_cast<size_t>(last)] - 0.01);
        stub.update();
        EXPECT_FALSE(stub.isFinished());
        advance(0.01);
        stub.update();
        EXPECT_TRUE(stub.isFinished());
        EXPECT_EQ(stub.spawns, 1);
        // The next round reads into the same stub, so the count starts over.
        stub.spawns = 0;
    }
}

} // namespace
