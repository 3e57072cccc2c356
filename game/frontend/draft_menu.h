#pragma once

#include "engine/animation/tween_task.h"
#include "engine/core/message_timer.h"
#include "engine/core/owner_thread.h"
#include "game/frontend/front_end_screen.h"
#include "game/frontend/menu_services.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

namespace tq {
class UICheckbox;
class UIContainer;
class UIPointer;
class UIStdComponent;
class Random;
class UITextComponent;
struct Message;
} // namespace tq

class NetSystem;
class PlayerProfile;
class QuorvyData;
class UISkillButton;
struct GameProfile;
enum class KeepSkills : bool;

// The draft: before a match each human side picks its skills. The screen lists every skill the
// player knows and may draft as a skill tile, ordered by tier, element or category in groups
// under folding headers, fills the draft slots by click, double click, the second pointer key or
// the focus keys, shows the selected skill's big picture and tooltip, and writes the drafted
// skills, tower health, campfire and starting resources into the match being prepared.
//
// The rules (slots, adding and removing, locks, completeness, passives' bonuses, writing a side)
// are in draft_rules.cpp, the list and its orderings in draft_skill_list.cpp, the details, tips,
// paging and the tiles' events in draft_details.cpp; the three entries, the fight, back and game
// choice buttons in draft_modes.cpp; the global-effect choice in draft_global_effect.cpp; starting
// the match, handing over between two players and redrafting in draft_start.cpp; the tutorials,
// the local game choice and the hot-key hints in draft_guides.cpp.
//
// Threads: load runs on a loader task of the lobby; everything else on the game thread, after the
// lobby has heard "Module_Loaded". A screen whose layout lacks a required part refuses to load
// (one log line) and shows nothing.
class DraftMenu : public FrontEndScreen {
public:
    static constexpr const char* kLayoutPath = "data/ui/DraftMenu/DraftMenu.xml";
    static constexpr const char* kSkillButtonPath = "data/ui/SkillButton/SkillButton.xml";
    static constexpr const char* kBigIconFolder = "data/ui/Icons/Big/";
    // The slots every player has, and the most the extra-slot passives give.
    static constexpr int32_t kBaseSlots = 8;
    static constexpr int32_t kMaxSlots = 12;
    // The group headers the screen makes besides the layout's prototype.
    static constexpr size_t kHeaders = 10;
    static constexpr uint32_t kInterfaceChannel = 5;
    // A page of the skill list, in the list's units.
    static constexpr float kPage = 1000.0f;
    // Seconds a tip stays.
    static constexpr double kTipTime = 5.0;
    // The brain a computer side gets when its match names none.
    static constexpr const char* kDefaultBrainPath = "data/ai/brains/balanced.xml";
    static constexpr const char* kSpellbookMusicPath = "data/audio/bgm/menu_spellbook.xml";
    static constexpr const char* kHotkeysPath = "data/input/gameplay.kctx";
    static constexpr const char* kEffectAtlasPath = "data/ui/Icons/effect_atlas.tex";
    // The local game choice: combat, king, capture, and the same game again.
    static constexpr int32_t kSameGame = 3;
    static constexpr const char* kLocalGames[] = {"data/bralls/arcade/combat.xml", "data/bralls/arcade/king.xml",
                                                  "data/bralls/arcade/capture.xml"};

    enum class Ordering : uint8_t { Tier = 0, Element = 1, Category = 2 };

    // The layout values of the root's "format" element; a missing attribute keeps its default.
    // The hue is in degrees.
    struct Format {
        float h = -57.0f;
        float s = -0.23f;
        float l = -0.15f;
        // From a group's header to its first column, from its last column to the next header,
        // and between two columns (also the x of the stats header).
        float xOffsetFromBar = 110.0f;
        float xOffsetToBar = 150.0f;
        float xOffsetInner = 130.0f;
        // Between two rows of a column, and the y of the first row.
        float yOffsetInner = -127.0f;
        float yOffsetIcons = 0.0f;
    };

    explicit DraftMenu(const MenuServices& services);

    // The layout and the tile's prototype the screen loads.
    std::string layoutPath = kLayoutPath;
    std::string skillButtonPath = kSkillButtonPath;
    // Unloads first.
    ~DraftMenu() override;

    // Loader task: builds the screen for the match being prepared, which the draft fills. False,
    // with the screen left unloaded, when the layout or the tile's prototype is missing or lacks
    // a required part.
    bool load(GameProfile& profile);
    // Game thread: releases what load made; the tiles the recipes held are cleared.
    void unload();
    // Game thread, once loaded: the draft against the computer, of two players at this machine,
    // or online. Each shows the screen and the first skill's details.
    void enterSolo();
    void enterVersus();
    void enterOnline();

