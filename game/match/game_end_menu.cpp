/*
 * Runs the panels around the end of a match: the pause panel, the restart warnings and the results
 * screen. Loading takes the layouts and subscribes the buttons; what a button asks of the match
 * goes out as a message on the bus, while the panels are shown and hidden here. The results
 * methods fill the screen for their kind of match, and timers and tweens then reveal it step by
 * step from the stored payout or online result. Since these run on after the call, hideEnd and
 * unload both end them through stopResults.
 */
#include "game/match/game_end_menu.h"

#include "engine/animation/easing_curve.h"
#include "engine/animation/tween_animator.h"
#include "engine/animation/tween_manager.h"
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
#include "engine/ui/ui_progress_bar.h"
#include "game/player/achievements_control.h"
#include "game/match/game_profile.h"
#include "game/match/match_screen_layouts.h"
#include "game/match/net_link.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr float kPanelFade = 0.2f;

// One computer side out of two means a match against the computer. Two people or two computers
// fall through to the online or versus layout.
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

// Unloads first, so it can be called again for the next match. The definition is kept by address
// and must outlive its use here. The warnings are taken after the layouts since they come out of
// the end layout.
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
        // Sources owned by their parent are left to it; the rest go on the list that unload
        // deletes.
        if (source->ownership() != tq::ResourceOwnership::Parent)
            ownedSounds_.push_back(source);
    }
}

// Cuts the warnings loose from the end layout so that showWarning can hang them on either panel.
// While detached they are not found by a search of the layout, and unload has to delete them
// itself.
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

// Subscribes by the hash of the button's name, so same-named buttons on the pause panel and the
// end screen, such as the restart button, share one handler.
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
    // The warnings come before the panels: one that was shown is a child of a panel and must be
    // detached and deleted while that panel still exists.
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
    stopResults();
    endHiddenForOptions = false;
}

// A roll cut short still unlocks the levels it was to pass: they are the player's.
void GameEndMenu::stopResults() {
    // A tween that still has a manager has not finished, so this test must come before the removal
    // below. If the roll had already crossed its level, the same achievements are asked for a
    // second time.
    if (xpRollTween.getManager())
        unlockLevelsPassed(payout.before.level, payout.after.level);
    revealTimer.stop();
    starTimer.stop();
    for (tq::TweenTask<float>* tween : {&xpRollTween, &starTweens[0], &starTweens[1], &starTweens[2], &rematchTween})
        if (tq::TweenManager* manager = tween->getManager())
            manager->remove(tween);
}

std::array<tq::UIComponent*, 3> GameEndMenu::warnings() const {
    return {retryWarning, retryWarningCampaign, retryWarningCampaignEasy};
}

bool GameEndMenu::pauseFullyShown() const { return pauseLayout && fullyShown(*pauseLayout); }

// Fades the pause panel in or out and closes an open warning either way. An offline match with
// difficultyShow 0 has no pause panel, so the call does nothing there, not even close a warning.
void GameEndMenu::setPausePanelVisible(bool visible) {
    if (!pauseLayout || !profile || (profile->difficultyShow == 0 && !profile->online))
        return;
    // Read before the panel changes: hidePanelAndPost and showOnlineResults hide it without asking
    // whether it is up, and a panel that was not up must not play the closing sound.
    const bool wasShown = pauseFullyShown();
    if (!pauseLayout->parent)
        services_.ui.root.addChild(pauseLayout);
    closeWarnings();
    pauseLayout->fadeAlpha(kPanelFade, visible);
    if (tq::UIComponent* back = pauseLayout->findByName<tq::UIComponent>("PauseMenuPvE_Fons"))
        back->getTweenAnimator().playScript(visible ? "Pop" : "Depop");
    if (visible || wasShown)
        playSound(visible ? "PauseIn" : "PauseOut", 0);
    if (profile->online)
        greyRestart(pauseLayout, 0.01f);
    if (profile->players[0].ai && profile->players[1].ai) {
        for (size_t slot = 0; slot < 2 && slot < services_.ui.pointers.size(); ++slot)
            if (tq::UIPointer* pointer = services_.ui.pointers[slot])
                pointer->enabled = true;
    }
}

