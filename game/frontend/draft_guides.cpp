// What guides the players through a draft: the tutorials a profile meets once, the local game
// choice of two players (combat, king, capture or the same game again), and the hints naming the
// key of each slot.
#include "game/frontend/draft_menu.h"

#include "engine/animation/tween_animator.h"
#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/core/name_id.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_messages.h"
#include "engine/ui/ui_text_component.h"
#include "game/frontend/draft_files.h"
#include "game/match/game_profile.h"
#include "game/player/player_profile.h"

#include <tinyxml2.h>

#include <utility>

namespace {

namespace flags = tq::ui_interaction;
namespace msg = tq::ui_message;

// hideTutorials walks this list, so a tutorial panel that is faded in elsewhere must also be named
// here, or nothing takes it down before the next one appears.
constexpr const char* kTutorials[] = {"TutorialDraftSkills", "TutorialDraftGE", "TutorialDraftButtons",
                                      "TutorialDraftBrall", "TutorialDraftCapture"};
constexpr float kShortFade = 0.1f;
constexpr float kHintFade = 0.2f;
constexpr float kOkFade = 0.25f;
constexpr float kButtonsFade = 0.5f;
// Seconds between the OK press on the skills tutorial and the buttons tutorial, run on a channel
// of the tip timer.
constexpr double kButtonsDelay = 2.0;
constexpr uint32_t kButtonsChannel = 1;
constexpr float kChoiceFade = 0.2f;
constexpr int32_t kXboxLayout = 3;
// The draft's tutorial steps.
constexpr int32_t kNothingShown = 0;
// The step is kept in the profile's draftMenuPhase. updateTutorials moves it from 0 to 1 and from
// 2 to 3 but leaves 1 alone, so the effect hint waits until the phase has been set to 2.
constexpr int32_t kSkillsHintShown = 1;
constexpr int32_t kEffectHintDue = 2;
constexpr int32_t kEffectHintShown = 3;
// Names and descriptions of the game modes 0 to 5 (tutorial and combat share theirs).
constexpr const char* kModeNames[] = {"@CombatName@", "@CombatName@", "@EndlessName@",
                                      "@AttackName@", "@KingName@",   "@CaptureName@"};
// Both tables are indexed by the game mode and need six entries each, to match the range check in
// loadChosenGame. Mode 4, for example, gives "@KingName@" and "@KingDescription@".
constexpr const char* kModeDescriptions[] = {"@CombatDescription@",  "@CombatDescription@", "@EndlessDescription@",
                                             "@AttackDescription@",  "@KingDescription@",   "@CaptureDescription@"};

// Accepts a click of key 0 or key 1, or a double click of key 0 released inside. The size is
// compared before the payload is read, so a shorter message never has bytes read past its end.
bool isOkPress(const tq::Message& m) {
    const bool doubleClick = m.size >= msg::kUpSize && m.payload[msg::kKeyOffset] == 0 &&
                             m.payload[msg::kInsideOffset] != 0 && m.payload[msg::kDoubleOffset] != 0;
    return tq::isUIClick(m, 0) || tq::isUIClick(m, 1) || doubleClick;
}

// A null root, a missing child and a child without text all give an empty string. The last test
// matters because GetText returns null for an empty element, and a std::string must not be built
// from null.
std::string childText(const tinyxml2::XMLElement* root, const char* name) {
    const tinyxml2::XMLElement* child = root ? root->FirstChildElement(name) : nullptr;
    const char* text = child ? child->GetText() : nullptr;
    return text ? text : "";
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Tutorials

void DraftMenu::fadeIn(std::string_view name, float seconds) {
    if (tq::UIComponent* c = part(name))
        c->fadeAlpha(seconds, true);
}

void DraftMenu::hideTutorials() {
    for (const char* name : kTutorials)
        if (tq::UIComponent* c = part(name))
            c->setActive(false);
}

// Starts from a screen with no tutorial, then shows what the profile has not met yet. Each hint is
// guarded by its own field in the profile, which is set as the hint is shown, so later calls pass
// it over. One call can show a mode hint together with a skills or effect hint.
void DraftMenu::updateTutorials() {
    hideTutorials();
    PlayerProfile* profile = player();
    if (isComplete()) {
        if (profile && profile->firstDraft == 0 && versusPhase == -2) {
            fadeIn("TutorialDraftBrall", kShortFade);
            profile->firstDraft = 1;
        }
        // Done for any complete draft, with or without a profile and in a two-player draft too,
        // hence before the return below.
        setFightHighlight(true);
    }
    // Two players at one machine get no hints. The code below also relies on both pointers being
    // set.
    if (localVersus() || !profile || !matchProfile)
        return;
    // Pairs a game mode with the profile field that remembers its hint. With game mode 4 and
    // firstDraftKing at 0, the second pair matches, the panel fades in and the field becomes 1.
    // Modes 0 and 1 have no pair and so no hint.
    const std::pair<int32_t, int32_t*> modeHints[] = {{5, &profile->firstDraftCapture},
                                                      {4, &profile->firstDraftKing},
                                                      {3, &profile->firstDraftAttack},
                                                      {2, &profile->firstDraftEndless}};
    for (const auto& [mode, flag] : modeHints)
        if (matchProfile->gameMode == mode && *flag == 0) {
            // The four modes share this one panel; only their profile fields are separate.
            fadeIn("TutorialDraftCapture", kShortFade);
            *flag = 1;
        }
    if (profile->draftMenuPhase == kNothingShown) {
        fadeIn("TutorialDraftSkills", kHintFade);
        profile->draftMenuPhase = kSkillsHintShown;
        saveProfile();
    } else if (profile->draftMenuPhase == kEffectHintDue) {
        fadeIn("TutorialDraftGE", kHintFade);
        profile->draftMenuPhase = kEffectHintShown;
    }
    // Once per visit: a handler added at every skill would run once more at each press.
    if (!std::exchange(tutorialOkWired_, true))
        listen(msg::kOnPointerUp, "Tooltip_OkBtn", [this](const tq::Message& m) { onTutorialOk(m); });
}

void DraftMenu::onTutorialOk(const tq::Message& message) {
    if (!isOkPress(message))
        return;
    // Counts each accepted press, even when no tutorial is on screen.
    ++tutorialOkPresses;
    // True also means that the part was found, which is why the calls below use part(name) without
    // a null check.
    const auto shown = [this](const char* name) {
        const tq::UIComponent* c = part(name);
        return c && c->isActive();
    };
    if (shown("TutorialDraftSkills")) {
        part("TutorialDraftSkills")->fadeAlpha(kOkFade, false);
        // The skills tutorial is followed by the buttons tutorial two seconds later. The wait uses
        // the tip timer with a callback of its own; release() stops that timer, since the callback
        // holds this screen.
        tipTimer.start(kButtonsDelay, kButtonsChannel, [this](const tq::Message&) {
            fadeIn("TutorialDraftButtons", kButtonsFade);
            return true;
        });
    }
    // These two only fade out, with nothing to follow.
    for (const char* name : {"TutorialDraftGE", "TutorialDraftCapture"})
        if (shown(name))
            part(name)->fadeAlpha(kOkFade, false);
}

// ---------------------------------------------------------------------------------------------
// The local game choice

void DraftMenu::showGameChoice() {
    // Both pointers are enabled because either player may choose the game, whichever side was
    // drafting.
    tq::UIComponent* choice = part("DraftMenu_ChoosePvPGame");
    if (!choice)
        return;
    choice->refresh();
    showPopup("DraftMenu_ChoosePvPGame", choice->alphaFadeTime);
    enablePointers(true);
}

void DraftMenu::hideGameChoice() {
    if (tq::UIComponent* choice = part("DraftMenu_ChoosePvPGame")) {
        choice->getTweenAnimator().playScript("PopOut", kInterfaceChannel);
        choice->fadeAlpha(kChoiceFade, false);
    }
    // Undoes the enabling of both pointers, but only while a side is drafting. In phase -1 no side
    // has its turn yet, so the pointers stay as they are.
    if (versusPhase == 0 || versusPhase == 1)
        followDraftingSide();
}

// Indexes 0 to 2 load a new definition and lead to the global-effect chooser; 3 keeps the match
// and goes straight to the first side's turn. Both refusals come before the first write, so a
// false result leaves the match untouched.
bool DraftMenu::chooseLocalGame(int32_t index) {
    TQ_ASSERT(index >= 0 && index <= kSameGame);
    if (!matchProfile)
        return false;
    GameProfile& match = *matchProfile;
    // The same game reuses globalEffects.front() further down, which needs at least one element.
    if (index == kSameGame && match.globalEffects.empty()) {
        tq::logLine("Draft: the same game again needs the last game's global effect, and the match holds none");
        return false;
    }
    match.online = false;
    match.authoritative = true;
    for (PlayerSetup& side : match.players)
        side.remote = false;
    if (index < kSameGame) {
        // The score outlives the reset: at 2 to 1, the two numbers are copied out, the match is
        // reset, and 2 and 1 are written back before the new game is loaded.
        const int32_t victories[2] = {match.players[0].victories, match.players[1].victories};
        match.reset(KeepSkills::No);
        match.players[0].victories = victories[0];
        match.players[1].victories = victories[1];
        loadChosenGame(kLocalGames[index], KeepSkills::No);
    } else {
        // A redraft makes prepareSideDraft keep the stored tower health and resources and draft
        // the stored skills again. loadChosenGame clears the same two flags for a new game.
        match.fixedGlobalEffect = match.redrafted = true;
    }
    match.eliteMatch = match.confirmRestart = false;
    // The zone count shown is that of the first board; a match without boards passes null.
    const tinyxml2::XMLElement* board = match.boards.empty() ? nullptr : documentRoot(match.boards.front());
    publishChosenGame(std::to_string(boardZoneCount(board)), "@ArcadeBrallDifficulty@");
    if (index == kSameGame) {
        // The effect is already in the match, hence the true below, and the chooser is skipped.
        versusPhase = 0;
        commitAndSwitchSide();
        beginSideTurn();
        chooseGlobalEffect(match.globalEffects.front(), true);
    } else {
        // Skipped only when the first side's phase is running with a side set. Phase 0 with side 0
        // goes straight on, while phase -1, or phase 0 with side -1, switches first. Either way
        // the phase ends at -1 until the effect is chosen.
        if (versusPhase != 0 || draftingSide < 0)
            commitAndSwitchSide();
        versusPhase = -1;
        openGlobalEffectChooser();
    }
    if (tq::UIComponent* close = part("DraftMenu_ClosePvPBtn")) {
        close->setInteraction(flags::kPointer, true);
        close->fadeHSL(close->hslFadeTime, true);
    }
    return true;
}

// The game's definition read into the match, its slots emptied and its effects to be chosen
// again; the definition's name and description, and the names of its game mode, shown.
void DraftMenu::loadChosenGame(const char* path, KeepSkills keep) {
    // Needs matchProfile to be set; chooseLocalGame checks it before calling.
    GameProfile& match = *matchProfile;
    match.matchId = tq::hashTypeName(path);
    match.matchFile = path;
    match.load(services_.resources, path);
    clearSlots();
    if (keep == KeepSkills::No)
        for (PlayerSetup& side : match.players)
            side.skills.clear();
    // Cleared after the load, so that effects the load may have put there do not remain either.
    match.globalEffects.clear();
    match.fixedGlobalEffect = match.redrafted = false;
    const tinyxml2::XMLElement* definition = documentRoot(path);
    publish("TooltipTitle", rootName(definition));
    publish("GameDescription", childText(definition, "description"));
    const int32_t mode = matchProfile->gameMode;
    // A mode outside the two tables publishes empty texts instead of reading past their ends.
    const bool known = mode >= 0 && mode < 6;
    publish("GameModeName", known ? kModeNames[mode] : "");
    publish("GameModeDescription", known ? kModeDescriptions[mode] : "");
}

// What the result texts show of the chosen game.
void DraftMenu::publishChosenGame(const std::string& zones, const char* difficulty) {
    const GameProfile& match = *matchProfile;
    publish("MapZones", zones);
    // chooseLocalGame calls this after loadChosenGame, so the name from the mode's own file takes
    // the place of the one from kModeNames.
    publish("GameModeName", rootName(documentRoot(match.gameModeFile)));
    publish("GameType", rootName(documentRoot(match.matchFile)));
    publish("GameDifficulty", difficulty);
    // The tokens must be published first, as the refresh is what brings the new values into these
    // texts.
    for (const char* text : {"DraftMenu_ZonesResultText", "DraftMenu_ModeResultText", "DraftMenu_GameResultText"})
        refreshTexts(text);
}

// ---------------------------------------------------------------------------------------------
// Hot-key hints

void DraftMenu::refreshHotkeyHints() {
    if (!root)
        return;
    std::vector<tq::UITextComponent*> hints;
    root->findAllById(tq::hashString("DraftMenu_HotkeyText"), hints);
    // Sides count from 0 and players from 1: side 1 gives player 2, and no drafting side (-1)
    // falls back to player 1.
    const int32_t player = draftingSide == 0 || draftingSide == 1 ? draftingSide + 1 : 1;
    // The n-th hint found belongs to slot n. With 12 hints and 8 usable slots, hints 0 to 7 show
    // and 8 to 11 are hidden.
    for (size_t i = 0; i < hints.size(); ++i) {
        const std::string text = hotkeyText(player, static_cast<int32_t>(i));
        hints[i]->sourceText = text;
        hints[i]->setText(text);
        hints[i]->setActive(i < usableSlots());
    }
}

// Builds the action's name from a slot counted from 0 and a player counted from 1, so the first
// slot of player 2 is "Skill0_Player2".
std::string DraftMenu::hotkeyText(int32_t player, int32_t slot) const {
    const std::string action = "Skill" + std::to_string(slot) + "_Player" + std::to_string(player);
    const HintInputs inputs = inputByFocus ? HintInputs::PadGlyphs : HintInputs::Keys;
    const std::string keys = actionKeys(documentRoot(kHotkeysPath), action, inputs);
    // Key names are plain text and need no font. An action without keys stays empty rather than
    // becoming a bare font tag.
    if (keys.empty() || inputs == HintInputs::Keys)
        return keys;
    // Without a gamepadLayout callback, or with a layout other than 3, the PS4 font is used.
    const bool xbox = gamepadLayout && gamepadLayout(player) == kXboxLayout;
    return (xbox ? "[[font=XboxButtonsFont]][[material=BasicFontMaterial]]"
                 : "[[font=PS4ButtonsFont]][[material=BasicFontMaterial]]") +
           keys;
}
