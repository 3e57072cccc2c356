#pragma once

#include "engine/core/message.h"
#include "engine/core/message_timer.h"
#include "engine/core/owner_thread.h"
#include "engine/core/vector.h"
#include "game/frontend/front_end_screen.h"
#include "game/frontend/match_list.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tq {
class SoundMap;
class SoundSource;
class UIComponent;
class UIContainer;
class UIPointer;
} // namespace tq

class PlayerProfile;
class QuorvyData;
struct GameProfile;
struct LobbyServices;

// Where the play menu's lists stand, from the "format" element of its layout: offsets between the
// separators and the buttons, between columns, between the two rows, and of the first row.
struct MatchListLayout {
    float xOffsetFromBar = 0.0f;
    float xOffsetToBar = 0.0f;
    float xOffsetInner = 0.0f;
    float yOffsetInner = 0.0f;
    float yOffsetIcons = 0.0f;
};

enum class MenuFocus : uint8_t { List, Buttons };

// The play menu: the campaign's tree of matches and the five elite matches in one scrolled strip,
// each with its stars, lock and new marker; the selected match's panel (its difficulties with
// their rewards, challenges, texts and the player's records); the profile's level, reagents and
// clues; the ways on to the draft (or, for a tutorial, straight to the match), the spellbook and
// the tips; and the hints of the menu's tutorial.
//
// Threads: load runs on the lobby's loader task and only builds: the layout, the lists and their
// buttons, the selection's texts and the game profile it fills; it reads the current profile and
// writes none of it. Everything that touches the interface's pointer and hover, starts a fade or
// an animation, or writes the profile runs on the game thread: at enter (what the load left for
// it) and in the handlers. The game thread is the one that attaches the menu (asserted).
class PlayMenu : public FrontEndScreen {
public:
    static constexpr const char* kLayoutPath = "data/ui/PlayMenu/PlayMenu.xml";
    static constexpr const char* kCampaignFolder = "data/bralls/campaign/";
    static constexpr const char* kFirstCampaignFile = "01 - Tutorial.xml";
    static constexpr std::array<const char*, 5> kEliteFiles{
        "data/bralls/elite/combat.xml", "data/bralls/elite/endless.xml", "data/bralls/elite/attack.xml",
        "data/bralls/elite/king.xml", "data/bralls/elite/capture.xml"};
    // Timers, fades and animations of the menu.
    static constexpr uint32_t kChannel = 5;
    // What the scroll buttons and actions move the strip by.
    static constexpr float kScrollStep = 1000.0f;

    // Game thread, before the first load: what the menu works with, kept for its life.
    void attach(LobbyServices& services);

    // Loader task: builds the screen for the match being prepared, which a selection fills.
    void load(GameProfile& profile);
    // Game thread, once loaded: shows the screen; a profile without experience goes on to its
    // first match at once.
    void enter();
    // Game thread: stops the timers, deletes the screen, drops the handlers, the lists, the game
    // profile and the selection.
    void unload();

    // The difficulty (0 easy, 1 normal, 2 hard) into the game profile; the menu goes inert and
    // asks for the draft, or for the match itself in the tutorial mode, which has no draft.
    void startMatch(int32_t difficulty);
    // Advances the menu's tutorial phase, goes inert and asks for the spellbook.
    void openSpellbook();
    // Which of the match list and the difficulty buttons the focus moves among.
    void setListFocus(MenuFocus focus);

    // The campaign list (first call: the first campaign file, 0, -1).
    void buildCampaignList(std::string_view fileName, size_t index, int64_t parent);
    // Both lists' buttons, from the layout's prototypes; then the starting selection.
    void buildScreen();
    // Places the separators and buttons, scrolls to the selection and, once shown, brings the
    // first pointer there.
    void layoutLists();
    void selectCampaign(size_t index);
    // One of the first three campaign matches: side 1 is the player, with the first skills the
    // profile learned.
    void selectFirstSteps(size_t index);
    void selectElite(size_t index);
    // Fills the game profile from the entry and shows its panel, texts and records.
    void showMatch(MatchListEntry& entry);
    // The menu's tutorial hints (on entering with experience, and at each campaign choice after
    // the third).
    void showTutorialHints();
    // Publishes the next tip and shows it for 5 s.
    void showNextTip();

    // Whether the campaign entry exists and takes the pointer.
    bool isOpen(size_t campaignIndex) const;
    // Whether the handlers still answer (until a match or the spellbook is asked for).
    bool answering() const { return answering_; }

    GameProfile* gameProfile = nullptr;
    QuorvyData* recipes = nullptr;
    std::vector<MatchListEntry> campaignList;
    std::vector<MatchListEntry> eliteList;
    tq::UIComponent* selectedButton = nullptr;
    tq::SoundMap* uiSounds = nullptr;
    // Made once, from the spellbook layout's "soundsource"; kept across loads.
    tq::SoundSource* uiSource = nullptr;
    // Hue, saturation and lightness offset of a locked match.
    tq::Vector3 lockTint{0, 0, 0};
    MatchListLayout layout;
    bool endCampaignPending = false;
    tq::MessageTimer hintTimer;
    tq::MessageTimer hintTimer2;
    tq::MessageTimer tipTimer;

private:
    // Runs at once on the game thread once entered; during the load, at enter.
    void whenShown(std::function<void()> effect);
    bool readLayout();
    bool hasRequiredParts() const;
    void readFormat();
    void setProfileCounters();
    void setLevelTexts();
    void setLevelBar();
    void hideHints();
    void subscribeHandlers();
    void subscribeButtons();
    void subscribeMatchButtons();
    void onClick(std::string_view component, std::function<void()> handler);
    void onClickOrDouble(std::string_view component, std::function<void()> handler);
    bool answers() const;
    void onMessage(tq::NameId id, std::string_view sender, std::function<void(const tq::Message&)> handler);
    void goInert();
    void scrollList(float delta);
    void fadeHint(std::string_view name, bool in);
    void showEndOfCampaign();
    void focusDifficultyButtons();
    void focusSelectedMatch();

    // Building the buttons.
    void buildCampaignButtons(int64_t& remembered);
    void buildCampaignButton(size_t index, int64_t& remembered);
    void buildEliteButtons(bool eliteOpen, int64_t& rememberedElite);
    void giveContextHelp(MatchListEntry& entry, const char* text);
    void showStarsOf(MatchListEntry& entry, int32_t shownStars);
    void placeEntries(std::vector<MatchListEntry>& list, float startX, bool shown);
    void movePointerToSelection();

    // Showing a match.
    void showPanel(const MatchListEntry& entry);
    void showRewards(tq::UIComponent* panel, const MatchListEntry& entry);
    void showChallenges(tq::UIComponent* panel);
    void showTexts(const MatchListEntry& entry);
    void showRecords(const MatchListEntry& entry);
    void popSelection();
    void selectEntry(MatchListEntry& entry);

    // The current profile; null while there is none.
    PlayerProfile* profile() const;
    tq::UIPointer* firstPointer() const;
    tq::UIComponent* part(std::string_view name) const;
    void setText(std::string_view token, const std::string& text) const;

    LobbyServices* services_ = nullptr;
    tq::OwnerThread gameThread_;
    tq::UIContainer* list_ = nullptr;
    tq::UIComponent* campaignSeparator_ = nullptr;
    tq::UIComponent* eliteSeparator_ = nullptr;
    // The panel and texts of the selection whose animations wait for the screen to show.
    tq::UIComponent* shownPanel_ = nullptr;
    bool entered_ = false;
    bool answering_ = false;
    std::vector<std::function<void()>> atEnter_;
};