    // Draft rules (draft_rules.cpp).
    // 8, plus one for each extra-slot passive the player knows.
    int32_t slotCount() const;
    // The slots of the layout the draft uses: the slot count, or fewer when the layout holds
    // fewer slots.
    size_t usableSlots() const { return draftSlots.size(); }
    // Adds the learned passives' tower-health bonuses in the profile's game mode to the stored
    // value and returns the value to show (King scales it by the mode's score target), which is
    // also published as "TowerHP".
    int32_t towerHealth(int32_t& stored) const;
    // Adds the learned passives' starting resources (air, water, fire, earth).
    void addPassiveResources(std::array<float, 4>& resources) const;
    // Locks the list tiles of the skills the match file and the profile's first global effect
    // lock, after unlocking every locked one; a locked skill leaves its slot.
    void applySkillLocks();
    // Into the first empty usable slot, unless the skill has no list tile or is drafted already.
    void addSkill(int32_t key);
    // True when the skill was in a slot and has left it.
    bool removeSkill(int32_t key);
    void clearSlots();
    // The filled slots in the list's ordering, the empty ones after them, each shown again.
    void sortSlots();
    // Every usable slot below the number of unlocked list tiles holds a skill.
    bool isComplete() const;
    // The filled slots, in slot order, become side 1's or side 2's skills; its computer flag is
    // cleared.
    void writeSideDraft(int32_t side);
    // What the rules set when a side (1 or 2) begins to draft: its campfire follows skill 210;
    // its tower health and resources take the learned passives' bonuses, except on a redraft,
    // which keeps them as stored and drafts the side's stored skills again. Returns the tower
    // health to show.
    int32_t prepareSideDraft(int32_t side);
    // The skill in the usable slot; 0 when it is empty.
    int32_t slotSkill(size_t slot) const { return slot < slotKeys_.size() ? slotKeys_[slot] : 0; }

    // The screen (draft_menu.cpp, draft_skill_list.cpp, draft_details.cpp).
    bool loadLayout();
    bool buildSkillList();
    void wireEvents();
    void orderByTier();
    void orderByElement();
    void orderByCategory();
    void layoutSkillList(Ordering ordering);
    // Pointer and focus events of list tiles and slots; always true.
    bool onSkillButtonEvent(const tq::Message& message);
    // The selected skill's glow, big picture, disguise button and tooltip.
    void showSkillDetails(UISkillButton* button);
    // "I_CC_II.tex" of the big icons ("_D" for a known disguise in use) on the skill image.
    void showBigIcon(int32_t key);
    // The fight button's text token ("@ButtonNext@" while a first side drafts), the place of the
    // match's game mode shown, and in it the button of the side that drafts.
    void updateFightButton(bool next);

    // Modes and controls (draft_modes.cpp).
    // A click on a fight button: a complete draft goes on, an incomplete one asks first.
    void fight();
    // What fight does with a complete draft: the hand-over while the first of two sides drafts,
    // else the start of the match.
    void proceed();
    // Back: a redraft asks first.
    void back();
    // Leaves towards the previous menu: the screen stops answering, then "DraftMenu_Back".
    void goBack();
    // "SaveDraft": the slots into side 1, and a harvest copy of the match.
    void saveDraft();
    // Hot key 3 of a cursor: the game choice, unless a side is the computer's or remote.
    void onGameChoiceHotKey();

    // The global-effect choice (draft_global_effect.cpp).
    void openGlobalEffectChooser();
    void pickGlobalEffect(int32_t effect);
    void chooseGlobalEffect(int32_t effect, bool alreadyInProfile);
    void closeGlobalEffectChooser();
    // The "id" of the definition's "gfx" > "icon": -1 without one, 0 without the file.
    int32_t globalEffectIcon(int32_t effect) const;

    // Starting and handing over (draft_start.cpp).
    void startGame();
    void commitAndSwitchSide();
    void beginSideTurn();
    // The popup naming the drafting side ("TextVersusSkills" := the token's text), for 3 s.
    void showSidePopup(const char* sideToken);
    void setFightHighlight(bool on);

    // Tutorials, the local game choice and the hot-key hints (draft_guides.cpp).
    void hideTutorials();
    void updateTutorials();
    void onTutorialOk(const tq::Message& message);
    void showGameChoice();
    void hideGameChoice();
    // 0 combat, 1 king, 2 capture, 3 the same game again.
    // False, with a log line and nothing changed, for the same game again when the match holds no
    // global effect.
    bool chooseLocalGame(int32_t index);
    void refreshHotkeyHints();
    // The keys (or, by focus, the pad's glyphs) of action "Skill<slot>_Player<player>".
    std::string hotkeyText(int32_t player, int32_t slot) const;
    // The next tip, shown for 5 s.
    void showNextTip();
    // The list scrolled by a page (negative: back).
    void page(float delta);
    // The selected skill's look switched, and its big picture shown again.
    void toggleDisguise();

