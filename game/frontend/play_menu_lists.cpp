// The play menu's lists: the buttons of the campaign and elite matches, their places in the strip,
// the selection, and the panel of the selected match with its rewards, texts and records.
#include "game/frontend/play_menu.h"

#include "engine/animation/tween_animator.h"
#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/ui/ui_checkbox.h"
#include "engine/ui/ui_container.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_pointer.h"
#include "game/frontend/lobby_module.h"
#include "game/match/game_profile.h"
#include "game/player/player_profile.h"
#include "game/player/quorvy_data.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace {

namespace flags = tq::ui_interaction;

// The arrays of six here share one index, the game mode number from 0 to 5, so their entries must
// keep the same order.
constexpr std::array<const char*, 6> kPrototypes{"PlayMenu_TutorialBtnPrototype", "PlayMenu_CombatBtnPrototype",
                                                 "PlayMenu_EndlessBtnPrototype",  "PlayMenu_AttackBtnPrototype",
                                                 "PlayMenu_KingBtnPrototype",     "PlayMenu_CaptureBtnPrototype"};
// What each prototype's clickable part is called once the lists are built.
constexpr std::array<const char*, 6> kPrototypeButtons{"PlayMenu_TutorialBtn", "PlayMenu_CombatBtn",
                                                       "PlayMenu_EndlessBtn",  "PlayMenu_AttackBtn",
                                                       "PlayMenu_KingBtn",     "PlayMenu_CaptureBtn"};
// The mode texts by game mode number: the tutorial shows combat's.
constexpr std::array<const char*, 6> kModeNames{"@CombatName@", "@CombatName@", "@EndlessName@",
                                                "@AttackName@", "@KingName@",   "@CaptureName@"};
constexpr std::array<const char*, 6> kModeDescriptions{"@CombatDescription@", "@CombatDescription@",
                                                       "@EndlessDescription@", "@AttackDescription@",
                                                       "@KingDescription@",    "@CaptureDescription@"};
// Indexed by difficulty, 0 to 2, as kRewardParts is.
constexpr const char* kDifficultyNames[] = {"@ButtonEasy@", "@ButtonNormal@", "@ButtonHard@"};
constexpr const char* kRewardParts[] = {"PlayMenu_RewardEasy", "PlayMenu_RewardNormal", "PlayMenu_RewardHard"};
// showTexts refreshes these components and popSelection animates them, so a name added here gets
// both.
constexpr const char* kSelectionTexts[] = {"PlayMenu_TooltipTitleText", "PlayMenu_TooltipGameModeText",
                                           "PlayMenu_TooltipDescriptionText"};
constexpr double kContextHelpDelay = 0.25;
constexpr int32_t kCampfireSkill = 210;
// Limits how many profile entries selectFirstSteps looks at, not how many it puts into the bar.
constexpr size_t kFirstStepsSkills = 8;
// Categories from this one on (passives, others) never enter the bar.
constexpr int32_t kFirstUndraftedCategory = 4;
constexpr int32_t kEndlessMode = 2;
constexpr int32_t kAttackMode = 3;
constexpr int32_t kDifficulties = 3;

// Clamping keeps an unexpected mode inside the six-entry arrays: -1 gives slot 0 and 9 gives slot
// 5.
size_t modeSlot(int32_t mode) { return static_cast<size_t>(std::clamp(mode, 0, 5)); }

// The profile keeps the path's hash as a signed number. The cast back to unsigned lets hashes
// above 0x7FFFFFFF, stored as negatives, still compare equal.
bool matches(const MatchListEntry& entry, int32_t lastPlayed) {
    return static_cast<uint32_t>(lastPlayed) == tq::hashTypeName(entry.path);
}

// Fractions are cut off and minutes do not roll over into hours: 125.9 gives "02:05", 3725 gives
// "62:05", and a negative time gives "00:00".
std::string wholeMinutesAndSeconds(double seconds) {
    const auto whole = static_cast<int64_t>(std::max(seconds, 0.0));
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(whole / 60),
                  static_cast<long long>(whole % 60));
    return text;
}

} // namespace

void PlayMenu::buildCampaignList(std::string_view fileName, size_t index, int64_t parent) {
    ::buildCampaignList({services_->resources, kCampaignFolder}, fileName, index, parent, campaignList);
}

// ---------------------------------------------------------------------------------------------
// Buttons

