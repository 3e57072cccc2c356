// The layouts place their parts in units that stretch with the screen (x a share of its width, y
// of its height), so a text's own scale must undo the screen's aspect; a text scaled alike on both
// axes draws its letters 16:9 wide. Every text of every screen, in place in its screen, keeps the
// proportions of its letters.
#include "engine/core/resource_manager.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_text_component.h"
#include "tests/support/interface_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

class TextProportionsGlTest : public tq::test::InterfaceGlSuite {};

TEST_F(TextProportionsGlTest, EveryScreensLettersKeepTheirProportions) {
    const char* const layouts[] = {
        "data/ui/AchievementsMenu/Achievements.xml", "data/ui/AchievementsMenu/Achievements_Popup.xml",
        "data/ui/CreditsMenu/CreditsMenu.xml", "data/ui/DraftMenu/DraftMenu.xml", "data/ui/EndGamePvE/EndGamePvE.xml",
        "data/ui/EndGamePvP/EndGamePvP.xml", "data/ui/EndGamePvPOnline/EndGamePvPOnline.xml",
        "data/ui/External/ContextHelp.xml", "data/ui/External/External.xml", "data/ui/InGame/SkillBar/SkillBarP1.xml",
        "data/ui/InGame/SkillBar/SkillBarP2.xml", "data/ui/MainMenu/MainMenu.xml",
        "data/ui/MainMenu/MainMenu_ChooseControlPopup.xml", "data/ui/MainMenu/MainMenu_ChooseUserPopup.xml",
        "data/ui/MainPSIntro/MainPSIntro.xml", "data/ui/OptionsPC/Options.xml", "data/ui/OstrevScreen/OstrevScreen.xml",
        "data/ui/PauseMenuPvE/PauseMenuPvE.xml", "data/ui/PauseMenuPvPOnline/PauseMenuPvPOnline.xml",
        "data/ui/PlayMenu/PlayMenu.xml", "data/ui/PlayMenu/PvPMatchmaker.xml", "data/ui/Spellbook/Spellbook.xml",
        "data/ui/StartGame/StartGame.xml", "data/ui/TutorialMenus/Stage1.xml", "data/ui/TutorialMenus/Stage2.xml",
        "data/ui/TutorialMenus/Stage3.xml", "data/ui/TutorialMenus/Stage4.xml",
        "data/ui/TutorialMenus/TutorialStageNTarget.xml"};
    for (const char* path : layouts) {
        SCOPED_TRACE(path);
        auto* layout = tq::resourceCast<tq::UIComponent>(rig().resources.get(path));
        ASSERT_NE(layout, nullptr);
        layout->release();
        rig().ui.root.addChild(layout);
        std::function<void(tq::UIComponent&)> check = [&](tq::UIComponent& c) {
            if (dynamic_cast<tq::UITextComponent*>(&c)) {
                const tq::Vector3 scale = c.localTransform.world().scale;
                EXPECT_NEAR(scale.x / scale.y, 1.0f, 0.02f) << c.getPath();
            }
            for (tq::UIComponent* child : c.children)
                check(*child);
        };
        check(*layout);
        layout->detach();
        delete layout;
    }
}

} // namespace
