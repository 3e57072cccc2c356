#include "game/match/game_end_menu.h"

#include "engine/animation/tween_animator.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/sound/sound_map.h"
#include "engine/sound/sound_source.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_messages.h"
#include "engine/ui/ui_pointer.h"
#include "game/match/game_profile.h"
#include "game/match/match_screen_layouts.h"

#include <cstring>
#include <string>

namespace {

constexpr float kPanelFade = 0.2f;

const char* endLayoutPath(const GameProfile& profile) {
    if (profile.players[0].ai != profile.players[1].ai)
        return GameEndMenu::kPvELayoutPath;
    return profile.online ? GameEndMenu::kOnlineLayoutPath : GameEndMenu::kVersusLayoutPath;
}

void fadeOutWithDepop(tq::UIComponent& panel) {
    panel.fadeAlpha(kPanelFade, false);
    panel.getTweenAnimator().playScript("Depop");
}

tq::UIComponent* clickedComponent(const tq::Message& message) {
    tq::UIComponent* component = nullptr;
    std::memcpy(&component, message.payload + tq::ui_message::kComponentOffset, sizeof component);
    return component;
}

// Active and shown, itself and every ancestor, and inside the interface's tree.
bool fullyShown(const tq::UIComponent& c) { return c.isActive() && c.isShown() && c.parent != nullptr; }

} // namespace

void postMatchMessage(const char* name) {
    if (tq::MessageBus* bus = tq::MessageBus::global.load())
        bus->enqueue(tq::Message(name));
}

GameEndMenu::~GameEndMenu() { unload(); }

void GameEndMenu::load(const GameProfile& definition) {
    unload();
    profile = &definition;
    tq::ResourceManager& resources = services_.resources;
    const char* endPath = endLayoutPath(definition);
    layout = takeLayout(resources, endPath);
    pauseLayout = takeLayout(resources, definition.online ? kOnlinePauseLayoutPath : kPauseLayoutPath);
    soundMap = tq::resourceCast<tq::SoundMap>(resources.get(kSoundMapPath));
    if (layout)
        layout->setActive(false);
    // The pause panel fades in from nothing each time it shows.
    if (pauseLayout) {
        pauseLayout->setAlpha(0.0f, true);
        pauseLayout->setActive(false);
    }
    buildSounds();
    takeWarnings();
    subscribeButtons();
}

// Each source is a fresh one: the registry forgets it as soon as it is made.
void GameEndMenu::buildSounds() {
    if (!layout)
        return;
    for (tq::SoundSource*& source : sounds) {
        source = layoutSoundSource(services_.resources, kPvELayoutPath, *layout);
        if (!source)
            continue;
        services_.resources.release(source);
        if (source->ownership() != tq::ResourceOwnership::Parent)
            ownedSounds_.push_back(source);
    }
}

void GameEndMenu::takeWarnings() {
    if (!layout)
        return;
    const char* names[] = {"EndGamePvE_RetryWarning", "EndGamePvE_RetryWarningCampaign",
                           "EndGamePvE_RetryWarningCampaignEasy"};
    tq::UIComponent** panels[] = {&retryWarning, &retryWarningCampaign, &retryWarningCampaignEasy};
    for (size_t i = 0; i < 3; ++i) {
        *panels[i] = layout->findByName<tq::UIComponent>(names[i]);
        if (*panels[i])
            (*panels[i])->detach();
    }
}

void GameEndMenu::onButton(const char* name, void (GameEndMenu::*action)(const tq::Message&)) {
    subscriptions.addFromSender(tq::ui_message::kOnPointerUp, tq::hashString(name),
                                [this, action](const tq::Message& message) {
                                    if (tq::isUIClick(message, 0))
                                        (this->*action)(message);
                                    return true;
                                });
}

void GameEndMenu::subscribeButtons() {
    subscriptions.clear();
    onButton("EndGamePvE_PauseBtn", &GameEndMenu::onPauseButton);
    onButton("EndGamePvE_MenuBtn", &GameEndMenu::onMenuButton);
    onButton("EndGamePvPOnline_FinishPvPBtn", &GameEndMenu::onMenuButton);
    onButton("EndGamePvE_RestartBtn", &GameEndMenu::onRestartButton);
    onButton("EndGamePvE_RetryBtn", &GameEndMenu::onRetryButton);
    onButton("EndGamePvE_RedraftBtn", &GameEndMenu::onRedraftButton);
    onButton("EndGamePvE_ReduceBtn", &GameEndMenu::onReduceButton);
    onButton("EndGamePvE_CancelBtn", &GameEndMenu::onCancelButton);
    onButton("MainMenu_OptionsBtn", &GameEndMenu::onOptionsButton);
    subscriptions.addFromSender(tq::hashString("OptionsPopupClosed"), tq::kAnySender, [this](const tq::Message&) {
        for (tq::UIComponent* c : {layout, pauseLayout, retryWarning, retryWarningCampaign, retryWarningCampaignEasy})
            if (c)
                c->refresh();
        // The options button hid the end screen; without this the ended match would have no way out.
        if (endHiddenForOptions && layout)
            layout->setActive(true);
        endHiddenForOptions = false;
        return true;
    });
}