void PlayMenu::buildScreen() {
    const PlayerProfile* p = profile();
    // A star count of 0 or more means the match was won; -1 means it was not. lastWon already
    // implies a profile, which is why the next line may dereference p without a test.
    const bool lastWon = !campaignList.empty() && p && p->starsOf(campaignList.back().path) >= 0;
    endCampaignPending = lastWon && !p->endGameUnlocked;
    if (!root)
        return;
    // The profile learns that the campaign is finished when the screen shows; the elite matches
    // open in this build already.
    const bool eliteOpen = p && (p->endGameUnlocked || endCampaignPending);
    // The campaign choice is made first and the elite one after it, so a remembered elite match
    // replaces the campaign selection. When neither is remembered, layoutLists falls back to the
    // first campaign entry. Campaign indexes 0 to 2 go through selectFirstSteps, which also fills
    // the player's skills.
    int64_t remembered = -1;
    // The campaign buttons must be cloned before buildEliteButtons runs, because that renames the
    // clickable part inside the prototypes and the clones are searched for its old name.
    buildCampaignButtons(remembered);
    if (remembered >= 0 && remembered <= 2)
        selectFirstSteps(static_cast<size_t>(remembered));
    else if (remembered > 2)
        selectCampaign(static_cast<size_t>(remembered));
    int64_t rememberedElite = -1;
    buildEliteButtons(eliteOpen, rememberedElite);
    if (rememberedElite >= 0)
        selectElite(static_cast<size_t>(rememberedElite));
    layoutLists();
}

void PlayMenu::buildCampaignButtons(int64_t& remembered) {
    // List order matters: a match reads the stars of its parent, which must have been set by an
    // earlier pass of this loop.
    for (size_t i = 0; i < campaignList.size(); ++i)
        buildCampaignButton(i, remembered);
}

// The match just opened by the last victory is remembered in place of the one won, so that the
// next load preselects it.
void PlayMenu::buildCampaignButton(size_t index, int64_t& remembered) {
    MatchListEntry& entry = campaignList[index];
    const PlayerProfile* p = profile();
    tq::UIComponent* prototype = part(kPrototypes[modeSlot(entry.mode)]);
    entry.button = static_cast<tq::UIComponent*>(prototype->clone());
    // One text entry serves the buttons in turn, so this button has to be refreshed, at the end of
    // the method, before the next one overwrites the title.
    setText("GameButtonTitle", entry.rootText("name"));
    // The lookup has to come before the renaming below, which gives the button and its clickable
    // part one common name, "CampaignBtn_4" for index 4.
    entry.clickable = entry.button->findByName<tq::UIComponent>("PlayMenu_CampaignBtn");
    const tq::NameId name = tq::hashString("CampaignBtn_" + std::to_string(index));
    entry.button->nameId = name;
    if (entry.clickable)
        entry.clickable->nameId = name;
    entry.showNewMarker(false);
    entry.stars = p ? p->starsOf(entry.path) : -1;
    if (p && matches(entry, p->lastPlayedBrall))
        remembered = static_cast<int64_t>(index);
    // A match without a parent has a negative parent index and is never held back by this test.
    const bool parentUnwon = entry.parent >= 0 && campaignList[static_cast<size_t>(entry.parent)].stars < 0;
    // Three cases: an unreadable match shows as -1; a won match, or one whose parent is unwon,
    // shows its own stars; what remains is open but unwon and shows 0. With parent 3 won and match
    // 4 unwon, match 4 shows 0.
    if (!entry.loaded) {
        showStarsOf(entry, -1);
    } else if (entry.stars >= 0 || parentUnwon) {
        showStarsOf(entry, entry.stars);
    } else {
        showStarsOf(entry, 0);
        // If match 3 was played last and is now won, its first open child, say 4, takes over. A
        // second child of 3 then no longer matches, since remembered is already 4. With nothing
        // remembered, the first open match without a parent is taken.
        if (remembered == entry.parent || (remembered < 0 && entry.parent < 0))
            remembered = static_cast<int64_t>(index);
    }
    giveContextHelp(entry, entry.isOpen() ? "@TextPlayMMOver06@" : "@TextPlayMMOver15@");
    entry.button->refresh();
}

