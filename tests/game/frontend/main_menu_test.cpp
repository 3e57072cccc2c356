// The intro and the main menu as a player meets them: the real layouts, clicks through the mouse
// feed, the drawn frame read back and the click sound on the loopback device.
#include "engine/sound/sound_source.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_pointer.h"
#include "engine/ui/ui_soft_pointer.h"
#include "engine/ui/ui_states.h"
#include "engine/ui/ui_std_component.h"
#include "game/match/game_module.h"
#include "tests/game/frontend/menus_fixture.h"
#include "tests/support/loopback_audio.h"
#include "tests/support/poll_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using State = LobbyState;

class MainMenuGlTest : public tq::test::MenusFixture {
protected:
    // The mean saturation (largest channel less smallest) of the component's middle third.
    int saturation(std::string_view name) {
        const tq::Vector2 at = middleOf(name);
        const int x = static_cast<int>(at.x * kWidth), y = static_cast<int>(at.y * kHeight);
        int sum = 0, count = 0;
        for (int dx = -4; dx <= 4; ++dx) {
            const std::array<uint8_t, 3> rgb = pixel(x + dx, y);
            sum += *std::max_element(rgb.begin(), rgb.end()) - *std::min_element(rgb.begin(), rgb.end());
            ++count;
        }
        return sum / count;
    }
    // Whether a click plays; it is then played to its end, and a frame lets the sound go.
    bool clicked() {
        tq::SoundSource* source = lobby().menuSoundSource;
        if (!source || source->source == 0)
            return false;
        // A streamed sound starts once a worker has filled its first buffers: asked to play counts.
        const bool heard = source->sounding() || source->playing;
        // A streamed sound is refilled by the frames from what its worker has decoded: on a busy
        // machine the worker may lag the device by seconds, and a stream that ran dry plays again
        // once refilled, so the end is awaited, not counted.
        const bool ended = tq::test::pollUntil([&] {
            if (!source->sounding())
                return true;
            audio_.render(tq::test::kTestRate / 10);
            frame();
            return false;
        }, std::chrono::seconds(60));
        EXPECT_TRUE(ended) << "the click still plays";
        return heard;
    }
    // The play menu through the main menu's button, as a player with experience opens it (not the
    // first match).
    void reachPlayMenu() {
        reachMainMenu();
        profile().pve = 270;
        clickOn("MainMenu_PlayBtn");
        ASSERT_TRUE(tq::test::pollUntil([&] {
            advance(0.05);
            return lobby().state == State::PlayMenuShown && !lobby().curtain->isActive();
        }));
    }
    // Back to the main menu, as the play menu's back button goes.
    void backToMainMenu() {
        lobby().beginTransition(State::ToMainMenu);
        ASSERT_TRUE(tq::test::pollUntil([&] {
            advance(0.05);
            return lobby().state == State::MainMenuShown && !lobby().curtain->isActive();
        }));
        advance(0.3);
    }

    // Current for the process before the provider makes its sources.
    tq::test::LoopbackAudio audio_;
};

// The prompt fades in once the main menu is ready; a click on the background fades the intro out
// over the main menu, which shows; the state stays.
TEST_F(MainMenuGlTest, AClickOnTheIntroShowsTheMainMenu) {
    loadFrontEnd();
    advance(3.0);
    tq::UIComponent* press = lobby().introScreen->findByName<tq::UIComponent>("MainPSIntro_PressText");
    ASSERT_NE(press, nullptr);
    EXPECT_EQ(press->alphaTween, nullptr) << "no fade before \"MainMenuReady\"";
    advance(0.1);
    ASSERT_NE(press->alphaTween, nullptr);
    advance(0.2);
    advance(0.2);
    EXPECT_EQ(press->alpha, 1.0f);
    EXPECT_EQ(lobby().state, State::IntroShown);
    tq::UIComponent* menu = lobby().mainMenuScreen;
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->parent, &provider_.uiManager.root);
    EXPECT_FALSE(menu->isActive());

    clickOn("MainPSIntro_Background");
    EXPECT_TRUE(menu->isActive());
    advance(0.25);
    EXPECT_GT(lobby().introScreen->alpha, 0.0f);
    EXPECT_LT(lobby().introScreen->alpha, 1.0f);
    advance(0.3);
    EXPECT_FALSE(lobby().introScreen->isActive());
    EXPECT_EQ(lobby().state, State::IntroShown);
    EXPECT_NE(shown("MainMenu_ChooseUserNameText").find("Water"), std::string::npos);
}