// A match that cannot restart: its restart button greys and takes no pointer. A negative time
// is the button's own colour-fade time.
void GameEndMenu::greyRestart(tq::UIComponent* root, float seconds) {
    tq::UIComponent* restart = root ? root->findByName<tq::UIComponent>("EndGamePvE_RestartBtn") : nullptr;
    if (!restart)
        return;
    restart->fadeHSL(seconds < 0 ? restart->hslFadeTime : seconds, false);
    restart->setInteraction(tq::ui_interaction::kPointer, false);
}

void GameEndMenu::togglePausePanel() { setPausePanelVisible(!pauseFullyShown()); }

void GameEndMenu::showEnd() {
    if (!layout)
        return;
    if (!layout->parent)
        services_.ui.root.addChild(layout);
    layout->setActive(true);
}

// A match begun again from its results: their roll, stars and sounds stay out of it.
void GameEndMenu::hideEnd() {
    if (layout)
        layout->setActive(false);
    // Cleared so that closing the options later does not bring the end screen up over the new
    // match.
    endHiddenForOptions = false;
    stopResults();
    for (tq::SoundSource* source : sounds)
        if (source)
            source->stop(tq::Detach::Immediate);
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
// These three post without asking; the check on confirmRestart belongs to requestRestart alone,
// which is what the restart button calls.
void GameEndMenu::onRetryButton(const tq::Message&) { hidePanelAndPost("GameModule_Restart"); }
void GameEndMenu::onRedraftButton(const tq::Message&) { hidePanelAndPost("GameModule_Redraft"); }
void GameEndMenu::onReduceButton(const tq::Message&) { hidePanelAndPost("GameModule_Reduce"); }
void GameEndMenu::onCancelButton(const tq::Message&) { closeWarnings(); }

// The front end opens its options popup on the same button; its closing brings the screen back.
void GameEndMenu::onOptionsButton(const tq::Message&) {
    if (!layout)
        return;
    // The flag keeps an earlier true: a second press before the popup closes finds the layout
    // inactive and would otherwise lose the need to show it again. Pressed while the end screen is
    // not up, it stays false and nothing is brought back.
    endHiddenForOptions = endHiddenForOptions || layout->isActive();
    layout->setActive(false);
}

void GameEndMenu::hidePanelAndPost(const char* message) {
    setPausePanelVisible(false);
    postMatchMessage(message);
}

// Posts the restart at once when the definition asks for no confirmation; otherwise it only opens
// a warning and posts nothing yet. The elite text goes into the string table before showWarning,
// because the refresh there comes after it.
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
    // The warning hangs on the pause panel while that is active and in the tree, else on the end
    // screen, and changes parent when the host differs from last time.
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

// Hides the parts, fades the two texts in at once and leaves the background, light and tooltip at
// nothing until revealResults runs a second later. The background's name is kept because that
// callback needs it.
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

void GameEndMenu::presentResults(std::string_view background) {
    showEnd();
    if (layout)
        layout->refresh();
    openResults(background);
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
    // The positions below follow the order of the names and rely on two combat labels: modes 0, 1,
    // 4 and 5 light both, mode 2 the third label and mode 3 the fourth.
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

// ---------------------------------------------------------------------------------------------
// A match against the computer

namespace {

// The roll runs from second 2 to second 5. New stars start at 3.0, 3.3 and 3.6 seconds, so they
// land while the bar is still moving.
constexpr float kRollDelay = 2.0f;
constexpr float kRollTime = 3.0f;
constexpr double kNewStarsAfter = 3.0;
constexpr float kStarStagger = 0.3f;
constexpr uint32_t kInterfaceChannel = 5;
constexpr const char* kStarSounds[] = {"Star1", "Star2", "Star3"};
// "Level10", "Level20" and "Level30" follow each other.
constexpr uint32_t kLevel10Achievement = 8;

void setNumber(std::atomic<tq::StringTable*>& strings, const char* token, int64_t value) {
    if (tq::StringTable* table = strings.load())
        table->setValue(token, value);
}

// Inactive as well as transparent: the roll and the stars test isActive to tell whether a part has
// been shown yet, and then fade it up from nothing.
void hideWithAlpha(tq::UIComponent* c) {
    if (!c)
        return;
    c->setActive(false);
    c->setAlpha(0.0f, true);
}

} // namespace

// The payout is settled before anything moves: the texts and bar start from its before values, and
// the roll carries them to its after values. Both are written ahead of presentResults, which
// refreshes the layout.
void GameEndMenu::showPvEResults(PlayerProfile& player, int32_t result, bool best) {
    if (!layout || !profile)
        return;
    if (profile->difficultyShow == 0)
        greyRestart(layout, -1.0f);
    player.nextTip();
    // The definition is the match module's own: the payout marks it rewarded for the restarts.
    payout = payMatch(const_cast<GameProfile&>(*profile), player, result);
    newBest = best;
    writeRewardTexts();
    placeBar(payout.before.currXP, payout.before.nextXP);
    presentResults("EndGamePvE_Background");
    if (tq::UIComponent* bestMessage = endPart("EndGame_BestScoreMsg"))
        bestMessage->setActive(false);
    hideWithAlpha(endPart("EndGame_LevelUpMsg"));
    xpRollTween.start({.onUpdate = [this](const float& t, float) { animateXpRoll(t); },
                       .from = 0.0f,
                       .to = 1.0f,
                       .duration = kRollTime,
                       .easing = tq::getEasingCurve("quadraticOut"),
                       .delay = kRollDelay,
                       .channel = kInterfaceChannel});
    showStars();
    if (tq::UIComponent* newStars = endPart("EndGame_NewStarMsg"))
        newStars->setActive(false);
    // When the star count changed, showStars leaves the full stars hidden and this timer brings
    // them in. The counts are copied into the callback.
    if (payout.starsBefore != payout.starsAfter) {
        const int32_t before = payout.starsBefore;
        const int32_t after = payout.starsAfter;
        starTimer.start(kNewStarsAfter, kInterfaceChannel,
                        [this, before, after](const tq::Message&) { return animateNewStars(before, after); });
    }
}

void GameEndMenu::writeRewardTexts() {
    setNumber(services_.strings, "RewardXP", payout.experience);
    setNumber(services_.strings, "RewardReagents", payout.reagents);
    setNumber(services_.strings, "RewardClues", payout.clues);
    setNumber(services_.strings, "PlayerLevel", payout.before.level);
    setNumber(services_.strings, "PlayerCurrXP", payout.before.currXP);
    setNumber(services_.strings, "PlayerNextXP", payout.before.nextXP);
}

void GameEndMenu::placeBar(uint32_t shown, uint32_t next) {
    auto* bar = tq::componentCast<tq::UIProgressBar>(endPart("EndGamePvE_XpBar"));
    if (!bar)
        return;
    bar->minimum = 0.0f;
    bar->maximum = static_cast<float>(next);
    bar->setProgress(static_cast<float>(shown));
}

// Draws the roll at share t, from 0 to 1. Take 80 of 100 points at level 4, with 50 gained, ending
// at 30 of 120 at level 5. At t 0.5, 80 + 1 + 25 is 106, which crosses 100 and shows 6 at level 5.
// At t 1 the sum is 131, leaving 31, and the cap brings it to 30.
void GameEndMenu::animateXpRoll(float t) {
    const MatchPayout& p = payout;
    const uint32_t gained = static_cast<uint32_t>(static_cast<float>(p.experience) * t);
    // The added 1 makes up for the fraction cut from the gain; the cap takes it off again where it
    // would pass the final value.
    uint32_t shown = p.before.currXP + 1 + gained;
    uint32_t level = p.before.level;
    uint32_t next = p.before.nextXP;
    uint32_t cap = p.before.nextXP == p.after.nextXP ? p.after.currXP : p.before.nextXP;
    // Only a roll that gains a level crosses: one that lands a point short of the next would
    // otherwise reach it through the +1 and show a level up that did not happen.
    if (shown >= p.before.nextXP && p.after.level > p.before.level) {
        shown -= p.before.nextXP;
        // The roll goes straight to the final level, so several levels gained in one match show as
        // a single step.
        level = p.after.level;
        next = p.after.nextXP;
        cap = p.after.currXP;
        tq::UIComponent* message = endPart("EndGame_LevelUpMsg");
        // The message starts inactive from showPvEResults and is active once faded in, so the pop,
        // sound and achievements come once, though the branch around them runs again at later
        // steps.
        if (message && !message->isActive()) {
            message->fadeAlpha(0.5f, true);
            message->getTweenAnimator().playScript("Pop");
            if (tq::UIComponent* levelText = endPart("EndGamePvE_Level"))
                levelText->getTweenAnimator().playScript("Pop");
            layout->refresh();
            playSound("LevelUp", 3);
            unlockLevelsPassed(p.before.level, p.after.level);
        }
    }
    shown = std::min({shown, next, cap});
    setNumber(services_.strings, "PlayerLevel", level);
    setNumber(services_.strings, "PlayerCurrXP", shown);
    setNumber(services_.strings, "PlayerNextXP", next);
    placeBar(shown, next);
    for (const char* name : {"EndGamePvE_XpBarText", "EndGamePvE_Level"})
        if (tq::UIComponent* text = endPart(name))
            text->refresh();
    tq::UIComponent* bestMessage = endPart("EndGame_BestScoreMsg");
    if (newBest && bestMessage && !bestMessage->isActive()) {
        bestMessage->setAlpha(0.0f, true);
        bestMessage->fadeAlpha(0.5f, true);
        bestMessage->getTweenAnimator().playScript("Pop");
        playSound("BestScore", 4);
    }
    // The sound starts only in the first tenth of the roll, and the playing test keeps the steps
    // within it from starting it over.
    if (p.experience > 0 && t < 0.1f && sounds[5] && !sounds[5]->isPlaying())
        playSound("XPRoll", 5);
}

// Every one of levels 10, 20 and 30 the roll passed unlocks, not only the level it lands on.
void GameEndMenu::unlockLevelsPassed(uint32_t from, uint32_t to) {
    if (!services_.achievements)
        return;
    // Going from level 9 to 21 unlocks 10 and 20, ids 8 and 9. The starting level does not count,
    // so going from 10 to 12 unlocks nothing.
    constexpr uint32_t kLevels[] = {10, 20, 30};
    for (uint32_t i = 0; i < 3; ++i)
        if (from < kLevels[i] && kLevels[i] <= to)
            services_.achievements->unlock(kLevel10Achievement + i);
}

// Pairs full and empty stars by their order in the layout, cut to the shorter list and to the
// number of star tweens, so a pair's index is also valid in starTweens.
std::vector<std::pair<tq::UIComponent*, tq::UIComponent*>> GameEndMenu::starPairs() const {
    std::vector<tq::UIComponent*> full;
    std::vector<tq::UIComponent*> empty;
    if (layout) {
        layout->findAllById(tq::hashString("EndGame_StarFull"), full);
        layout->findAllById(tq::hashString("EndGame_StarEmpty"), empty);
    }
    std::vector<std::pair<tq::UIComponent*, tq::UIComponent*>> pairs;
    for (size_t i = 0; i < std::min({full.size(), empty.size(), starTweens.size()}); ++i)
        pairs.emplace_back(full[i], empty[i]);
    return pairs;
}

void GameEndMenu::showStars() {
    const bool shown = profile->difficultyShow != 0;
    const bool unchanged = payout.starsBefore == payout.starsAfter;
    const auto pairs = starPairs();
    for (size_t i = 0; i < pairs.size(); ++i) {
        // With an unchanged count of 2 and difficultyShow other than 0, the stars are full, full,
        // empty. If the count changed, none starts full. With difficultyShow 0 the first star
        // stays out altogether and only the second may show its empty shape.
        const bool earned = static_cast<int32_t>(i) + 1 <= payout.starsAfter && unchanged && (shown || i != 0);
        pairs[i].first->setActive(earned);
        pairs[i].second->setActive(shown ? !earned : i == 1 && !earned);
    }
}

bool GameEndMenu::animateNewStars(int32_t before, int32_t after) {
    if (tq::UIComponent* message = endPart("EndGame_NewStarMsg")) {
        message->setAlpha(0.0f, true);
        message->fadeAlpha(0.2f, true);
    }
    const bool shown = profile && profile->difficultyShow != 0;
    const auto pairs = starPairs();
    for (size_t i = 0; i < pairs.size(); ++i) {
        // Stars up to the new count drop in again, not just the added ones: going from 1 to 3
        // animates three. The old count is only compared for a change.
        if (static_cast<int32_t>(i) + 1 > after || before == after || (!shown && i == 0))
            continue;
        hideWithAlpha(pairs[i].first);
        pairs[i].second->setActive(true);
        starTweens[i].start({.onUpdate = [this, i](const float& scale, float) { growStar(i, scale); },
                             .from = 5.0f,
                             .to = 1.0f,
                             .duration = 0.5f,
                             .easing = tq::getEasingCurve("bounceOut"),
                             .delay = kStarStagger * static_cast<float>(i),
                             .channel = kInterfaceChannel});
    }
    return true;
}

void GameEndMenu::growStar(size_t star, float scale) {
    const auto pairs = starPairs();
    if (star >= pairs.size())
        return;
    auto [full, empty] = pairs[star];
    // The scale is written straight into the transform, so the version and the hit cache have to
    // be updated by hand.
    full->localTransform.scale = {scale, scale, scale};
    ++full->localTransform.version;
    full->invalidateHitCache();
    // At the first step the star is still inactive: it fades in over its empty shape and sounds.
    // Later steps find it active and only change the scale.
    if (full->isActive())
        return;
    full->fadeAlpha(0.2f, true);
    empty->fadeAlpha(0.2f, false);
    playSound(kStarSounds[star], star);
}

void GameEndMenu::showVersusResults(int32_t result) {
    presentResults("EndGamePvP_Background");
    popWinnerScore(result);
}

// Result 0 has no winner and stays silent; 1 pops the blue score and other values the red.
void GameEndMenu::popWinnerScore(int32_t result) {
    if (result == 0)
        return;
    if (tq::UIComponent* score = endPart(result == 1 ? "BluePvPScore" : "RedPvPScore"))
        score->getTweenAnimator().playScript("Pop");
    playSound("ScorePvP", 3);
}

// ---------------------------------------------------------------------------------------------
// An online match

namespace {

constexpr float kRematchSeconds = 7.0f;
constexpr uint32_t kPvPVictory1Achievement = 26;
constexpr const char* kCowardText = "EndGamePvPOnline_CowardText";
constexpr const char* kErrorText = "EndGamePvPOnline_ErrorText";
constexpr const char* kRematchText = "EndGamePvPOnline_Text";
constexpr const char* kTimerText = "EndGamePvPOnline_TimerText";

// The side of the result is played here, by this machine's person.
bool wonHere(const GameProfile& profile, int32_t result) {
    if (result != 1 && result != 2)
        return false;
    const PlayerSetup& side = profile.players[static_cast<size_t>(result - 1)];
    return !side.ai && !side.remote;
}

void setActive(tq::UIComponent* c, bool active) {
    if (c)
        c->setActive(active);
}

// Starts from transparent in both directions, so a part faded out here disappears at once instead
// of lingering.
void fadeOwn(tq::UIComponent* c, bool in) {
    if (!c)
        return;
    c->setActive(true);
    c->setAlpha(0.0f, false);
    c->fadeAlpha(c->alphaFadeTime, in);
}

} // namespace

void GameEndMenu::showOnlineResults(PlayerProfile& player, int32_t result, bool peerLeft, bool peerError) {
    if (!layout || !profile)
        return;
    setPausePanelVisible(false);
    player.nextTip();
    const bool won = wonHere(*profile, result);
    // The count has to be raised before the achievements below compare it. They match exact
    // numbers: a win that brings it to 10 unlocks id 27, one that brings it to 11 unlocks none.
    keepOnlineStatistics(player, won);
    presentResults("EndGamePvPOnline_Background");
    onlineResult = result;
    showOnlineParts(peerLeft, peerError);
    player.lastPlayedOnlineBrall = -1;
    popWinnerScore(result);
    if (!won || !services_.achievements)
        return;
    constexpr uint32_t kCounts[] = {1, 10, 100};
    for (uint32_t i = 0; i < 3; ++i)
        if (player.onlineVictories == kCounts[i])
            services_.achievements->unlock(kPvPVictory1Achievement + i);
}

// Combat, king and capture count; the other modes change nothing.
void GameEndMenu::keepOnlineStatistics(PlayerProfile& player, bool won) {
    uint32_t* modeVictories = nullptr;
    switch (profile->gameMode) {
    case 1: modeVictories = &player.pvpCombat; break;
    case 4: modeVictories = &player.pvpKing; break;
    case 5: modeVictories = &player.pvpCapture; break;
    default: return;
    }
    player.onlineVictories += won ? 1 : 0;
    // A result that is not a win here, a draw included, takes one from pvp, which stops at 0; the
    // victory counts only go up.
    if (won)
        ++player.pvp;
    else if (player.pvp > 0)
        --player.pvp;
    *modeVictories += won ? 1 : 0;
}

void GameEndMenu::showOnlineParts(bool peerLeft, bool peerError) {
    // showPeerDisconnected may have faded these parts out after an earlier match, so their alpha
    // is put back before they are switched on.
    for (const char* name : {kCowardText, kErrorText, kRematchText, kTimerText})
        if (tq::UIComponent* part = endPart(name))
            part->setAlpha(1.0f, false);
    setActive(endPart(kCowardText), peerLeft && !peerError);
    setActive(endPart(kErrorText), peerLeft && peerError);
    setActive(endPart(kRematchText), !peerLeft);
    setActive(endPart(kTimerText), !peerLeft);
    if (peerLeft)
        return;
    // Written once by hand so that the timer does not show an old value before the tween's first
    // step.
    updateRematchCountdown(kRematchSeconds);
    rematchTween.start({.onUpdate = [this](const float& seconds, float) { updateRematchCountdown(seconds); },
                        .from = kRematchSeconds,
                        .to = 0.0f,
                        .duration = kRematchSeconds,
                        .easing = tq::getEasingCurve("linear"),
                        .onFinish = [this](float, bool finished) {
                            // A countdown that was cut short must not act as if the time had run
                            // out.
                            if (finished)
                                onRematchCountdownEnd();
                        },
                        .channel = kInterfaceChannel});
}

// Writes the time as minutes and seconds, both rounded down: 6.4 gives 0:06 and 75.5 gives 1:15.
// Negative time counts as 0.
void GameEndMenu::updateRematchCountdown(float seconds) {
    const double v = std::max(0.0, static_cast<double>(seconds));
    const double minutes = std::floor(v / 60.0);
    const double secondsPart = std::floor((v / 60.0 - minutes) * 60.0);
    char text[32];
    std::snprintf(text, sizeof text, "%01.0lf:%02.0lf", minutes, secondsPart);
    if (tq::StringTable* table = services_.strings.load())
        table->set("PvPOnlineCountdown", text);
    if (tq::UIComponent* timer = endPart(kTimerText))
        timer->refresh();
}

void GameEndMenu::onRematchCountdownEnd() {
    // With the link up, only the authoritative side sends the end, with the result in one byte;
    // the other side does nothing here. With the link gone, the error text replaces the countdown.
    if (services_.link && services_.link->linkConnected()) {
        if (!profile || !profile->authoritative)
            return;
        tq::Message end("HostGameEnd");
        end.payload[0] = static_cast<uint8_t>(onlineResult);
        end.size = 1;
        if (tq::MessageBus* bus = tq::MessageBus::global.load())
            bus->enqueue(end);
        return;
    }
    setActive(endPart(kCowardText), false);
    setActive(endPart(kRematchText), false);
    setActive(endPart(kTimerText), false);
    setActive(endPart(kErrorText), true);
}

void GameEndMenu::showPeerDisconnected(bool peerError) {
    fadeOwn(endPart(kErrorText), peerError);
    fadeOwn(endPart(kCowardText), !peerError);
    for (const char* name : {kRematchText, kTimerText})
        if (tq::UIComponent* part = endPart(name))
            part->fadeAlpha(part->alphaFadeTime, false);
    // Without the removal the countdown would run out, and onRematchCountdownEnd could put the
    // error text up over the message chosen here.
    if (tq::TweenManager* manager = rematchTween.getManager())
        manager->remove(&rematchTween);
}

// Each index is a source of its own, so sounds on different indexes can overlap, while a new one
// on the same index replaces the last: the level-up and versus score sounds share 3. A name with
// several buffers gets a random one.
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
    // A missing volume setting counts as 1; effects 0.5 and master 0.8 give 0.4. The settings are
    // read at each call, so a change applies from the next sound on that source.
    const float effects = services_.effectsVolume ? *services_.effectsVolume : 1.0f;
    const float master = services_.masterVolume ? *services_.masterVolume : 1.0f;
    source->setVolume(effects * master);
}