void GameEndMenu::unload() {
    for (tq::UIComponent** c : {&retryWarning, &retryWarningCampaign, &retryWarningCampaignEasy, &layout, &pauseLayout}) {
        if (*c) {
            (*c)->detach();
            delete *c;
            *c = nullptr;
        }
    }
    for (tq::SoundSource* source : ownedSounds_)
        delete source;
    ownedSounds_.clear();
    sounds.fill(nullptr);
    soundMap = nullptr;
    subscriptions.clear();
    revealTimer.stop();
    starTimer.stop();
    endHiddenForOptions = false;
}

std::array<tq::UIComponent*, 3> GameEndMenu::warnings() const {
    return {retryWarning, retryWarningCampaign, retryWarningCampaignEasy};
}

bool GameEndMenu::pauseFullyShown() const { return pauseLayout && fullyShown(*pauseLayout); }

void GameEndMenu::setPausePanelVisible(bool visible) {
    if (!pauseLayout || !profile || (profile->difficultyShow == 0 && !profile->online))
        return;
    const bool wasShown = pauseFullyShown();
    if (!pauseLayout->parent)
        services_.ui.root.addChild(pauseLayout);
    closeWarnings();
    pauseLayout->fadeAlpha(kPanelFade, visible);
    if (tq::UIComponent* back = pauseLayout->findByName<tq::UIComponent>("PauseMenuPvE_Fons"))
        back->getTweenAnimator().playScript(visible ? "Pop" : "Depop");
    if (visible || wasShown)
        playSound(visible ? "PauseIn" : "PauseOut", 0);
    if (profile->online) {
        if (tq::UIComponent* restart = pauseLayout->findByName<tq::UIComponent>("EndGamePvE_RestartBtn")) {
            restart->fadeHSL(0.01f, false);
            restart->setInteraction(tq::ui_interaction::kPointer, false);
        }
    }
    if (profile->players[0].ai && profile->players[1].ai) {
        for (size_t slot = 0; slot < 2 && slot < services_.ui.pointers.size(); ++slot)
            if (tq::UIPointer* pointer = services_.ui.pointers[slot])
                pointer->enabled = true;
    }
}

void GameEndMenu::togglePausePanel() { setPausePanelVisible(!pauseFullyShown()); }

void GameEndMenu::showEnd() {
    if (!layout)
        return;
    if (!layout->parent)
        services_.ui.root.addChild(layout);
    layout->setActive(true);
}

void GameEndMenu::hideEnd() {
    if (layout)
        layout->setActive(false);
    endHiddenForOptions = false;
}

void GameEndMenu::closeWarnings() {
    for (tq::UIComponent* panel : warnings())
        if (panel)
            fadeOutWithDepop(*panel);
}

// ---------------------------------------------------------------------------------------------
// Buttons

void GameEndMenu::onPauseButton(const tq::Message&) {
    if (profile && profile->online)
        togglePausePanel();
    else
        postMatchMessage("GameModule_Pause");
}

// A click while the button is still fading in does nothing.
void GameEndMenu::onMenuButton(const tq::Message& message) {
    const tq::UIComponent* clicked = clickedComponent(message);
    if (clicked && clicked->alpha > 0.9f)
        postMatchMessage("GameModule_Finished");
}

void GameEndMenu::onRestartButton(const tq::Message&) { requestRestart(); }
void GameEndMenu::onRetryButton(const tq::Message&) { hidePanelAndPost("GameModule_Restart"); }
void GameEndMenu::onRedraftButton(const tq::Message&) { hidePanelAndPost("GameModule_Redraft"); }
void GameEndMenu::onReduceButton(const tq::Message&) { hidePanelAndPost("GameModule_Reduce"); }
void GameEndMenu::onCancelButton(const tq::Message&) { closeWarnings(); }

// The front end opens its options popup on the same button; its closing brings the screen back.
void GameEndMenu::onOptionsButton(const tq::Message&) {
    if (!layout)
        return;
    endHiddenForOptions = endHiddenForOptions || layout->isActive();
    layout->setActive(false);
}

void GameEndMenu::hidePanelAndPost(const char* message) {
    setPausePanelVisible(false);
    postMatchMessage(message);
}