// Without a slot that has reached versus its button is grey and deaf; once a slot has, the next
// return to the main menu opens it, and a click opens the control selection.
TEST_F(MainMenuGlTest, VersusOpensOnceASlotHasUnlockedIt) {
    reachMainMenu();
    advance(0.3);
    EXPECT_LT(saturation("MainMenu_VersusBtn"), 20) << "grey";
    EXPECT_GT(saturation("MainMenu_PlayBtn"), 60) << "the other buttons keep their colour";
    clickOn("MainMenu_VersusBtn");
    EXPECT_EQ(provider_.uiManager.pointers[0], lobby().lobbyCursor) << "deaf";

    provider_.profiles[3].arcadeUnlocked = true;
    backToMainMenu();
    EXPECT_GT(saturation("MainMenu_VersusBtn"), 100) << "orange";
    clickOn("MainMenu_VersusBtn");
    advance(0.3);
    EXPECT_TRUE(lobby().controlSelection.isOpen());
}

// The button clicked to leave the main menu looks plain when the menu shows again, like the
// others, and the pointer shows its arrow: the pointer left the button as it was bound again.
TEST_F(MainMenuGlTest, TheButtonThatLeftTheMenuLooksPlainOnTheReturn) {
    reachPlayMenu();
    clickOn("PlayMenu_BackBtn");
    ASSERT_TRUE(tq::test::pollUntil([&] {
        advance(0.05);
        return lobby().state == State::MainMenuShown && !lobby().curtain->isActive();
    }));
    auto* play = static_cast<tq::UIStdComponent*>(find("MainMenu_PlayBtn"));
    EXPECT_FALSE(play->hovered);
    EXPECT_EQ(play->currentImage, play->stateImages.find(tq::ui_state::kIdle));
    mouseAt(0.9f, 0.1f);
    EXPECT_EQ(lobby().lobbyCursor->cursor(), tq::ui_cursor::kDefault) << "no hand off the buttons";
}

// The play menu's panels take no pointer, and neither do the front end's layers over every screen
// that lie there too: over the panels the pointer hovers nothing and shows its arrow.
TEST_F(MainMenuGlTest, NothingOverThePlayMenusPanelsTakesThePointer) {
    reachPlayMenu();
    // The selected match's description, the gap between the two panels, the rewards.
    const std::pair<float, float> panels[] = {{0.25f, 0.3f}, {0.5f, 0.17f}, {0.75f, 0.2f}};
    for (const auto& [x, y] : panels) {
        mouseAt(x, y);
        EXPECT_EQ(provider_.uiManager.pointers[0]->hoverTarget, nullptr) << x << ", " << y;
        EXPECT_EQ(lobby().lobbyCursor->cursor(), tq::ui_cursor::kDefault) << x << ", " << y;
    }
}

// Without a mouse: the arrow keys move the focus down the menu's buttons and Enter presses the
// focused one as a click would. The options popup opens, and there the focus reaches the popup's
// own buttons and arrows, never the menu's buttons it covers; OK closes it.
TEST_F(MainMenuGlTest, TheKeyboardMovesTheFocusAndPressesTheButtons) {
    reachMainMenu();
    advance(0.3);
    tq::UIPointer* pointer = provider_.uiManager.pointers[0];
    const auto focused = [&] { return pointer->focusTarget ? pointer->focusTarget->nameId : tq::NameId{}; };
    const auto focusOn = [&](const char* move, std::string_view name) {
        for (int step = 0; step < 8 && focused() != tq::hashString(name); ++step)
            fire(move);
        return focused() == tq::hashString(name);
    };
    ASSERT_TRUE(focusOn("Cursor0_FocusNextY", "MainMenu_OptionsBtn"));
    fire("Cursor0_FocusKey0");
    advance(0.5);
    tq::UIComponent* popup = lobby().options.root;
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->isActive()) << "Enter opened the options";

    std::vector<tq::NameId> reached;
    for (const char* move : {"Cursor0_FocusPrevY", "Cursor0_FocusNextY", "Cursor0_FocusPrevX", "Cursor0_FocusNextX"})
        for (int step = 0; step < 4; ++step) {
            fire(move);
            reached.push_back(focused());
        }
    for (const char* covered : {"MainMenu_PlayBtn", "MainMenu_OptionsBtn", "MainMenu_ExitBtn"})
        EXPECT_EQ(std::count(reached.begin(), reached.end(), tq::hashString(covered)), 0) << covered;
    // The volume's arrows take the focus and step as clicks do.
    provider_.masterVolume = 0.75f;
    ASSERT_TRUE(provider_.uiManager.tryFocus(find("OptionsPS_MasterLeft"), pointer));
    fire("Cursor0_FocusKey0");
    EXPECT_EQ(shown("OptionsPS_NumberMaster"), "70");
    ASSERT_TRUE(focusOn("Cursor0_FocusNextY", "OptionsPS_OK"));
    fire("Cursor0_FocusKey0");
    advance(1.0);
    EXPECT_FALSE(popup->isActive()) << "Enter on OK closed the options";
}