    // The online draft (draft_menu_online.cpp). Each phase waits at most this long.
    static constexpr float kOnlineCountdownSeconds = 45.0f;
    // The draft sent leaves this long after the fight button.
    static constexpr double kDraftSendDelay = 1.0;
    // The definitions of the online modes 0 combat, 1 king, 2 capture.
    static constexpr const char* kOnlineGames[] = {"data/bralls/online/combat.xml", "data/bralls/online/king.xml",
                                                   "data/bralls/online/capture.xml"};
    // The chooser's mode buttons or, for another slot, the waiting popup; only while online play
    // is ready or a match runs.
    void showOnlinePhasePopup(int32_t chooser);
    void hideOnlinePhasePopups();
    // The 45-second countdown (re)started on the interface's channel; stopped with its big clock.
    void startCountdown();
    void stopCountdown();
    // Modes 0 to 2 load their online definition, the local side's values made anew from it; 3 and
    // above keep the game as it is.
    void chooseOnlineGame(int32_t mode, bool keep);
    // The local side's campfire, tower health and starting resources from the definition the match
    // holds and the passives the player knows, shown.
    void prepareOnlineSide();
    // Until the game is chosen the local side's tower and rates are unknown: dashes, beside its
    // campfire.
    void showUnchosenSide();
    // The local side written and encoded, then sent a second later unless the draft has left.
    void sendDraft();
    void requestGameMode(int32_t mode, bool keep);
    void requestGlobalEffect(int32_t effect);
    // The local side's overlay and the side popup naming it, for 3 s.
    void showOnlineSidePopup();
    // The slot of this machine's side: 1 when side 1 is remote, else 0.
    int32_t localSlot() const;
    bool localChooses() const { return draftingSide == localSlot(); }
    // The link of an online draft: as host both peers connected, as guest its peer.
    bool linkUp() const;
    // The network system of the online draft (null: none, every online draft ends at once).
    NetSystem* net = nullptr;
    tq::MessageTimer draftSendTimer;
    tq::MessageTimer countdownEndTimer;

