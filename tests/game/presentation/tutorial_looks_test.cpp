// The campaign's first tutorial played with its looks on (the game's presentation, particles and
// sounds, and the stage's panels under the interface's root) ends on the same frame with the same
// figures as without a window: the looks and the panels draw nothing from the match's generator.
#include "engine/ui/ui_component.h"
#include "tests/support/interface_rig.h"
#include "tests/support/looks_harness.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tq::test {
namespace {

constexpr const char* kFirstTutorial = "data/bralls/campaign/01 - Tutorial.xml";
constexpr uint32_t kSeed = 4;
constexpr int kThreeMinutes = 3 * 60 * 60;

// Side 1's four tier-1 units (air, water, fire, earth) in turn, every two seconds.
std::vector<ScriptedCast> fourUnitsInTurn() {
    std::vector<ScriptedCast> script;
    for (int frame = 0, n = 0; frame < kThreeMinutes; frame += 120, ++n)
        script.push_back({.frame = frame, .side = 1, .key = 101 + n % 4});
    return script;
}

HarnessReport play(MatchHarness& harness) {
    if (!harness.load(kFirstTutorial, kSeed) || !harness.begin())
        return {};
    HarnessReport report = harness.run(kThreeMinutes, fourUnitsInTurn());
    harness.unload();
    return report;
}

class TutorialLooksGlTest : public InterfaceGlSuite {};

TEST_F(TutorialLooksGlTest, TheFirstTutorialEndsAlikeWithLooksTwiceAndWithout) {
    MatchHarness headless;
    const HarnessReport expected = play(headless);
    ASSERT_TRUE(expected.ended);
    for (int run = 0; run < 2; ++run) {
        LooksHarness looks;
        looks.harness.context().uiRoot = &rig().ui.root;
        bool panelShown = false;
        looks.harness.onStep = [&](const char*) {
            if (!panelShown)
                panelShown = rig().ui.root.findByName<UIComponent>("Stage1_BlueTower") != nullptr;
        };
        const HarnessReport seen = play(looks.harness);
        EXPECT_TRUE(panelShown) << "run " << run << ": the stage's panels were under the root";
        EXPECT_EQ(seen.endFrame, expected.endFrame) << "run " << run;
        EXPECT_EQ(seen.result, expected.result) << "run " << run;
        EXPECT_TRUE(seen == expected) << "run " << run << ": the figures of some frame differ";
        EXPECT_EQ(rig().ui.root.findByName<UIComponent>("Stage1_BlueTower"), nullptr) << "the unload took the panel";
    }
}

} // namespace
} // namespace tq::test
