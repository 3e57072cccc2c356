#pragma once

#include "engine/core/message_timer.h"
#include "engine/core/owner_thread.h"
#include "engine/core/vector.h"
#include "game/frontend/front_end_screen.h"
#include "game/frontend/menu_services.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tq {
class SoundMap;
class SoundSource;
class UICheckbox;
class UIContainer;
class UIStdComponent;
class UITextComponent;
struct Message;
} // namespace tq

class PlayerProfile;
class QuorvyData;
class UISkillButton;

// The spellbook: every discoverable skill as a tile in one scrolled list (known ones with their
// icon), ordered by tier, element or category under folding headers; two lab slots whose skills
// combine for reagents into a failure (every freeclue-th one a free clue), a known skill (free)
// or a new one; clues that reveal a makeable skill in three steps; the selected skill's tooltip,
// big icon and ingredients; the counters and the log of the last four attempts; and the hints
// that walk a new player through it. Every attempt and clue is saved in the player's profile.
//
// The list is in spellbook_list.cpp, combining and clues in spellbook_lab.cpp, the hints in
// spellbook_tutorial.cpp; loading, events, the tooltip and the counters in spellbook.cpp.
//
// Threads: load runs on a loader task of the lobby and only builds; everything else runs on the
// game thread once the lobby has heard "Module_Loaded" (asserted). A layout lacking a required
// part refuses to load (one log line naming it) and leaves nothing loaded.
class Spellbook : public FrontEndScreen {
public:
    static constexpr const char* kLayoutPath = "data/ui/Spellbook/Spellbook.xml";
    static constexpr const char* kSkillButtonPath = "data/ui/SkillButton/SkillButton.xml";
    static constexpr const char* kUiSoundsPath = "data/audio/sfx/ui/basictable.xml";
    static constexpr const char* kBigIconFolder = "data/ui/Icons/Big/";
    static constexpr size_t kHeaders = 10;
    static constexpr uint32_t kChannel = 5;
    static constexpr float kPage = 1000.0f;
    // The six main hints, then the three clue hints, in the hint list.
    static constexpr size_t kMainHints = 6;
    static constexpr size_t kClueHints = 3;

    enum class Ordering : uint8_t { Tier = 0, Element = 1, Category = 2 };
    // Whether a clue is spent or only the current target shown again.
    enum class ClueSource : uint8_t { Button, Reminder };

    Spellbook(const MenuServices& services, std::function<float()> effectsGain);
    ~Spellbook() override;

    // The layout and the tile's prototype the screen loads.
    std::string layoutPath = kLayoutPath;
    std::string skillButtonPath = kSkillButtonPath;

    // Loader task: builds the screen from the layout, the recipes and the current profile. False,
    // with nothing loaded, when the layout or the prototype is missing or lacks a required part.
    bool load();
    // Game thread: releases what load made; the recipes' tiles are cleared.
    void unload();
    // Game thread, once loaded: counters, the first tile's tooltip, the tutorial's first step.
    void enter();

    // Counters of known skills, reagents and clues, the clue button and reminder, the log.
    void refreshCounters();
    // The tooltip of a list tile of a known skill (null: nothing).
    void showTooltip(UISkillButton* button);
    void showBigIcon(int32_t key);
    void showSuccessIcon(int32_t key);
    // The first tile of the list; null when the list is empty.
    UISkillButton* firstButton() const;

    // The lab (spellbook_lab.cpp).
    void placeInLab(int32_t key);
    void removeFromLab();
    void emptySecondSlot();
    void combine();
    void useClue(ClueSource source);
    void closeCluePopup();
    // A new clue target at level -1: the unknown result above the base ones of a random ordered
    // pair of known skills, so that a result made by two pairs comes twice as often. Nothing
    // changes without one.
    void chooseClueTarget();
    // The skill in a lab slot (1 or 2); 0 when empty.
    int32_t labSkill(int which) const;

    // The list (spellbook_list.cpp).
    void buildSkillList();
    void sortByTier();
    void sortByElement();
    void sortByCategory();
    void layoutList(Ordering ordering);
    void scrollList(float delta);

    // The hints (spellbook_tutorial.cpp).
    void setTutorialPhase(int32_t step);
    void showClueHint(size_t index);
    void showCategoryHint(int32_t index);