void PlayMenu::showStarsOf(MatchListEntry& entry, int32_t shownStars) {
    entry.showStars(shownStars, lockTint);
    const PlayerProfile* p = profile();
    // The callback holds a reference to the entry, so the vector it lives in must not reallocate
    // or be cleared before the callback has run.
    if (p && entry.wantsNewMarker(shownStars, *p))
        whenShown([&entry] { entry.showNewMarker(true); });
}

void PlayMenu::buildEliteButtons(bool eliteOpen, int64_t& rememberedElite) {
    const PlayerProfile* p = profile();
    tq::ResourceManager& resources = services_->resources;
    // The elite buttons are the prototypes themselves, not clones. Mode 0, the tutorial, has no
    // elite match: its prototype is just hidden and its clickable part renamed.
    for (size_t mode = 0; mode < kPrototypes.size(); ++mode) {
        tq::UIComponent* prototype = part(kPrototypes[mode]);
        // Hidden for now; placeEntries turns the elite ones on again when their section is
        // expanded.
        prototype->setActive(false);
        tq::UIComponent* child = prototype->findByName<tq::UIComponent>("PlayMenu_CampaignBtn");
        if (mode >= 1) {
            // The files start at mode 1, so mode 3 reads file 2 and its entry becomes
            // eliteList[2].
            const std::string path = kEliteFiles[mode - 1];
            const std::string& key = resources.xmlKey();
            const tinyxml2::XMLDocument* doc = resources.getXmlDocument(path, key.data(), key.size(), false, false);
            MatchListEntry entry{.path = path,
                                 .document = doc,
                                 .mode = gameModeNumber(resources, doc),
                                 .loaded = doc && doc->RootElement(),
                                 .button = prototype,
                                 .clickable = child};
            // An unreadable match still gets an entry. Leaving it out would shift the later ones,
            // and rememberedElite, which is mode - 1, would point at the wrong match.
            if (!entry.loaded)
                tq::logLine("Play menu: the elite match %s cannot be read; it stays locked", path.c_str());
            setText("GameButtonTitle", entry.rootText("name"));
            const int32_t recorded = p ? p->starsOf(path) : -1;
            // A recorded result counts even while the elite matches are closed: a record of 2
            // stays 2. Without a record the match is 0 when they are open and -1 when they are
            // not.
            entry.stars = !entry.loaded ? -1 : recorded >= 0 ? recorded : eliteOpen ? 0 : -1;
            entry.showStars(entry.stars, lockTint);
            entry.showNewMarker(false);
            prototype->refresh();
            if (p && matches(entry, p->lastPlayedBrall))
                rememberedElite = static_cast<int64_t>(mode - 1);
            giveContextHelp(entry, entry.isOpen() ? "@TextPlayMMOver06@" : "@TextPlayMMOver07@");
            eliteList.push_back(entry);
        }
        // Renamed last, since the lookup above and the campaign clones made earlier depend on the
        // common name "PlayMenu_CampaignBtn".
        if (child)
            child->nameId = tq::hashString(kPrototypeButtons[mode]);
    }
}

void PlayMenu::giveContextHelp(MatchListEntry& entry, const char* text) {
    if (!entry.clickable)
        return;
    // Must come first, because the next line dereferences contextHelp.
    entry.clickable->setContextHelp(true);
    tq::UIContextHelp& help = *entry.clickable->contextHelp;
    help.token = "ContextHelp";
    help.text = text;
    help.helpComponent = tq::hashString("TooltipMouseOver");
    help.delay = kContextHelpDelay;
}

// ---------------------------------------------------------------------------------------------
// Layout

namespace {

// A check value of 1 means the section is folded away. A separator that is not a checkbox counts
// as expanded.
bool collapsed(tq::UIComponent* separator) {
    const auto* box = tq::componentCast<tq::UICheckbox>(separator);
    return box && box->checkValue == 1;
}

// Moves in the plane and keeps the component's own z, so its depth does not change.
void moveTo(tq::UIComponent* c, float x, float y) {
    const tq::Vector3 at = c->localTransform.position;
    c->localTransform.moveTo({x, y, at.z});
}

} // namespace

