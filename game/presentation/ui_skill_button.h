#pragma once

#include "engine/ui/ui_component.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tq {
class UIStdComponent;
class UITextComponent;
} // namespace tq

// The skill tile of the draft and the spellbook: an icon from the skill atlas, a cooldown-group
// badge, markers (passive, disguise, new, lock, clue), a glow, a name label and context help.
// Screens load the prototype "data/ui/SkillButton/SkillButton.xml" once, make every tile as a
// copy of it, bind a skill with setSkill and switch the tile between its looks.
//
// Parts are found by name when the tile is read or copied; a part the layout lacks stays null
// and every look skips it. The lock ("Skillbutton_Lock") and clue ("SkillButton_Clue") marks are
// looked up when a look needs them; a missing one is one log line naming the layout and the
// part, once per tile.
//
// The texts a tooltip refers to are published to the current string table under fixed tokens
// (publishTooltipTexts), so that one tooltip layout serves every tile. Game thread only; a
// loader task may read and copy tiles of a screen not shown yet.
class UISkillButton : public tq::UIComponent {
    TQ_RESOURCE_CLASS(UISkillButton)

    static constexpr int32_t kNoCooldownGroup = 99;
    // tooltipKind values 0 to 5 publish the category mouse-over and combine texts.
    static constexpr int32_t kTooltipKinds = 6;

    // Tier x 100 + index; 0 after construction.
    int32_t skillKey = 0;
    // Chooses the category mouse-over and combine texts; -1 until context help is set.
    int32_t tooltipKind = -1;
    // The key as "CC_II": key / 100 and key % 100, two digits each.
    std::string keyText = "00_00";
    tq::UIComponent* passiveMarker = nullptr;
    // Its material's "texID" is the cooldown group.
    tq::UIStdComponent* cooldownGroupIcon = nullptr;
    tq::UIComponent* disguiseMarker = nullptr;
    tq::UIComponent* glow = nullptr;
    tq::UIComponent* newMarker = nullptr;
    tq::UITextComponent* nameLabel = nullptr;
    tq::UIComponent* emptyPlaceholder = nullptr;
    // Holds the icon and the clue mark; its drawn flag is the tile's plate.
    tq::UIComponent* activeGroup = nullptr;
    // Its material's "texID" is the icon's layer; focus and context-help target.
    tq::UIStdComponent* icon = nullptr;

    UISkillButton() = default;
    // Copies the prototype's tree, binds the parts and shows the prototype's skill with icon 0
    // and cooldown group 0.
    UISkillButton(const UISkillButton& prototype);
    tq::Resource* clone() const override;
    // "UISkillButton" and the component family.
    bool isKindOf(tq::TypeId id) const override;
    // The component reader, then bindParts; always Loaded.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;

    // Finds the parts by name (the badge and the icon only as pictures, the label only as a
    // text), hides the placeholder and shows "Bleep" on the label until a skill is set.
    void bindParts();
    // The key, the icon's layer and the badge; publishes "Skill_NameS" and shows the label's
    // own text again, so a label holding that token names this skill.
    void setSkill(int32_t key, int32_t iconIndex, int32_t cooldownGroup);
    // A global effect's key and icon layer on the tile, its label hidden: an effect's name is its
    // list entry's, and the skills' name token has no text for an effect's key.
    void setEffect(int32_t effect, int32_t iconIndex);
    // Group 99 hides the badge; any other shows it (when active) on that layer.
    void setCooldownGroupIcon(int32_t cooldownGroup);
    // "Skill_NameS", "Skill_Name", "Skill_Element" (prefix first), "Skill_Category", and for kinds
    // 0 to 5 "CategoryMouseOver" and "CombineMessage01"; "Skill_Tooltip", "Skill_Cost" (prefix
    // first) and "Skill_Cooldown" in their "+" forms while the passive marker is active.
    void publishTooltipTexts(std::string_view prefix) const;
    // "@CC_II_NameS@" and "@CC_II_Name@".
    std::string nameKey() const;
    std::string longNameKey() const;

    void showName(bool show, bool pop);
    void setLocked(bool locked);
    // The lock mark is active with its ancestors.
    bool isLocked();
    // The tile takes the focus through its icon.
    void enableFocus();
    // Resting the pointer on the icon shows the text in "TooltipMouseOver" after half a second.
    void setContextHelp(const std::string& text, int32_t kind);
    void clearContextHelp();
    // No icon, glow, badge, markers or label. (The resource's own clear, which a reload runs,
    // still deletes the children.)
    void clearLook();
    void setIconVisible(bool visible);
    // The look of a skill not discovered: the placeholder and the label.
    void showUnknown();
    // The undiscovered look with the clue mark; the label as it was.
    void showClue();
    // The plate's "Pulse" script.
    void pulse();

    // Whether the marker is active with its ancestors (false without the part).
    static bool partActive(const tq::UIComponent* part);

private:
    // The key, its text, the icon's layer and the badge.
    void showKey(int32_t key, int32_t iconIndex, int32_t cooldownGroup);
    // The undiscovered look, label and clue aside.
    void showPlaceholder();
    // The lock or clue mark; null, logged once per tile and part, when the layout lacks it.
    tq::UIComponent* requiredPart(std::string_view name, uint8_t bit);

    // The layout the tile came from, kept by copies for the log line.
    std::string layoutPath_;
    uint8_t loggedMissing_ = 0;
};

// "CC_II" for a skill key: key / 100 and key % 100, two digits each with leading zeros.
std::string skillKeyText(int32_t key);