    // What the lobby plugs in: the music switch (a path and the fade's seconds), and the generator
    // of the first side of two and of the computer's spell build.
    std::function<void(std::string_view, float)> playMusic;
    tq::Random* random = nullptr;
    // The layout of the pad of player 1 or 2 (3: an Xbox pad); none: every pad is another kind.
    std::function<int32_t(int32_t)> gamepadLayout;
    // How many presses of the tutorials' OK button the screen has answered this visit.
    uint32_t tutorialOkPresses = 0;
    // The lobby's match definition, edited in place; null until loaded.
    QuorvyData* combinationData = nullptr;
    GameProfile* matchProfile = nullptr;
    // -1 none; 0 the first (blue) side; 1 the second (red) side.
    int32_t draftingSide = -1;
    // -2 not a local two-player draft; -1 choosing the game; 0 the first side drafts; 1 the second.
    int32_t versusPhase = -2;
    // Online: 0 choosing the match, 1 drafting skills, 2 draft sent.
    int32_t onlinePhase = 0;
    tq::MessageTimer popupTimer;
    // The UI manager's pointers of cursor slots 0 and 1; the second is null with fewer pointers.
    tq::UIPointer* pointer1 = nullptr;
    tq::UIPointer* pointer2 = nullptr;
    // The player navigates by focus (pad or keys) rather than by pointer.
    bool inputByFocus = false;
    Format format;
    UISkillButton* selectedButton = nullptr;
    tq::UIStdComponent* skillImage = nullptr;
    tq::UIStdComponent* disguiseButton = nullptr;
    tq::UIContainer* spellList = nullptr;
    tq::UIComponent* statsBackground = nullptr;
    // Children of the list container, in display order.
    std::vector<UISkillButton*> listButtons;
    // The ten headers the screen made ("Draft_Sep_0" to "Draft_Sep_9"), then the prototype.
    std::vector<tq::UICheckbox*> separators;
    // The usable "DraftMenu_DraftSlot" tiles, in layout order.
    std::vector<UISkillButton*> draftSlots;
    std::unique_ptr<UISkillButton> prototypeButton;
    // Every text under "DraftMenu_Tooltip".
    std::vector<tq::UITextComponent*> tooltipTexts;
    tq::MessageTimer tipTimer;
    tq::TweenTask<float> countdownTween;

private:
    // What unload releases, from whichever thread failed to load.
    void release();
    // Common to the three modes of entering.
    void show();
    // A bus subscription that stops answering once the screen has left for a match or back.
    void listen(tq::NameId id, std::string_view sender, std::function<void(const tq::Message&)> handler);
    void listenClick(std::string_view sender, std::function<void()> handler);
    void wireFlows();
    void wireGameChoice();
    void wireOnline();
    void onDraftBegin(const tq::Message& message);
    void onDraftGameMode(const tq::Message& message);
    void onDraftBeginSkills(const tq::Message& message);
    void onDraftCountdown();
    void onOnlinePeerLost(const tq::Message& message);
    void onCountdownUpdate(float seconds);
    void onCountdownEnd();
    // The online game buttons: modes 0 to 2, or the same game again.
    void onOnlineGameButton(int32_t index);
    // Online play ends here: every peer disconnected and the lobby told.
    void closeOnlineLobby();
    void loadChosenGame(const char* path, KeepSkills keep);
    void publishChosenGame(const std::string& zones, const char* difficulty);
    void stopAnswering();
    // Part of the layout, by name; null when it lacks it.
    tq::UIComponent* part(std::string_view name) const;
    void showPopup(std::string_view name, float seconds);
    void fadeIn(std::string_view name, float seconds);
    void hidePopup(std::string_view name, float seconds);
    // Text components under the part, refreshed; a name token set first when one is given.
    void refreshTexts(std::string_view name);
    void publish(std::string_view token, const std::string& value) const;
    // The side's campfire button, its tower health, resources and the match's values.
    void showCampfire(int32_t side);
    void showResources(int32_t side);
    void showResourceWords(const std::array<std::string, 4>& words);
    void showMatchValues();
    void showVersusDashes();
    void showSkillEffect(UISkillButton& icon, int32_t effect, const char* help);
    void retextureEffectIcons();
    void publishEffectTexts(int32_t effect) const;
    // Pointer 1 acts for side 0, pointer 2 for side 1; both, or only the drafting side's.
    void enablePointers(bool both);
    void followDraftingSide();
    bool localVersus() const { return versusPhase >= -1; }
    PlayerProfile* player() const;
    // The current profile saved; one of no slot (no user name) has nowhere to go.
    void saveProfile() const;
    bool knows(int32_t key) const;
    // The document of a file through the resource manager's cache; null when unreadable.
    const tinyxml2::XMLElement* documentRoot(const std::string& path) const;
    void readFormat();
    bool findRequiredParts();
    void collectSlots();
    void makeHeaders(tq::UICheckbox& prototype);
    void addListButton(int32_t key, int32_t listIndex);
    void markRelatedSkills();
    Ordering rememberedOrdering() const;
    void applyOrdering(Ordering ordering);
    void highlightOrderingButton(Ordering ordering);
    void sortButtons(Ordering ordering);
    void placeHeader(size_t header, float x, Ordering ordering, int32_t group);
    // Whether skill x comes before skill y in the ordering.
    bool skillBefore(int32_t x, int32_t y, Ordering ordering) const;
    // The cooldown group the skill's list tile shows: its "+" form's with the passive marker.
    int32_t shownCooldownGroup(int32_t key) const;
    int32_t groupKey(const UISkillButton& button, Ordering ordering, bool& sharedTail) const;
    void showSlot(size_t slot, int32_t key);
    void hideSlot(size_t slot);
    UISkillButton* listButtonOf(int32_t key) const;
    void lockListButton(UISkillButton& button, bool locked);
    bool onSlotEvent(const tq::Message& message);
    // The tile an event's component is, or lies in.
    static UISkillButton* tileOf(const tq::Message& message);
    void onFocusChanged(bool byFocus, const tq::Message& message);
    void hideTip();
    void subscribeClick(std::string_view sender, void (DraftMenu::*handler)());
    void subscribePaging(std::string_view sender, float delta);

    MenuServices services_;
    // False once the screen has left; its handlers then do nothing until it is loaded again.
    bool answering_ = false;
    // True once this online visit has shown the series' end: the server's draft messages that
    // were still on their way are then ignored, so no clock starts behind the end popup.
    bool seriesOver_ = false;
    // Whether "Tooltip_OkBtn" has its handler this visit.
    bool tutorialOkWired_ = false;
    tq::OwnerThread gameThread_;
    Ordering ordering_ = Ordering::Tier;
    // The skill of each usable slot; 0 when empty.
    std::vector<int32_t> slotKeys_;
    // Whether each usable slot shows its skill's "+" form.
    std::vector<uint8_t> slotPlus_;
    // The caption each header showed last, so that laying the list out again refreshes only the
    // headers whose group changed.
    std::array<std::string, kHeaders> headerCaptions_;
    std::string captionBuffer_;
    // The encoded draft waiting for its delayed send.
    std::vector<uint8_t> pendingDraft_;
};
