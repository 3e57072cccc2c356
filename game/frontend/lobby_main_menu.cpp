// The intro and the main menu: the wiring of the front end once the main menu has loaded, the
// main menu's buttons, its hidden debug match buttons, the texts refreshed after the options and
// profile popups, and the click of every button.
#include "game/frontend/lobby_module.h"

#include "engine/core/message_bus.h"
#include "engine/core/random.h"
#include "engine/core/string_table.h"
#include "engine/sound/sound_map.h"
#include "engine/sound/sound_source.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_messages.h"
#include "engine/ui/ui_text_component.h"
#include "game/match/game_module.h"
#include "game/player/player_profile.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using State = LobbyState;

constexpr const char* kPressText = "MainPSIntro_PressText";
constexpr float kPressFade = 0.3f;
constexpr float kIntroFade = 0.5f;
constexpr const char* kDebugButton = "Debug_MenuBtn";
// The names the debug buttons take, "Match 1" to "Match 10", are looked for again after a
// language change.
constexpr int kDebugLabels = 10;

std::string matchLabel(size_t n) { return "Match " + std::to_string(n); }

tq::UIComponent* findIn(tq::UIComponent* screen, std::string_view name) {
    return screen ? screen->findByName<tq::UIComponent>(name) : nullptr;
}

void showLabel(tq::UIComponent& button, const std::string& label) {
    std::vector<tq::UITextComponent*> texts;
    button.collectByType(texts);
    if (texts.empty())
        return;
    texts.front()->sourceText = label;
    texts.front()->setText(label);
}

} // namespace

void LobbyModule::wireMainMenu() {
    gameThread_.check();
    if (tq::UIComponent* press = findIn(introScreen, kPressText))
        press->fadeAlpha(kPressFade, true);
    if (mainMenuScreen) {
        mainMenuScreen->setActive(false);
        services_.ui.root.addChild(mainMenuScreen);
    }
    refreshVersusButton();
    subscribeMainMenuButtons();
    wireDebugButtons();
    subscribeScreenClicks();
    subscribeStateMessages();
    subscribeClickSound();
    subscribeInputActions();
}

void LobbyModule::showMainMenu() {
    if (mainMenuScreen)
        mainMenuScreen->setActive(true);
    refreshVersusButton();
}

// Versus is open once any slot has reached it in the campaign; closed, it is grey and deaf.
void LobbyModule::refreshVersusButton() {
    tq::UIComponent* versus = findIn(mainMenuScreen, "MainMenu_VersusBtn");
    if (!versus)
        return;
    bool unlocked = false;
    for (uint32_t slot = 0; services_.system && slot < FrontEndSystem::kProfileSlots; ++slot)
        unlocked = unlocked || services_.system->profile(slot).arcadeUnlocked;
    showVersusAvailability(*versus, unlocked ? VersusAvailable::Yes : VersusAvailable::No);
}

void LobbyModule::showVersusAvailability(tq::UIComponent& versus, VersusAvailable available) {
    const bool open = available == VersusAvailable::Yes;
    versus.fadeHSL(versus.hslFadeTime, open);
    versus.setInteraction(tq::ui_interaction::kPointer, open);
}

void LobbyModule::subscribeMainMenuButtons() {
    subscribeClick("MainPSIntro_Background", [this] { leaveIntro(); });
    subscribeClick("MainMenu_PlayBtn", [this] {
        // A click handled after the main menu has gone (pressed as it closed) asks for nothing:
        // the play menu would load again over the shown one.
        if (!mainMenuScreen || mainMenuScreen->isActive())
            beginTransition(State::ToPlayMenu);
    });
    subscribeClick("MainMenu_VersusBtn", [this] {
        usePlayerCursors(LocalPlayer::Yes, LocalPlayer::Yes);
        controlSelection.build();
        controlSelection.open();
    });
    subscribeClick("MainMenu_ChangeBtn", [this] {
        profileSelection.load(menuServices_);
        profileSelection.open();
    });
    subscribe("ProfilePopupClosed", [this](const tq::Message&) {
        onProfilePopupClosed();
        return true;
    });
    subscribe("OptionsPopupClosed", [this](const tq::Message&) {
        onOptionsPopupClosed();
        return true;
    });
    subscribeClick("MainMenu_CreditsBtn", [this] {
        credits.load(menuServices_);
        services_.ui.root.addChild(credits.root);
        beginTransition(State::ToCredits);
    });
    subscribeClick("MainMenu_OptionsBtn", [this] {
        options.load(menuServices_);
        if (!options.root)
            return;
        services_.ui.root.addChild(options.root);
        options.showPopup(true);
    });
    subscribeClick("PlayMenu_AchievementsBtn", [this] {
        achievements.load(menuServices_);
        services_.ui.root.addChild(achievements.root);
        beginTransition(State::ToAchievements);
    });
    // The game quits as when its window closes: the frame loop ends and the shut-down waits for
    // the saves.
    subscribeClick("MainMenu_ExitBtn", [this] {
        if (services_.requestQuit)
            services_.requestQuit();
    });
}