void PlayMenu::placeEntries(std::vector<MatchListEntry>& entries, float startX, bool shown) {
    // Entries fill two rows, column by column. Index 5 lands in column 2, lower row: x is 2 *
    // xOffsetInner + startX + xOffsetFromBar, and y is yOffsetIcons + yOffsetInner. The place
    // comes from the index, so an entry without a button leaves its cell empty.
    for (size_t i = 0; i < entries.size(); ++i) {
        MatchListEntry& entry = entries[i];
        if (!entry.button)
            continue;
        const float x = static_cast<float>(i / 2) * layout.xOffsetInner + startX + layout.xOffsetFromBar;
        const float y = layout.yOffsetIcons + (i % 2 ? layout.yOffsetInner : 0.0f);
        moveTo(entry.button, x, y);
        // Entries of a folded section are still placed and added to the list; they are merely
        // inactive.
        entry.button->setActive(shown);
        if (entry.clickable)
            entry.clickable->setInteraction(flags::kFocus | flags::kAutoFocusCell, true);
        list_->addChild(entry.button);
    }
}

void PlayMenu::layoutLists() {
    if (!list_)
        return;
    // The list stays inactive while its children are moved and added, and is turned on again once
    // they are in place and something has been selected.
    list_->setActive(false);
    moveTo(campaignSeparator_, 0.0f, 0.0f);
    list_->addChild(campaignSeparator_);
    const bool campaignShut = collapsed(campaignSeparator_);
    placeEntries(campaignList, 0.0f, !campaignShut);
    const MatchListEntry* last = campaignList.empty() ? nullptr : &campaignList.back();
    // Reads the position placeEntries has just written, so it must follow that call. The last
    // entry stands in the rightmost column whether the count is odd or even. With the campaign
    // folded, empty or without a last button, the elite bar follows the campaign bar directly.
    const float eliteX = campaignShut || !last || !last->button
                             ? campaignSeparator_->localTransform.position.x + layout.xOffsetFromBar
                             : last->button->localTransform.position.x + layout.xOffsetToBar;
    moveTo(eliteSeparator_, eliteX, 0.0f);
    list_->addChild(eliteSeparator_);
    placeEntries(eliteList, eliteX, !collapsed(eliteSeparator_));
    // A selection made in buildScreen is kept. The fallback has to run before the scrolling below,
    // which needs a selected button.
    if (!selectedButton)
        selectFirstSteps(0);
    list_->setActive(true);
    // The distance is measured from the current scroll position: a button at 500 with the strip at
    // -300 scrolls by 200, and with the strip at -500 by 0.
    if (selectedButton)
        list_->scrollBy(selectedButton->localTransform.position.x + list_->scrollTransform.position.x);
    whenShown([this] { movePointerToSelection(); });
}

void PlayMenu::movePointerToSelection() {
    tq::UIPointer* pointer = firstPointer();
    if (!pointer || !selectedButton)
        return;
    tq::UIManager& ui = services_->ui;
    const tq::Vector3 at = selectedButton->localTransform.world().position;
    // Only one axis is rescaled, depending on whether the view is wider or narrower than the
    // design. With a design aspect of 1.75, a view of 2.0 turns (1.0, 0.5) into (0.5, 0.5), and a
    // view of 1.5 turns (0.6, 0.4) into (0.6, 0.6).
    if (ui.viewAspect >= ui.designAspect)
        ui.setPointerPosition(pointer, at.x / ui.viewAspect, at.y);
    else
        ui.setPointerPosition(pointer, at.x, at.y * ui.viewAspect);
}

// ---------------------------------------------------------------------------------------------
// Selecting

void PlayMenu::selectCampaign(size_t index) {
    if (index >= campaignList.size() || !gameProfile)
        return;
    // The same GameProfile is reused from one selection to the next, so both selectors write the
    // three flags instead of relying on what the previous one left.
    gameProfile->confirmRestart = true;
    gameProfile->fixedGlobalEffect = true;
    gameProfile->eliteMatch = false;
    showMatch(campaignList[index]);
}

void PlayMenu::selectElite(size_t index) {
    if (index >= eliteList.size() || !gameProfile)
        return;
    gameProfile->confirmRestart = true;
    gameProfile->eliteMatch = true;
    gameProfile->fixedGlobalEffect = false;
    showMatch(eliteList[index]);
}

