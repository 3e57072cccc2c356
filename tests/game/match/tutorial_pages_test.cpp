// The tutorial's panels of data/ in the real interface over a harness match: the stages' layouts
// load, page a lights its region of the picture while the match stands, the OK button clicked
// through the interface and the skill key turn the pages, and the third turn clears them.
#include "engine/core/name_id.h"
#include "engine/ui/ui_component.h"
#include "game/rules/tutorial_stages.h"
#include "tests/support/interface_rig.h"
#include "tests/support/match_harness.h"

#include <gtest/gtest.h>

#include <string>

namespace tq::test {
namespace {

constexpr int kWater = 102;

class TutorialPagesGlTest : public InterfaceGlSuite {
protected:
    void SetUp() override {
        InterfaceGlSuite::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        harness = std::make_unique<MatchHarness>();
        harness->context().uiRoot = &rig().ui.root;
    }
    void TearDown() override { harness.reset(); }

    // The campaign's tutorial match with the stage of the global effect index instead of its own.
    void play(int stage) {
        ASSERT_TRUE(harness->readProfile("data/bralls/campaign/01 - Tutorial.xml"));
        harness->profile.globalEffects = {stage};
        ASSERT_TRUE(harness->startMatch(3));
        // The stages read their panels where the interface reads its own, as in the game, so
        // that they draw with the interface's transforms.
        harness->context().resources = &rig().resources;
        ASSERT_TRUE(harness->begin());
    }
    // A frame of the match and one of the interface.
    void frame() {
        harness->frame();
        rig().advance(1.0 / 60.0);
    }
    void frames(int count) {
        for (int f = 0; f < count; ++f)
            frame();
    }
    bool paused() { return harness->context().play.paused; }
    UIComponent* find(const char* name) { return rig().ui.root.findByName<UIComponent>(name); }
    // The share of drawn pixels in a box of the panel's middle.
    double litAt(UIComponent* panel) {
        const auto [x, y] = rig().pixelOf(panel);
        return rig().drawnShare(x - 10, y - 6, x + 10, y + 6);
    }
    void clickOk(const char* page) {
        UIComponent* ok = find(page)->findByName<UIComponent>("Tooltip_OkBtn");
        ASSERT_NE(ok, nullptr) << page;
        rig().click(ok);
        frames(2);
    }

    std::unique_ptr<MatchHarness> harness;
};

TEST_F(TutorialPagesGlTest, EveryStageLoadsItsPanelsFromData) {
    const struct {
        int stage;
        std::vector<const char*> panels;
    } cases[] = {
        {100,
         {"Stage1_BlueTower", "Stage1_RedTower", "Stage1_Skills", "TutorialStage1CombatWheelPrev",
          "TutorialStage1CombatWheel", "TutorialStage1Health"}},
        {101, {"TutorialStage1CombatWheel", "TutorialStage2a", "TutorialStage2b", "TutorialStage2c"}},
        {102, {"TutorialStage1CombatWheel", "TutorialStage3Cost", "TutorialStage3CD"}},
        {103, {"TutorialStage1CombatWheel"}},
    };
    for (const auto& c : cases) {
        play(c.stage);
        for (const char* name : c.panels)
            EXPECT_NE(find(name), nullptr) << c.stage << " " << name;
        for (const char* page : {"TutorialStage2a", "TutorialStage3Cost"})
            if (UIComponent* found = find(page))
                EXPECT_NE(found->findByName<UIComponent>("Tooltip_OkBtn"), nullptr) << page;
        harness->unload();
        EXPECT_EQ(find("TutorialStage1CombatWheel"), nullptr) << c.stage << ": the unload took the panel";
    }
}

TEST_F(TutorialPagesGlTest, PageADrawnWhileTheMatchStandsAndGoneAfterTheThirdTurn) {
    play(101);
    harness->match().world().createElemental(kWater / 100, kWater % 100, false, 0, harness->match().player(1), false);
    for (int f = 0; f < 6 * 60 && !paused(); ++f)
        frame();
    ASSERT_TRUE(paused());
    frames(60);
    UIComponent* pageA = find("TutorialStage2a");
    ASSERT_NE(pageA, nullptr);
    EXPECT_GT(litAt(pageA), 0.9) << "page a lights its region";

    clickOk("TutorialStage2a");
    harness->actions.post(hashString("SkillApply_Player1"));
    frames(2);
    frames(60);
    EXPECT_TRUE(paused());
    EXPECT_GT(litAt(find("TutorialStage2c")), 0.9);
    clickOk("TutorialStage2c");
    frames(60);
    EXPECT_FALSE(paused());
    EXPECT_LT(litAt(pageA), 0.05) << "the pages are gone";
    harness->unload();
}

} // namespace
} // namespace tq::test
