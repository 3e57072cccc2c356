// The draft's three entries (against the computer, two players at this machine, online), the
// values they show, the fight and back buttons with their warnings, "SaveDraft", and the buttons
// of the game choice.
#include "game/frontend/draft_menu.h"

#include "engine/animation/tween_animator.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_messages.h"
#include "engine/ui/ui_pointer.h"
#include "engine/ui/ui_text_component.h"
#include "game/frontend/draft_files.h"
#include "game/match/game_profile.h"
#include "game/online/net_system.h"
#include "game/player/player_profile.h"
#include "game/player/quorvy_data.h"
#include "game/presentation/ui_skill_button.h"

#include <algorithm>
#include <sstream>

namespace {

namespace flags = tq::ui_interaction;
namespace msg = tq::ui_message;

// Opens the draft screen for local play and turns its buttons and actions into steps of the draft.
// enterSolo prepares the first side at once, whereas enterVersus shows dashes and waits for a game
// to be chosen. When the fight button is accepted, proceed() picks the next step from the online
// flag and versusPhase: send the draft, pass the turn to the other side, or start the match.
// Components are looked up by name through part(), which may give null, and shown values travel
// through the string table before the texts are refreshed. Leaving stops handlers and timers
// before the network is disconnected.
constexpr int32_t kCampfireSkill = 210;
constexpr float kPopupFade = 0.1f;
constexpr float kRedraftFade = 0.2f;
constexpr float kMusicFade = 2.0f;
// Serves enterSolo and enterVersus. enterOnline has its own list, which omits the opponent text
// because that entry shows it.
constexpr const char* kHiddenAtEveryEntry[] = {"DraftMenu_OverlayBlue", "DraftMenu_OverlayRed",
                                               "DraftMenu_ChoosePvPGame", "DraftMenu_SkillsPvPPopup",
                                               "DraftMenu_OnlineOpponentText"};
// Indexed by the match's difficulty, so the order has to stay easy, normal, hard for 0, 1, 2.
constexpr const char* kDifficultyTokens[] = {"@ButtonEasy@", "@ButtonNormal@", "@ButtonHard@"};
constexpr const char* kResultTexts[] = {"DraftMenu_TowerHealthResultText", "DraftMenu_ZonesResultText",
                                        "DraftMenu_ModeResultText", "DraftMenu_GameResultText"};

bool isClickOrKeyOneClick(const tq::Message& m) { return tq::isUIClick(m, 0) || tq::isUIClick(m, 1); }

bool isDoubleClick(const tq::Message& m) {
    // The size test stands before the payload reads, so a shorter message is never searched for
    // its key and double-click bytes.
    return m.id == msg::kOnPointerUp && m.size >= msg::kUpSize && m.payload[msg::kKeyOffset] == 0 &&
           m.payload[msg::kDoubleOffset] != 0;
}

void activate(tq::UIComponent* c, bool on) {
    if (c)
        c->setActive(on);
}

// No campfire to name: the label would show the tile's placeholder word.
void hideName(UISkillButton& campfire) { campfire.showName(false, false); }

std::string plusAmount(float amount) {
    std::ostringstream text;
    // The stream drops trailing zeros: 3.0 becomes "+3" and 2.5 becomes "+2.5", where
    // std::to_string would give "3.000000".
    text << '+' << amount;
    return text.str();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Helpers of the screen's parts

tq::UIComponent* DraftMenu::part(std::string_view name) const {
    // Null both without a root and when the name is not found, so one test at the caller covers
    // both.
    return root ? root->findByName<tq::UIComponent>(name) : nullptr;
}

void DraftMenu::showPopup(std::string_view name, float seconds) {
    tq::UIComponent* popup = part(name);
    if (!popup)
        return;
    popup->setActive(true);
    popup->fadeAlpha(seconds, true);
    popup->getTweenAnimator().playScript("Pop", kInterfaceChannel);
}

void DraftMenu::hidePopup(std::string_view name, float seconds) {
    tq::UIComponent* popup = part(name);
    // An inactive popup is left alone, so "Depop" is not played for something that was not
    // showing. This lets callers hide without knowing the state.
    if (!popup || !popup->isActive())
        return;
    popup->fadeAlpha(seconds, false);
    popup->getTweenAnimator().playScript("Depop", kInterfaceChannel);
}

void DraftMenu::refreshTexts(std::string_view name) {
    if (tq::UIComponent* c = part(name))
        c->refresh();
}

void DraftMenu::publish(std::string_view token, const std::string& value) const {
    // Only the table changes here. A text on the screen follows when it is refreshed, so callers
    // publish first and refresh afterwards. Without a current table the value is dropped.
    if (tq::StringTable* table = tq::StringTable::current.load())
        table->set(std::string(token), value);
}

// ---------------------------------------------------------------------------------------------
// Entering

void DraftMenu::enterSolo() {
    show();
    if (!root || !matchProfile)
        return;
    for (const char* name : kHiddenAtEveryEntry)
        activate(part(name), false);
    activate(part("DraftMenu_ModifyBtnBg"), false);
    GameProfile& match = *matchProfile;
    match.online = false;
    match.authoritative = true;
    match.players[0].ai = false;
    match.players[1].ai = true;
    // The profile may come from an online match. A remote flag left on the first player would make
    // localSlot() answer 1 in a local draft.
    for (PlayerSetup& side : match.players)
        side.remote = false;
    // Only an empty name is replaced, so a brain named by the match stays in force.
    if (match.players[1].aiBrainFile.empty()) {
        tq::logLine("Draft: %s names no brain for the computer's side; it plays with %s", match.matchFile.c_str(),
                    kDefaultBrainPath);
        match.players[1].aiBrainFile = kDefaultBrainPath;
    }
    prepareSideDraft(1);
    showCampfire(0);
    showResources(0);
    showMatchValues();
    updateFightButton(false);
    refreshHotkeyHints();
    openGlobalEffectChooser();
    updateTutorials();
}

void DraftMenu::enterVersus() {
    show();
    if (!root || !matchProfile)
        return;
    GameProfile& match = *matchProfile;
    match.online = false;
    match.authoritative = true;
    for (PlayerSetup& side : match.players)
        side.remote = false;
    for (const char* name : kHiddenAtEveryEntry)
        activate(part(name), false);
    activate(part("SpellBook_BackBtnBg"), false);
    if (auto* campfire = part("DraftMenu_PlayerStatsBackground_Campfire"); auto* button = tq::componentCast<UISkillButton>(campfire)) {
        button->clearLook();
        button->showUnknown();
        hideName(*button);
    }
    // One victory or one skill on either side is enough to offer a restart. The online popup is
    // stricter and asks for a victory.
    const bool played = std::any_of(match.players.begin(), match.players.end(), [](const PlayerSetup& side) {
        return side.victories > 0 || !side.skills.empty();
    });
    if (tq::UIComponent* restart = part("DraftMenu_RestartBtn")) {
        restart->setInteraction(flags::kPointer, played);
        restart->fadeHSL(restart->hslFadeTime, played);
    }
    // Its click would hide the game choice while versusPhase is still -1, a phase in which
    // proceed() does nothing.
    if (tq::UIComponent* close = part("DraftMenu_ClosePvPBtn")) {
        close->setInteraction(flags::kPointer, false);
        close->fadeHSL(close->hslFadeTime, false);
    }
    showVersusDashes();
    // Marks that no game has been chosen. It is set before updateFightButton, which reads it:
    // outside phases 0 and 1 the first fight button is shown, whatever draftingSide holds from
    // before.
    versusPhase = -1;
    updateFightButton(false);
    hideTutorials();
    showGameChoice();
    if (playMusic)
        playMusic(kSpellbookMusicPath, kMusicFade);
}

void DraftMenu::showCampfire(int32_t side) {
    auto* button = tq::componentCast<UISkillButton>(part("DraftMenu_PlayerStatsBackground_Campfire"));
    if (!button || !matchProfile)
        return;
    // The same button serves both sides in turn, so the look of the last one is cleared before
    // either branch dresses it.
    button->clearLook();
    // Missing data is treated like a missing campfire, because the calls below take the skill's
    // indices from its record.
    if (!matchProfile->players[static_cast<size_t>(side)].campfire || !combinationData) {
        button->showUnknown();
        button->setIconVisible(false);
        hideName(*button);
        return;
    }
    button->setIconVisible(true);
    button->setSkill(kCampfireSkill, combinationData->record(kCampfireSkill).listIndex, 0);
    button->setContextHelp("@TextDraftMMOver07@", combinationData->record(kCampfireSkill).categoryIndex);
}

// The profile holds the match played before, a campaign match or the last online one with the
// passives already added: neither says what the game to be chosen gives.
void DraftMenu::showUnchosenSide() {
    const int32_t slot = localSlot();
    // Written into the profile first, since showCampfire reads it from there. The caller must have
    // tested matchProfile; enterOnline does so.
    matchProfile->players[static_cast<size_t>(slot)].campfire = knows(kCampfireSkill);
    showCampfire(slot);
    publish("TowerHP", "-");
    showResourceWords({"-", "-", "-", "-"});
}

void DraftMenu::showResources(int32_t side) {
    if (!matchProfile)
        return;
    const std::array<float, 4>& amounts = matchProfile->players[static_cast<size_t>(side)].resources;
    std::array<std::string, 4> words;
    std::ranges::transform(amounts, words.begin(), plusAmount);
    showResourceWords(words);
}

// The four texts under the bar, depth first: air, water, fire, earth.
void DraftMenu::showResourceWords(const std::array<std::string, 4>& words) {
    tq::UIComponent* bar = part("DraftMenu_ResourceBar");
    if (!bar)
        return;
    std::vector<tq::UITextComponent*> texts;
    bar->collectByType(texts);
    // Texts and words are paired purely by the order of collection, so moving a text within the
    // bar changes which amount it shows. The loop ends with the shorter list: a bar of three texts
    // leaves the fourth word unused.
    for (size_t i = 0; i < texts.size() && i < words.size(); ++i)
        texts[i]->setText(words[i]);
}

void DraftMenu::showMatchValues() {
    const GameProfile& match = *matchProfile;
    // Only the first board is counted for the zones; a match without boards passes null on to the
    // count.
    const tinyxml2::XMLElement* board = match.boards.empty() ? nullptr : documentRoot(match.boards.front());
    publish("MapZones", std::to_string(boardZoneCount(board)));
    publish("GameModeName", rootName(documentRoot(match.gameModeFile)));
    publish("GameType", rootName(documentRoot(match.matchFile)));
    // A difficulty outside 0 to 2 must not index the table: a 5, like a -1, is shown as
    // "@ButtonNormal@".
    const bool known = match.difficulty >= 0 && match.difficulty < 3;
    publish("GameDifficulty", kDifficultyTokens[known ? match.difficulty : 1]);
    for (const char* text : kResultTexts)
        refreshTexts(text);
}

void DraftMenu::showVersusDashes() {
    for (const char* token : {"MapZones", "GameModeName", "GameType", "GameDifficulty", "TowerHP"})
        publish(token, "-");
    // The scores are real numbers even though the rest is dashed, since they belong to the pair of
    // players and not to the game still to be chosen. The profile is used untested, so callers
    // check it first.
    publish("BlueScore", std::to_string(matchProfile->players[0].victories));
    publish("RedScore", std::to_string(matchProfile->players[1].victories));
    for (const char* text : kResultTexts)
        refreshTexts(text);
}

// ---------------------------------------------------------------------------------------------
// The fight button

void DraftMenu::updateFightButton(bool next) {
    publish("ButtonFightToken", next ? "@ButtonNext@" : "@ButtonFight@");
    if (!root)
        return;
    std::vector<tq::UIComponent*> places;
    // Several places share this id, and their position in the list stands for the game mode: mode
    // 1 activates the second and switches off the others. A mode beyond the list shows none, and a
    // missing profile counts as mode 0.
    root->findAllById(tq::hashString("DraftMenu_FightBtnBg"), places);
    const int32_t mode = matchProfile ? matchProfile->gameMode : 0;
    // The online draft also writes draftingSide, so it counts here only together with a local
    // turn, phase 0 or 1.
    const bool sideDrafts = (versusPhase == 0 || versusPhase == 1) && (draftingSide == 0 || draftingSide == 1);
    for (size_t i = 0; i < places.size(); ++i) {
        const bool shown = static_cast<int32_t>(i) == mode;
        places[i]->setActive(shown);
        places[i]->refresh();
        if (!shown)
            continue;
        std::vector<tq::UIComponent*> buttons;
        places[i]->findAllById(tq::hashString("DraftMenu_FightBtn"), buttons);
        const bool second = sideDrafts && draftingSide == 1;
        // The second button belongs to the second side. With two buttons and side 1 drafting, b ==
        // 1 is shown; with a single button the index falls back to 0, so the place does not end up
        // empty.
        for (size_t b = 0; b < buttons.size(); ++b)
            buttons[b]->setActive(b == (second && buttons.size() > 1 ? 1u : 0u));
    }
}

void DraftMenu::fight() {
    // An incomplete draft only asks first. The warning's Yes button calls proceed() directly, so
    // the question is not put twice.
    if (isComplete())
        proceed();
    else
        showPopup("DraftMenu_WarningPopup", kPopupFade);
}

void DraftMenu::proceed() {
    // Tested before versusPhase, which may still hold the value of an earlier local draft.
    if (matchProfile && matchProfile->online) {
        sendDraft();
    } else if (versusPhase == 0) {
        // Phase 0 is the first side's turn and phase 1 the second's. The phase moves on before the
        // switch, so the calls below already see the second turn. With the phase at 1, the next
        // proceed() starts the match.
        versusPhase = 1;
        commitAndSwitchSide();
        beginSideTurn();
    } else if (versusPhase == -2 || versusPhase == 1) {
        startGame();
    }
}

// ---------------------------------------------------------------------------------------------
// Leaving

void DraftMenu::back() {
    if (matchProfile && matchProfile->redrafted)
        showPopup("DraftMenu_WarningPopupRedraft", kRedraftFade);
    else
        goBack();
}

void DraftMenu::stopAnswering() {
    // Stopping the timers does not cover messages that may already be on the bus; the handlers
    // that test this flag drop those. The input subscriptions are suspended separately below.
    answering_ = false;
    inputs.suspend();
    tipTimer.stop();
    popupTimer.stop();
    draftSendTimer.stop();
    countdownEndTimer.stop();
    pendingDraft_.clear();
}

void DraftMenu::goBack() {
    stopAnswering();
    if (net)
        net->disconnectAll();
    // Goes out last, so whoever reacts to it finds the timers stopped and the links closed.
    services_.bus.send(tq::Message("DraftMenu_Back"));
}

void DraftMenu::saveDraft() {
    if (!matchProfile)
        return;
    // The slots have to be written into the profile before the copy is made from it. Only side 1
    // is written, which is the player in slot 0.
    writeSideDraft(1);
    if (!matchProfile->saveHarvestCopy())
        tq::logLine("Draft: the harvest copy of the draft could not be written");
}

void DraftMenu::onGameChoiceHotKey() {
    if (!matchProfile)
        return;
    // The key works only when two people play at this machine: one computer or remote side is
    // enough to ignore it.
    for (const PlayerSetup& side : matchProfile->players)
        if (side.ai || side.remote)
            return;
    const tq::UIComponent* choice = part("DraftMenu_ChoosePvPGame");
    // An open choice is not opened again, so a repeated key press does not restart it.
    if (choice && !choice->isActive())
        showGameChoice();
}

// ---------------------------------------------------------------------------------------------
// Wiring

void DraftMenu::wireFlows() {
    listenClick("DraftMenu_FightBtn", [this] { fight(); });
    listenClick("DraftMenu_YesBtn", [this] {
        proceed();
        hidePopup("DraftMenu_WarningPopup", kRedraftFade);
    });
    listenClick("DraftMenu_NoBtn", [this] { hidePopup("DraftMenu_WarningPopup", kRedraftFade); });
    listenClick("DraftMenu_Backbtn", [this] { back(); });
    listenClick("Redraft_Yes", [this] { goBack(); });
    listenClick("Redraft_No", [this] { hidePopup("DraftMenu_WarningPopupRedraft", kRedraftFade); });
    listen(msg::kOnPointerUp, "DraftMenu_GEIcon", [this](const tq::Message& m) {
        if (isClickOrKeyOneClick(m))
            if (const UISkillButton* icon = tileOf(m))
                pickGlobalEffect(icon->skillKey);
    });
    // The focus press is a second way to pick the same icon and needs no click test; both ways end
    // in pickGlobalEffect.
    listen(msg::kOnFocusPress, "DraftMenu_GEIcon", [this](const tq::Message& m) {
        if (const UISkillButton* icon = tileOf(m))
            pickGlobalEffect(icon->skillKey);
    });
    listenClick("DraftMenu_ModifyBtn", [this] { showGameChoice(); });
    wireGameChoice();
    wireOnline();
    inputs.subscribe(services_.actions, "SaveDraft", [this](const tq::InputEvent&) {
        saveDraft();
        return true;
    });
    // Four subscriptions, "Cursor0_HotKey3" to "Cursor3_HotKey3", share one handler, so it does
    // not matter which cursor presses the key.
    for (int cursor = 0; cursor < 4; ++cursor)
        inputs.subscribe(services_.actions, "Cursor" + std::to_string(cursor) + "_HotKey3",
                         [this](const tq::InputEvent&) {
                             onGameChoiceHotKey();
                             return true;
                         });
    popupTimer.setBus(&services_.bus);
    // The callback is set once here, so starting the timer elsewhere needs only a delay. When it
    // fires, the popup hides itself without a click.
    popupTimer.setCallback([this](const tq::Message&) {
        hidePopup("DraftMenu_SkillsPvPPopup", kRedraftFade);
        return true;
    });
}

// The local rows of the game choice; a double click of key 0 counts as a click.
void DraftMenu::wireGameChoice() {
    const auto choice = [this](std::string_view button, std::function<void()> handler) {
        listen(msg::kOnPointerUp, button, [handler = std::move(handler)](const tq::Message& m) {
            if (tq::isUIClick(m, 0) || isDoubleClick(m))
                handler();
        });
    };
    const char* games[] = {"DraftMenu_CombatPvPBtn", "DraftMenu_KingPvPBtn", "DraftMenu_CapturePvPBtn",
                           "DraftMenu_RestartBtn"};
    // The loop includes kSameGame, so the table needs exactly kSameGame + 1 names. Their order
    // matters: the index is handed on as the game's number, and online the ones below kSameGame
    // are the mode sent to the server.
    for (int32_t index = 0; index <= kSameGame; ++index)
        choice(games[index], [this, index] {
            // Decided at the click and not at wiring, since the same buttons serve local and
            // online drafts. A local game that is refused leaves the choice open.
            if (matchProfile && matchProfile->online)
                onOnlineGameButton(index);
            else if (chooseLocalGame(index))
                hideGameChoice();
        });
    choice("DraftMenu_ChangePvPBtn", [this] { services_.bus.send(tq::Message("DraftPvP_ControlSelect")); });
    choice("DraftMenu_FinishPvPBtn", [this] {
        // Read before the screen stops and disconnects, so the message sent at the end names the
        // kind of draft the player was in, whatever those steps change.
        const bool online = matchProfile && matchProfile->online;
        stopAnswering();
        if (net)
            net->disconnectAll();
        services_.bus.send(tq::Message(online ? "DraftPvPOnline_Back" : "DraftPvP_Back"));
    });
    choice("DraftMenu_ClosePvPBtn", [this] { hideGameChoice(); });
    choice("DraftMenu_SkillsPvPPopup", [this] {
        if (tq::UIComponent* popup = part("DraftMenu_SkillsPvPPopup")) {
            popup->fadeAlpha(popup->alphaFadeTime, false);
            popup->getTweenAnimator().playScript("Depop", kInterfaceChannel);
        }
        // The popup has been dismissed by hand, so its timer must not fire later and play "Depop"
        // a second time or hide a popup shown since.
        popupTimer.stop();
    });
}