void PlayMenu::selectFirstSteps(size_t index) {
    if (index >= campaignList.size() || !gameProfile)
        return;
    // This has to run first: it sets confirmRestart to true and, through showMatch, clears and
    // reloads the match. The settings below would be lost or overwritten if they came earlier.
    selectCampaign(index);
    gameProfile->confirmRestart = false;
    gameProfile->eliteMatch = false;
    const PlayerProfile* p = profile();
    if (!p)
        return;
    PlayerSetup& player = gameProfile->players[0];
    player.ai = false;
    player.campfire = p->skillIndex.contains(kCampfireSkill);
    // Without recipes the skills cannot be sorted out, so the match keeps those it was loaded
    // with.
    if (!recipes)
        return;
    player.skills.clear();
    // The limit applies before filtering. If 2 of the first 8 known skills are skipped below, the
    // bar gets 6, and the ninth does not move up.
    const size_t learned = std::min(p->skills.size(), kFirstStepsSkills);
    for (size_t i = 0; i < learned; ++i) {
        const int32_t key = p->skills[i].key;
        const RecipeRecord& record = recipes->record(key);
        // An upgrade does not take a place of its own. It shows up as the enhanced flag of the
        // skill it improves, when the profile also holds the key in upgradedBy.
        if (record.upgrade != 0 || record.categoryIndex >= kFirstUndraftedCategory)
            continue;
        player.skills.push_back({.key = key, .enhanced = p->skillIndex.contains(record.upgradedBy), .skin = 0});
    }
}

// ---------------------------------------------------------------------------------------------
// The selected match

void PlayMenu::showMatch(MatchListEntry& entry) {
    // The old glow goes off here because selectEntry later overwrites selectedButton. Both
    // selectors have checked gameProfile before calling, so it is dereferenced below without a
    // test.
    if (selectedButton)
        if (tq::UIComponent* glow = selectedButton->findByName<tq::UIComponent>("PlayMenu_GameBtnGlow"))
            glow->setActiveQuietly(false);
    GameProfile& match = *gameProfile;
    match.clear(KeepSkills::No);
    // Played on this machine, both sides: a tutorial starts without the draft that would also
    // take back an online session's remote side.
    match.online = false;
    match.authoritative = true;
    for (PlayerSetup& side : match.players)
        side.remote = false;
    // The same hash of the path that showRecords compares with the profile's match records.
    match.matchId = tq::hashTypeName(entry.path);
    match.matchFile = entry.path;
    // Loading comes after the clearing and before the panel, which reads difficultyShow, gameMode
    // and rewards from the match.
    match.load(services_->resources, entry.path);
    showPanel(entry);
    showTexts(entry);
    selectEntry(entry);
    showRecords(entry);
    whenShown([this] { popSelection(); });
}

void PlayMenu::showPanel(const MatchListEntry& entry) {
    shownPanel_ = nullptr;
    if (!root)
        return;
    std::vector<tq::UIComponent*> panels;
    // The panels share one name, and difficultyShow is an index into them in the order they are
    // found. With three panels, a value of 3 is logged and shownPanel_ stays null, so popSelection
    // leaves the panels alone.
    root->findAllById(tq::hashString("PlayMenu_DifficultyBackground"), panels);
    for (tq::UIComponent* panel : panels)
        panel->setActive(false);
    const int32_t show = gameProfile->difficultyShow;
    if (show < 0 || static_cast<size_t>(show) >= panels.size()) {
        tq::logLine("Play menu: %s offers difficulties %d, which no panel shows", entry.path.c_str(), show);
        return;
    }
    tq::UIComponent* panel = panels[static_cast<size_t>(show)];
    // The whole panel is refreshed before the rewards are filled in. The three difficulties share
    // the same text entries, so a refresh afterwards would show the hard values in each row.
    panel->refresh();
    showRewards(panel, entry);
    showChallenges(panel);
    panel->setActive(true);
    shownPanel_ = panel;
}

void PlayMenu::showRewards(tq::UIComponent* panel, const MatchListEntry& entry) {
    const PlayerProfile* p = profile();
    const int32_t won = p ? p->starsOf(entry.path) : -1;
    for (int32_t d = 0; d < kDifficulties; ++d) {
        // The sum depends on the stars already won as well as on the difficulty.
        const RewardSum sum = gameProfile->sumRewards(won, d);
        setText("RewardXP", std::to_string(sum.experience));
        setText("RewardClues", std::to_string(sum.clues));
        setText("RewardCluesText", sum.clues == 1 ? "@PlayMenuRewardClue@" : "@PlayMenuRewardClues@");
        setText("RewardReagents", std::to_string(sum.reagents));
        std::vector<tq::UIComponent*> parts;
        panel->findAllById(tq::hashString(kRewardParts[d]), parts);
        // Parts are matched by the order in which they are found: experience, clues, reagents. A
        // reward of zero hides its part, and so does a position past the third. Refreshing inside
        // the loop fixes the numbers before the next difficulty replaces them.
        const bool shown[] = {sum.experience > 0, sum.clues > 0, sum.reagents >= 1};
        for (size_t i = 0; i < parts.size(); ++i) {
            parts[i]->setActive(i < std::size(shown) && shown[i]);
            parts[i]->refresh();
        }
    }
}