    QuorvyData* combinationData = nullptr;
    // Hue (degrees), saturation and lightness offset of a disabled button.
    tq::Vector3 disabledColour{0, 0, 0};
    float xOffsetFromBar = 0.0f;
    float xOffsetToBar = 0.0f;
    float xOffsetInner = 0.0f;
    float yOffsetInner = 0.0f;
    float yOffsetIcons = 0.0f;
    UISkillButton* selectedButton = nullptr;
    UISkillButton* labSlot1 = nullptr;
    UISkillButton* labSlot2 = nullptr;
    UISkillButton* parentSlot1 = nullptr;
    UISkillButton* parentSlot2 = nullptr;
    tq::UIStdComponent* skillImage = nullptr;
    tq::UIStdComponent* disguiseButton = nullptr;
    tq::UIContainer* spellList = nullptr;
    std::vector<UISkillButton*> skillButtons;
    // Made at load, children of the list.
    std::vector<tq::UICheckbox*> groupHeaders;
    tq::UIComponent* combineButton = nullptr;
    tq::UIComponent* clueButton = nullptr;
    tq::UICheckbox* lockButton = nullptr;
    std::unique_ptr<UISkillButton> buttonPrototype;
    std::vector<tq::UITextComponent*> tooltipTexts;
    tq::SoundMap* soundTable = nullptr;
    tq::SoundSource* soundSource = nullptr;
    tq::MessageTimer hintTimer;
    std::vector<tq::UIComponent*> tutorialHints;
    Ordering ordering = Ordering::Tier;

private:
    void release();
    bool loadLayout();
    bool findRequiredParts();
    void readFormat();
    void prepareParts();
    void makeHeaders(tq::UICheckbox& prototype);
    void collectHints();
    void wireEvents();
    void wireLab();
    void wireList();
    void onClick(std::string_view sender, std::function<void()> handler);
    void onClickOrDouble(std::string_view sender, std::function<void()> handler);
    bool onSkillButtonEvent(const tq::Message& m);
    void showTip();
    void toggleDisguise();
    void refreshLog();
    void refreshClueControls();

    // Shared by the lab and the clues.
    PlayerProfile* player() const;
    bool knows(int32_t key) const;
    tq::UIComponent* part(std::string_view name) const;
    UISkillButton* listButtonOf(int32_t key) const;
    void setText(std::string_view token, const std::string& text) const;
    tq::Vector3 disabledOffset() const;
    void setEnabled(tq::UIComponent* button, bool enabled) const;
    void showPopup(tq::UIComponent* popup) const;
    void hidePopup(tq::UIComponent* popup) const;
    void playSound(const std::string& name);
    void showInSlot(UISkillButton& slot, int32_t key) const;
    void emptySlot(UISkillButton& slot) const;
    static bool filled(const UISkillButton* slot);
    bool isResult(int32_t key) const;
    // Known skills that some recipe yields.
    size_t knownResultCount() const;
    // The tile's cooldown group: its "+" form's while it shows the passive marker.
    int32_t shownGroup(const UISkillButton& button) const;
    void setBadge(tq::UIComponent* holder, int32_t group) const;

    // The outcomes of a combination.
    void failCombination();
    void discover(int32_t result);
    void markRelatives(int32_t result);
    void showKnownResult(int32_t result);
    void revealClue(ClueSource source);

    // The list.
    void addListButton(int32_t key, int32_t listIndex);
    void markKnownSkills();
    void applyOrdering(Ordering order);
    bool before(const UISkillButton& x, const UISkillButton& y, Ordering order) const;
    int32_t groupOf(const UISkillButton& button, Ordering order) const;
    void placeHeader(size_t index, float x, Ordering order, int32_t group);

    // The hints.
    void fadeOutHints();
    void fadeInHint(size_t index);
    void delayHint(size_t index);
    void setBackEnabled(bool enabled);
    void showEndPopup();

    MenuServices services_;
    std::function<float()> effectsGain_;
    tq::OwnerThread gameThread_;
    std::vector<tq::UITextComponent*> logTexts_;
    std::vector<tq::UIComponent*> logYes_;
    std::vector<tq::UIComponent*> logNo_;
};
