#pragma once

#include "engine/core/message_subscription_list.h"
#include "engine/core/message_timer.h"
#include "engine/ui/ui_component.h"
#include "game/presentation/hud_skill_button.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tq {
class UIFrame;
class UIStdComponent;
class UITextComponent;
} // namespace tq

class UIBuffBar;

// One slot of the bar as the side's skills fill it; an empty slot has no skill.
struct BarSkill {
    bool present = false;
    int32_t key = 0;
    bool upgraded = false;
};

// How a bar is set up for a side's match.
struct SkillBarSetup {
    // 1 or 2: the side's own cursor hovers the bar's parts.
    int32_t side = 1;
    std::vector<BarSkill> skills;
    bool online = false;
    bool gamepad = false;
};

// A side's strip on the HUD during a match: its skill buttons, its four income rates, its buff
// and debuff rows, the match's global effect and one tooltip frame shared by them all. Resting
// the side's own cursor half a second on the rates, the rows or the global effect shows their
// tooltip. Layouts under "data/ui/InGame/SkillBar/".
//
// "ResourceBar" (four texts), "BuffBar" and "DebuffBar" are required: a part missing is one log
// line naming the layout and the part, and the bar does without it. "TooltipFrame", "GEIcon" and
// "DraftMenu_OnlineOpponentText" are optional. Game thread only; read and set up on a loader
// task before it is added to the interface.
class UISkillBar : public tq::UIComponent {
    TQ_RESOURCE_CLASS(UISkillBar)

    enum TooltipKind : int { kResourceTooltip = 0, kBuffTooltip = 1, kDebuffTooltip = 2, kGlobalEffectTooltip = 4 };

    UIBuffBar* buffBar = nullptr;
    UIBuffBar* debuffBar = nullptr;
    tq::UIStdComponent* geIcon = nullptr;
    tq::UIFrame* tooltipFrame = nullptr;
    tq::UIComponent* onlineOpponentText = nullptr;
    std::vector<UIGameSkillButton*> buttons;
    std::vector<tq::UITextComponent*> resourceTexts;
    tq::MessageSubscriptionList handlers;
    tq::MessageTimer tooltipTimer;
    std::string geTooltip;
    int32_t side = 1;

    UISkillBar() = default;
    UISkillBar(const UISkillBar& other);
    tq::Resource* clone() const override;
    bool isKindOf(tq::TypeId id) const override;
    // Forgets the buttons.
    void clear() override;
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;

    // Binds the buttons to the skills in order (a button past the skills or over an empty slot
    // is deactivated), names the parts after the side ("ResourceBarP1", "BuffBarP2", ...), lets
    // only the side's cursor hover them and subscribes their tooltips.
    void setup(const SkillBarSetup& definition, const PadLayoutOf& padLayout);
    // Clears every button's selector and tooltip, then shows selector red + 2 up + 4 cancel of
    // the slot's button (-1: none) and starts its tooltip's delay.
    void highlightSelection(int slot, bool red, bool up, bool cancel);
    // Replays the activation of the slot's target mark.
    void endButtonInteraction(int slot);
    void endAllInteractions();
    // "+value" each, in the order air, water, fire, earth.
    void setResourceTexts(float air, float water, float fire, float earth);
    // Icon 0 shows nothing; else the icon, whose tooltip is the description token.
    void showGlobalEffect(uint32_t icon, const std::string& description);
    void refreshHotkeyTexts(bool gamepad, bool online, const PadLayoutOf& padLayout);
    UIGameSkillButton* button(size_t slot) const { return slot < buttons.size() ? buttons[slot] : nullptr; }

private:
    tq::UIComponent* requiredPart(const char* name);
    void takeSidePart(tq::UIComponent& part, const char* name, TooltipKind kind);
    void showTooltip(TooltipKind kind);
};