// The intro fades out over the main menu, which shows; the state stays.
void LobbyModule::leaveIntro() {
    if (introScreen)
        introScreen->fadeAlpha(kIntroFade, false);
    if (mainMenuScreen)
        mainMenuScreen->setActive(true);
}

// Each "Debug_MenuBtn" of the main menu, in search order, becomes "Match n", hidden, and loads
// "data/game<n>.xml" in place of the prepared match.
void LobbyModule::wireDebugButtons() {
    if (!mainMenuScreen)
        return;
    std::vector<tq::UIButton*> buttons;
    mainMenuScreen->findAllById(tq::hashString(kDebugButton), buttons);
    for (size_t n = 1; n <= buttons.size(); ++n) {
        tq::UIButton& button = *buttons[n - 1];
        const std::string label = matchLabel(n);
        showLabel(button, label);
        button.nameId = tq::hashString(label);
        button.setActive(false);
        subscribeClick(label, [this, n] {
            if (tq::StringTable* strings = services_.strings.load())
                strings->set("gameToLoad", "data/game" + std::to_string(n) + ".xml");
            beginTransition(State::ToMatch);
        });
    }
}

void LobbyModule::onProfilePopupClosed() {
    if (tq::UIComponent* name = findIn(mainMenuScreen, "MainMenu_ChooseUserNameText"))
        name->refresh();
    profileSelection.dropPopup();
}

// The texts of the main menu and the external layer in the language the options may have changed.
void LobbyModule::onOptionsPopupClosed() {
    const PlayerProfile* profile = services_.currentProfile;
    tq::StringTable* strings = services_.strings.load();
    if (profile && strings)
        strings->set("UserName", "@" + profile->userName + "Element@");
    if (mainMenuScreen)
        mainMenuScreen->refresh();
    if (externalLayer)
        externalLayer->refresh();
    for (int n = 1; n <= kDebugLabels; ++n) {
        const std::string label = matchLabel(static_cast<size_t>(n));
        if (tq::UIComponent* button = findIn(mainMenuScreen, label))
            showLabel(*button, label);
    }
}

// Every button's release clicks, in the front end and in a paused match, whatever key or place.
void LobbyModule::subscribeClickSound() {
    messageSubscriptions.push_back(
        services_.bus.subscribe(tq::ui_message::kOnPointerUp, tq::kAnySender, [this](const tq::Message& m) {
            tq::UIComponent* component = nullptr;
            std::memcpy(&component, m.payload + tq::ui_message::kComponentOffset, sizeof component);
            if (tq::componentCast<tq::UIButton>(component))
                playClickSound();
            return true;
        }));
}

void LobbyModule::playClickSound() {
    const GameModule* match = services_.match;
    if ((match && match->inProgress && !match->paused) || !menuSoundSource)
        return;
    static const std::vector<tq::SoundBuffer*> kNone;
    const std::vector<tq::SoundBuffer*>& clicks = uiSounds ? uiSounds->lookup("Click") : kNone;
    if (!clicks.empty()) {
        menuSoundSource->setBuffer(clicks[tq::RandomU32() % clicks.size()]);
        menuSoundSource->rewind();
        menuSoundSource->play();
    }
    if (services_.system)
        menuSoundSource->setVolume(services_.system->volume(FrontEndSystem::Volume::Effects) *
                                   services_.system->volume(FrontEndSystem::Volume::Master));
}
