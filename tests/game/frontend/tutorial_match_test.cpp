// The second tutorial as a player meets it: chosen on the play menu, played in the application's
// window with its match view, its screens and its interface, the skill key pressed through the
// keyboard feed and gameplay.kctx, the pages' OK button clicked through the mouse feed.
#include "engine/core/game_clock.h"
#include "engine/platform/virtual_keys.h"
#include "game/app/system_provider_win32.h"
#include "game/match/game_module.h"
#include "game/match/game_screens.h"
#include "game/presentation/hud_skill_bar_body.h"
#include "game/rules/cooldown.h"
#include "game/rules/game_player.h"
#include "game/rules/match_world.h"
#include "game/rules/skill.h"
#include "game/rules/tutorial_stages.h"
#include "tests/game/frontend/play_menu_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace {

using State = LobbyState;

class TutorialMatchGlTest : public tq::test::WindowedMatchFixture {
protected:
    void TearDown() override {
        setMatchScale(1.0f);
        WindowedMatchFixture::TearDown();
    }

    // The play menu after the first tutorial selects the second; its normal button starts it
    // without a draft.
    void enterSecondTutorial() {
        clickOn(provider_.uiManager.root.findByName<tq::UIComponent>("MainPSIntro_Background"));
        advance(0.6);
        profile().stars[campaignId("01 - Tutorial.xml")] = 2;
        profile().lastPlayedBrall = static_cast<int32_t>(campaignId("01 - Tutorial.xml"));
        show();
        ASSERT_EQ(menu().selectedButton, menu().campaignList.at(1).button);
        std::vector<tq::UIComponent*> normal;
        menu().root->findAllById(tq::hashString("PlayMenu_NormalBtn"), normal);
        const auto shown = std::find_if(normal.begin(), normal.end(), [](tq::UIComponent* c) { return c->isActive(); });
        ASSERT_NE(shown, normal.end());
        clickOn(*shown);
        ASSERT_TRUE(tq::test::pollUntil([&] {
            advance(0.05);
            return lobby().state == State::InMatch && module().running;
        }));
        stage_ = findStage();
        ASSERT_NE(stage_, nullptr);
    }
    GameModule& module() { return GameModule::instance(); }
    GamePlayer& side(int number) { return *module().player(number); }
    GETutorial2* findStage() {
        for (const std::unique_ptr<Effect>& effect : module().world().effects())
            if (auto* stage = dynamic_cast<GETutorial2*>(effect.get()))
                return stage;
        return nullptr;
    }
    // Side 1's skills charged and cooled down, as if it had waited.
    void readySideOne() {
        for (const std::unique_ptr<Skill>& skill : side(1).skills) {
            skill->charge = 1;
            skill->cooldown->reset();
        }
        side(1).globalCooldown->reset();
    }
    tq::UIComponent* page(const char* name) { return stage_->ui()->findByName<tq::UIComponent>(name); }
    static bool shown(const tq::UIComponent* c) { return c && c->isActive() && c->alpha > 0.95f; }

    // The match's channels (the stages' timers on 1, the simulation, units and play) run at the
    // scale of the wall clock's time.
    static void setMatchScale(float scale) {
        for (const uint32_t channel : {1u, 3u, 7u, SystemProviderWin32::kSimulationChannel})
            tq::GameClock::instance().channels[channel].scale = scale;
    }
    // Frames with the interface's clock moving, so that fades end, until the condition holds.
    bool advanceUntil(const std::function<bool()>& done) {
        return tq::test::pollUntil([&] {
            advance(0.05);
            return done();
        });
    }
    // A press of the keyboard's key and the frames a fade of the interface takes.
    void pressKey(uint32_t virtualKey) {
        press(virtualKey);
        for (int f = 0; f < 20; ++f)
            advance(0.05);
    }
    // A click of the mouse's left key on the page's OK button, as the view shows it.
    void clickOk(const char* name) {
        tq::UIComponent* ok = page(name)->findByName<tq::UIComponent>("Tooltip_OkBtn");
        ASSERT_NE(ok, nullptr) << name;
        ok->refreshHitBox();
        const tq::Vector3 low = ok->hitBox.minimum(), high = ok->hitBox.maximum();
        const tq::UIManager& ui = provider_.uiManager;
        const float x = (low.x + high.x) / 2 / ui.viewAspect, y = (low.y + high.y) / 2;
        advance(0.6);
        click(x, y);
        for (int f = 0; f < 20; ++f)
            advance(0.05);
    }
    // The drawn frame's pixels in the page's middle, a tenth of the view wide and high.
    std::vector<uint8_t> middleOf(tq::UIComponent* c) {
        c->refreshHitBox();
        const tq::Vector3 p = c->hitBox.worldTransform().position;
        const int x = static_cast<int>(p.x / provider_.uiManager.viewAspect * kWidth);
        const int y = static_cast<int>(p.y * kHeight);
        const int w = kWidth / 10, h = kHeight / 10;
        std::vector<uint8_t> rgba(static_cast<size_t>(w * h * 4));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(x - w / 2, y - h / 2, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    // Pixels of two readbacks that differ clearly (the scenery under the page is not black).
    static int changedPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        int changed = 0;
        for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
            changed += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 48;
        return changed;
    }

    GETutorial2* stage_ = nullptr;
};

// The skill key casts until page a shows; page a then stands over the drawn match, which stands
// still; OK, the skill key and OK again turn a, b and c without a cast; the match runs on and a
// fourth turn does nothing; the unload leaves no panel behind.
TEST_F(TutorialMatchGlTest, PagesStandOverTheMatchAndTurnByMouseAndKey) {
    enterSecondTutorial();
    auto* bar = dynamic_cast<SkillBarBody*>(&side(1).skillBar());
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->bar().isActive()) << "the begin shows the player's skill bar";
    // Slowly, so that on a busy machine no unit of the computer's brings page a before the key.
    setMatchScale(0.05f);
    // The Right key takes side 1 into key selection on its second skill, a unit without air.
    readySideOne();
    pressKey(tq::vk::kRight);
    ASSERT_TRUE(side(1).keySelection);
    ASSERT_EQ(side(1).selectedSlot, 1);
    pressKey(tq::vk::kSpace);
    EXPECT_EQ(side(1).unitsSpawned, 1) << "the skill key reaches the controls before a page shows";
    EXPECT_LT(side(1).skills[1]->charge, 1.0f);