void GameEndMenu::requestRestart() {
    if (!profile)
        return;
    if (!profile->confirmRestart) {
        postMatchMessage("GameModule_Restart");
        return;
    }
    tq::UIComponent* panel = nullptr;
    if (profile->eliteMatch) {
        if (tq::StringTable* table = services_.strings.load())
            table->set("RetryWarningText", profile->rewarded ? "@BeatenRetryMsg@" : "@RedraftRetryMsg@");
        panel = retryWarning;
    } else {
        panel = profile->difficulty != 0 && profile->difficultyShow == 2 ? retryWarningCampaign : retryWarningCampaignEasy;
    }
    if (!panel) {
        tq::logLine("End screen: the restart warning is missing from the layout; no warning shown");
        return;
    }
    showWarning(*panel);
}

void GameEndMenu::showWarning(tq::UIComponent& panel) {
    tq::UIComponent* host = pauseLayout && pauseLayout->isActive() && pauseLayout->parent ? pauseLayout : layout;
    if (!host)
        return;
    if (panel.parent != host) {
        panel.detach();
        host->addChild(&panel);
    }
    panel.setAlpha(0.0f, true);
    panel.refresh();
    panel.fadeAlpha(kPanelFade, true);
    panel.getTweenAnimator().playScript("Pop");
}

// ---------------------------------------------------------------------------------------------
// Results

tq::UIComponent* GameEndMenu::endPart(std::string_view name) const {
    return layout ? layout->findByName<tq::UIComponent>(name) : nullptr;
}

void GameEndMenu::openResults(std::string_view background) {
    background_ = background;
    for (std::string_view name : {background, std::string_view("EndGamePvE_Light"), std::string_view("EndGamePvE_WhiteText"),
                                  std::string_view("EndGamePvE_OrangeText"), std::string_view("EndGamePvE_TooltipText")}) {
        if (tq::UIComponent* part = endPart(name))
            part->setAlpha(0.0f, true);
    }
    for (const char* name : {"EndGamePvE_WhiteText", "EndGamePvE_OrangeText"}) {
        if (tq::UIComponent* text = endPart(name)) {
            text->fadeAlpha(0.5f, true);
            text->getTweenAnimator().playScript("Pop");
        }
    }
    revealTimer.start(1.0, kRevealChannel, [this](const tq::Message& message) { return revealResults(message); });
    showScoreLabels();
}

bool GameEndMenu::revealResults(const tq::Message&) {
    if (tq::UIComponent* back = endPart(background_)) {
        back->fadeAlpha(1.0f, true);
        back->getTweenAnimator().playScript("Pop");
    }
    if (tq::UIComponent* light = endPart("EndGamePvE_Light"))
        light->fadeAlpha(2.0f, true);
    if (tq::UIComponent* tooltip = endPart("EndGamePvE_TooltipText"))
        tooltip->fadeAlpha(2.0f, true);
    return true;
}

// Two combat labels, then the endless one, then the attack one: the mode picks which show.
void GameEndMenu::showScoreLabels() {
    if (!layout || !profile)
        return;
    std::vector<tq::UIComponent*> labels;
    for (const char* name : {"EndGame_CombatScore", "EndGame_EndlessScore", "EndGame_AttackScore"})
        layout->findAllById(tq::hashString(name), labels);
    for (tq::UIComponent* label : labels)
        label->setActive(false);
    auto show = [&labels](size_t index) {
        if (index < labels.size())
            labels[index]->setActive(true);
    };
    switch (profile->gameMode) {
    case 0: case 1: case 4: case 5: show(0); show(1); break;
    case 2: show(2); break;
    case 3: show(3); break;
    default: break;
    }
}

void GameEndMenu::showVersusResults(int32_t result) {
    openResults("EndGamePvP_Background");
    popWinnerScore(result);
}

void GameEndMenu::popWinnerScore(int32_t result) {
    if (result == 0)
        return;
    if (tq::UIComponent* score = endPart(result == 1 ? "BluePvPScore" : "RedPvPScore"))
        score->getTweenAnimator().playScript("Pop");
    playSound("ScorePvP", 3);
}

void GameEndMenu::playSound(const char* name, size_t index) {
    tq::SoundSource* source = index < sounds.size() ? sounds[index] : nullptr;
    if (!source)
        return;
    if (soundMap) {
        const std::vector<tq::SoundBuffer*>& variants = soundMap->lookup(name);
        if (!variants.empty()) {
            source->setBuffer(variants[random_.u32() % variants.size()]);
            source->rewind();
            source->play();
        }
    }
    const float effects = services_.effectsVolume ? *services_.effectsVolume : 1.0f;
    const float master = services_.masterVolume ? *services_.masterVolume : 1.0f;
    source->setVolume(effects * master);
}