// Every button's release clicks, a double click's second release too, though it does nothing;
// a running match silences the click and its pause brings it back. Exit asks the game to quit.
TEST_F(MainMenuGlTest, ButtonsClickAndExitAsksToQuit) {
    ASSERT_TRUE(audio_.ready());
    int quits = 0;
    lobby().services().requestQuit = [&] { ++quits; };
    reachMainMenu();
    clicked();
    doubleClickOn("MainMenu_ExitBtn");
    EXPECT_EQ(quits, 1) << "the double click's second release does nothing";
    EXPECT_TRUE(clicked());

    clickOn("MainMenu_ExitBtn");
    EXPECT_TRUE(clicked()) << "one more";
    advance(1.0);
    clickOn("MainMenu_Background");
    EXPECT_FALSE(clicked()) << "no button";
    const float gain = provider_.effectsVolume * provider_.masterVolume;
    ALfloat heard = 0;
    alGetSourcef(lobby().menuSoundSource->source, AL_GAIN, &heard);
    EXPECT_FLOAT_EQ(heard, gain);

    GameModule& match = GameModule::instance();
    match.inProgress = true;
    advance(1.0);
    clickOn("MainMenu_ExitBtn");
    EXPECT_FALSE(clicked()) << "a running match";
    match.paused = true;
    advance(1.0);
    clickOn("MainMenu_ExitBtn");
    EXPECT_TRUE(clicked()) << "its pause";
    match.inProgress = match.paused = false;
    EXPECT_EQ(quits, 4);
}

// Buttons named "Debug_MenuBtn" become hidden "Match 1" to "Match 3", which load data/game1.xml
// to data/game3.xml; after a language change the main menu speaks it and they keep their labels.
TEST_F(MainMenuGlTest, DebugButtonsLoadNumberedMatchesAndKeepTheirLabels) {
    loadFrontEnd();
    tq::UIComponent* menu = lobby().mainMenuScreen;
    ASSERT_NE(menu, nullptr);
    std::vector<tq::UIButton*> debug;
    for (float x : {0.15f, 0.3f, 0.85f}) {
        auto* button = new tq::UIButton;
        button->nameId = tq::hashString("Debug_MenuBtn");
        button->setSize(0.1f, 0.1f);
        button->localTransform.moveTo({x, 0.9f, 0.1f});
        menu->addChild(button);
        debug.push_back(button);
    }
    // The first shows its label, the second's sits deeper, the third has none; as in a layout,
    // the labels take no pointer.
    auto* label = new tq::UITextComponent;
    debug[0]->addChild(label);
    auto* holder = new tq::UIComponent;
    auto* deeper = new tq::UITextComponent;
    holder->addChild(deeper);
    debug[1]->addChild(holder);
    for (tq::UIComponent* part : std::initializer_list<tq::UIComponent*>{label, holder, deeper})
        part->interaction = 0;
    advance(3.1);
    advance(0.5);
    passIntro();
    for (size_t n = 0; n < debug.size(); ++n) {
        EXPECT_EQ(debug[n]->nameId, tq::hashString("Match " + std::to_string(n + 1)));
        EXPECT_FALSE(debug[n]->isActive());
    }
    EXPECT_EQ(label->text(), "Match 1");
    EXPECT_EQ(deeper->text(), "Match 2");

    provider_.setLanguage("pc_fr");
    post("OptionsPopupClosed");
    frame();
    EXPECT_EQ(shown("MainMenu_PlayBtnLabel"), "Jouer");
    EXPECT_EQ(shown("MainMenu_ChooseUserNameText"), "Profil : Eau");
    EXPECT_EQ(label->text(), "Match 1");
    EXPECT_EQ(deeper->text(), "Match 2");

    // Nothing shows them; a debugging build would.
    debug[1]->setActive(true);
    clickOn("Match 2");
    EXPECT_EQ(strings().lookup("gameToLoad"), "data/game2.xml");
    EXPECT_EQ(lobby().state, State::ToMatch);
}

} // namespace