    frame();
    const std::vector<uint8_t> before = middleOf(page("TutorialStage2a"));
    setMatchScale(20.0f);
    ASSERT_TRUE(advanceUntil([&] { return module().paused; }));
    setMatchScale(1.0f);
    tq::UIComponent* pageA = page("TutorialStage2a");
    ASSERT_TRUE(advanceUntil([&] { return shown(pageA); }));
    auto* screens = dynamic_cast<GameScreens*>(&module().screens());
    ASSERT_NE(screens, nullptr);
    ASSERT_NE(screens->end.pauseLayout, nullptr);
    EXPECT_FALSE(screens->end.pauseLayout->isActive() && screens->end.pauseLayout->alpha > 0.05f)
        << "a tutorial offers no difficulty, so its pause shows no pause panel";
    const double played = tq::GameClock::instance().channelTime(7);
    for (int f = 0; f < 120; ++f)
        frame();
    EXPECT_EQ(tq::GameClock::instance().channelTime(7), played) << "the match stands while the page waits";
    const std::vector<uint8_t> withPage = middleOf(pageA);
    const int pageChanged = changedPixels(before, withPage);
    EXPECT_GT(pageChanged, static_cast<int>(before.size() / 4 / 4)) << "page a covers its region of the drawn match";

    clickOk("TutorialStage2a");
    EXPECT_EQ(stage_->step, 2);
    EXPECT_TRUE(shown(page("TutorialStage2b")));
    const auto cast = side(1).unitsSpawned;
    const std::array<float, 2> charges = {side(1).skills[0]->charge, side(1).skills[1]->charge};
    pressKey(tq::vk::kSpace);
    EXPECT_EQ(stage_->step, 3);
    EXPECT_TRUE(shown(page("TutorialStage2c")));
    EXPECT_EQ(side(1).unitsSpawned, cast) << "the key turned the page and cast nothing";
    EXPECT_EQ(side(1).skills[0]->charge, charges[0]);
    EXPECT_EQ(side(1).skills[1]->charge, charges[1]);
    EXPECT_TRUE(module().paused);

    frame();
    const std::vector<uint8_t> withPageC = middleOf(pageA);
    clickOk("TutorialStage2c");
    EXPECT_EQ(stage_->step, 4);
    EXPECT_FALSE(module().paused);
    EXPECT_GT(tq::GameClock::instance().channelTime(7), played);
    const std::vector<uint8_t> after = middleOf(pageA);
    EXPECT_GT(changedPixels(withPage, after), pageChanged / 2) << "the pages are gone from the drawn frame";
    EXPECT_GT(changedPixels(withPageC, after), pageChanged / 2) << "the pages are gone from the drawn frame";
    // The key is the controls' again.
    readySideOne();
    pressKey(tq::vk::kSpace);
    EXPECT_EQ(stage_->step, 4) << "a fourth turn does nothing";
    EXPECT_FALSE(module().paused);
    EXPECT_EQ(side(1).unitsSpawned, cast + 1);

    module().unload();
    EXPECT_EQ(provider_.uiManager.root.findByName<tq::UIComponent>("TutorialStage1CombatWheel"), nullptr)
        << "the unload took the stage's panel from the interface";
}

} // namespace