void PlayMenu::showChallenges(tq::UIComponent* panel) {
    std::vector<tq::UIComponent*> descriptions;
    panel->findAllById(tq::hashString("PlayMenu_ChallengeDescription"), descriptions);
    const bool endless = gameProfile->gameMode == kEndlessMode;
    size_t n = 0;
    for (const RewardEntry& reward : gameProfile->rewards) {
        if (reward.challenge <= 0)
            continue;
        setText("ChallengeText", endless ? "@EndlessChallenge@" : "@AttackChallenge@");
        // Endless values are divided by 60 without a remainder, so 300 and 330 both show 5. Attack
        // values are shown as they are.
        setText("ChallengeValue", std::to_string(endless ? reward.challenge / 60 : reward.challenge));
        // Challenges beyond the available descriptions are counted but not shown.
        if (n < descriptions.size())
            descriptions[n]->refresh();
        ++n;
    }
}

void PlayMenu::showTexts(const MatchListEntry& entry) {
    const size_t mode = modeSlot(entry.mode);
    setText("TooltipTitle", entry.rootText("name"));
    setText("GameDescription", entry.rootText("description"));
    setText("GameModeName", kModeNames[mode]);
    setText("GameModeDescription", kModeDescriptions[mode]);
    for (const char* name : kSelectionTexts) {
        if (tq::UIComponent* text = part(name)) {
            text->refresh();
            text->setActive(true);
        }
    }
}

void PlayMenu::selectEntry(MatchListEntry& entry) {
    // The button may be null; then nothing is selected and no glow is looked up.
    selectedButton = entry.button;
    if (tq::UIComponent* glow = selectedButton ? selectedButton->findByName<tq::UIComponent>("PlayMenu_GameBtnGlow") : nullptr)
        glow->setActive(true);
}

void PlayMenu::showRecords(const MatchListEntry& entry) {
    const PlayerProfile* p = profile();
    const uint32_t id = tq::hashTypeName(entry.path);
    int32_t victories[kDifficulties] = {0, 0, 0};
    // A record counts when it belongs to this match, has result code 1 and carries a difficulty
    // from 0 to 2, which also keeps the array index in range.
    if (p)
        for (const MatchRecord& record : p->matches)
            if (record.matchID == id && record.matchResultCode == 1 && record.difficulty >= 0 && record.difficulty < kDifficulties)
                ++victories[record.difficulty];
    setText("EasyVictories", std::to_string(victories[0]));
    setText("NormalVictories", std::to_string(victories[1]));
    setText("HardVictories", std::to_string(victories[2]));
    // Reset first, because the entries still hold the previous match's values and the cases below
    // do not fill them all. Attack leaves the time at "-" and endless the score.
    for (const char* token : {"BestDifficulty", "BestScore", "BestTime"})
        setText(token, "-");
    const MatchRecord* best = p ? p->bestVictory(id) : nullptr;
    if (best) {
        setText("BestDifficulty", kDifficultyNames[std::clamp(best->difficulty, 0, kDifficulties - 1)]);
        // Attack shows the blue score alone, endless the time alone, and the other modes the time
        // and both scores, such as "3 - 1".
        if (entry.mode == kAttackMode) {
            setText("BestScore", std::to_string(best->blueScore));
        } else {
            setText("BestTime", wholeMinutesAndSeconds(best->matchTime));
            if (entry.mode != kEndlessMode)
                setText("BestScore", std::to_string(best->blueScore) + " - " + std::to_string(best->redScore));
        }
    }
    if (tq::UIComponent* records = part("PlayMenu_PveRecordsContainer"))
        records->refresh();
}

void PlayMenu::popSelection() {
    // Null when showPanel found no panel for the match; the texts are still animated.
    if (shownPanel_)
        shownPanel_->getTweenAnimator().playScript("Pop", kChannel);
    for (const char* name : kSelectionTexts)
        if (tq::UIComponent* text = part(name))
            text->getTweenAnimator().playScript("Pop", kChannel);
}
