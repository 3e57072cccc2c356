#pragma once

#include "engine/animation/tween_task.h"
#include "engine/core/message_timer.h"
#include "engine/ui/ui_component.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace tq {
class ResourceManager;
class UIButton;
class UIFrame;
class UIStdComponent;
class UITextComponent;
} // namespace tq

// The layout of the pad that belongs to a player (1 or 2); 0 when the player has none. The game
// answers from RawInputGamepad::layoutOf(32 + player).
using PadLayoutOf = std::function<int32_t(int player)>;

// How a skill button is bound for the match.
struct SkillButtonSetup {
    int32_t side = 1;
    int32_t slot = 0;
    int32_t skillKey = 0;
    bool upgraded = false;
    bool online = false;
    bool gamepad = false;
    // Where the combination data is found for the skill's icon: the bar's own manager.
    tq::ResourceManager* resources = nullptr;
};

// One slot of a side's skill bar in a match: the skill's icon with its cooldown sweep ("radial")
// and charge ("progress"), its cooldown-group badge, a glow while ready, eight selection markers,
// the bound key or pad glyphs and a delayed tooltip in the bar's frame. A press tells the side's
// player which slot was clicked ("SkillBar_SkillClicked" {side, slot}). Side 2 shows icon,
// background and glow mirrored.
//
// Parts are found by name when the button is read; a missing part stays null and is skipped.
// The foreground and its material are required: without them one log line names the layout and
// the button has no icon and takes no press. Game thread only; read on a loader task.
class UIGameSkillButton : public tq::UIComponent {
    TQ_RESOURCE_CLASS(UIGameSkillButton)

    static constexpr size_t kSelectorCount = 8;
    // Selector index = red + 2 x up + 4 x cancel.
    static const std::array<const char*, kSelectorCount> kSelectorNames;

    int32_t slot = -1;
    int32_t skillKey = 0;
    int32_t side = 1;
    bool castable = false;
    tq::UIButton* foreground = nullptr;
    tq::UIStdComponent* background = nullptr;
    tq::UIStdComponent* cooldownGroupIcon = nullptr;
    tq::UIStdComponent* glow = nullptr;
    tq::UIStdComponent* targetMarker = nullptr;
    std::array<tq::UIStdComponent*, kSelectorCount> selectors{};
    tq::UIComponent* currentSelector = nullptr;
    tq::UITextComponent* hotkeyLabel = nullptr;
    // The bar's; not owned.
    tq::UIFrame* tooltipFrame = nullptr;
    bool ready = true;
    float disableMotionTime = 0;
    float disableMotionScale = 1;
    float disableMotionAlign = 0;
    float enableMotionTime = 0;
    tq::MessageTimer tooltipTimer;
    std::string tooltipToken;
    // The uniform scale and the y offset from the place the layout gives.
    tq::TweenTask<float> scaleTween;
    tq::TweenTask<float> yTween;

    UIGameSkillButton() = default;
    UIGameSkillButton(const UIGameSkillButton& other);
    tq::Resource* clone() const override;
    bool isKindOf(tq::TypeId id) const override;
    // The component reader, "enablemotion" {time} and "disablemotion" {time, scale, align},
    // then bindParts; always Loaded.
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;
    void bindParts();

    // Binds the button to the slot's skill: icon layer, mirroring, badge, hot-key text, the
    // pads' glyph kind under the selectors, the interaction masks and the tooltip token.
    void setupSkill(const SkillButtonSetup& setup, const PadLayoutOf& padLayout);
    void setRadial(float sweep);
    // The charge; at most 1 is stored.
    void setProgress(float charge);
    void showReady();
    void showNotReady();
    // The not-ready pose at once, without motion or fades: for a bar set up on a loader task, where
    // no tween may start.
    void poseNotReady();
    // Shows selector `index` (none for -1) and starts its tooltip's delay.
    void select(int index);
    void hideTooltip();

    bool onPointerDown(tq::UIPointer* pointer, int key) override;
    bool onPointerIn(tq::UIPointer* pointer) override;
    bool onPointerOut(tq::UIPointer* pointer) override;
    bool onPointerOver(tq::UIPointer* pointer) override;

    // The text of the keys bound to "Skill<slot>_Player<player>" in "data/input/gameplay.kctx":
    // keyboard keys as written, joined by "+"; pad keys as glyph letters after the font of the
    // player's pad layout. Empty when nothing is bound or the file does not read.
    static std::string hotkeyText(int player, int slot, bool gamepad, const PadLayoutOf& padLayout);
    // The same from an input context's root element.
    static std::string hotkeyTextIn(const tinyxml2::XMLElement& root, int player, int slot, bool gamepad,
                                    const PadLayoutOf& padLayout);

private:
    void showTooltip();
    void placeY(float offset);
    void setScale(float scale);

    float baseY_ = 0;
};

// The skill's layer in the skill atlas: its place in the sorted results of the combination data
// (the draft's and the spellbook's tiles show the same); 0 for a key not listed or without data.
int32_t skillIconIndex(int32_t key, tq::ResourceManager* resources);
// The index of the cooldown group's name ("cooldownGroupCC_II", "+" when upgraded, through the
// current strings) among the twenty groups; 99 for any other text.
int32_t skillCategoryIndex(int32_t key, bool upgraded);
// "@CC_II_TooltipS@".
std::string skillTooltipToken(int32_t key);
