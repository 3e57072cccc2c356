/*
 * Prepares one side's skill strip and routes its tooltips. setup finds the parts of the loaded
 * layout, binds the buttons to skills by position, and hands the rates, the effect rows and the
 * global effect icon to takeSidePart, which subscribes their pointer messages. Those handlers run
 * one shared timer that leads to showTooltip, and the buttons use the same tooltip frame. The
 * other methods work on the pointers and lists that setup filled, so it has to come first.
 */
#include "game/presentation/hud_skill_bar.h"

#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_type_registry.h"
#include "engine/core/string_table.h"
#include "engine/render/gl_material.h"
#include "engine/ui/ui_frame.h"
#include "engine/ui/ui_messages.h"
#include "engine/ui/ui_std_component.h"
#include "engine/ui/ui_text_component.h"
#include "game/presentation/hud_buff_bar.h"

#include <sstream>

TQ_REGISTER_RESOURCE(UISkillBar);

namespace {

constexpr uint32_t kInterfaceChannel = 5;
constexpr double kTooltipDelay = 0.5;
constexpr float kTooltipFadeIn = 0.2f;
constexpr float kTooltipFadeOut = 0.1f;

// Writes to the material of each state image, so the value holds whichever state the picture is
// showing.
void setValue(tq::UIStdComponent& picture, const char* name, float value) {
    for (const auto& [state, material] : picture.stateImages)
        if (material && material->findProperty(tq::hashString(name)))
            material->setProperty<float>(name, value);
}

std::string plusValue(float value) {
    std::ostringstream text;
    // The stream's default format drops trailing zeros: 1.5 gives "+1.5" and 2 gives "+2".
    text << '+' << value;
    return text.str();
}

} // namespace

// Copies the base only. Part pointers, buttons and subscriptions would refer to the other bar, so
// a copy needs its own setup.
UISkillBar::UISkillBar(const UISkillBar& other) : UIComponent(other) {}

tq::Resource* UISkillBar::clone() const { return new UISkillBar(*this); }

bool UISkillBar::isKindOf(tq::TypeId id) const { return id == kTypeId || UIComponent::isKindOf(id); }

void UISkillBar::clear() { buttons.clear(); }

tq::ResourceState UISkillBar::readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) {
    UIComponent::readXml(element, manager);
    return tq::ResourceState::Loaded;
}

tq::UIComponent* UISkillBar::requiredPart(const char* name) {
    UIComponent* part = findById(tq::hashString(name));
    if (!part)
        tq::logLine("%s: no \"%s\"; the skill bar does without it", getPath().c_str(), name);
    return part;
}

void UISkillBar::setup(const SkillBarSetup& definition, const PadLayoutOf& padLayout) {
    side = definition.side;
    buttons.clear();
    // The order in which the buttons are collected decides their slots: the button at index i gets
    // skill i.
    collectByType(buttons);
    tooltipFrame = findByName<tq::UIFrame>("TooltipFrame");
    // Hidden at the start; showTooltip fades it in.
    if (tooltipFrame)
        tooltipFrame->setActive(false);
    for (size_t i = 0; i < buttons.size(); ++i) {
        UIGameSkillButton& button = *buttons[i];
        // With six buttons and four skills, buttons 4 and 5 get null here and are switched off
        // below.
        const BarSkill* skill = i < definition.skills.size() ? &definition.skills[i] : nullptr;
        if (!skill || !skill->present) {
            button.setActive(false);
            continue;
        }
        // Comes before poseNotReady, because for side 2 it can turn round the resting offset that
        // the pose uses.
        button.setupSkill({.side = side, .slot = static_cast<int32_t>(i), .skillKey = skill->key,
                           .upgraded = skill->upgraded, .online = definition.online, .gamepad = definition.gamepad,
                           .resources = manager()},
                          padLayout);
        button.poseNotReady();
        button.tooltipFrame = tooltipFrame;
        // Gives each button a depth of its own, 0.003 for the fourth, so that neighbours which
        // overlap do not share one.
        button.localTransform.position.z += static_cast<float>(i) * 0.001f;
        ++button.localTransform.version;
        button.invalidateHitCache();
    }
    // Dropped before the parts subscribe again, so a repeated setup does not leave two handlers
    // for one message.
    handlers.clear();
    resourceTexts.clear();
    if (UIComponent* resources = requiredPart("ResourceBar")) {
        resources->collectByType(resourceTexts);
        takeSidePart(*resources, "ResourceBar", kResourceTooltip);
        resources->keyMask = 0;
    }
    buffBar = componentCast<UIBuffBar>(requiredPart("BuffBar"));
    if (buffBar)
        takeSidePart(*buffBar, "BuffBar", kBuffTooltip);
    debuffBar = componentCast<UIBuffBar>(requiredPart("DebuffBar"));
    if (debuffBar)
        takeSidePart(*debuffBar, "DebuffBar", kDebuffTooltip);
    geIcon = findByName<tq::UIStdComponent>("GEIcon");
    if (geIcon) {
        // Stays hidden until showGlobalEffect gets an icon.
        geIcon->setActive(false);
        takeSidePart(*geIcon, "GEIcon", kGlobalEffectTooltip);
    }
    onlineOpponentText = findByName<UIComponent>("DraftMenu_OnlineOpponentText");
}

// Only the side's cursor reaches the part, no key presses it, its name tells the side and its
// pointer's arrival and departure show and hide its tooltip.
void UISkillBar::takeSidePart(tq::UIComponent& part, const char* name, TooltipKind kind) {
    // One bit per side: side 1 gives 1 and side 2 gives 2.
    part.cursorMask = 1u << (side - 1);
    part.keyMask = 0;
    // The bars of both sides use the same part names, so the suffix tells their messages apart.
    // The part's nameId and the sender filter below must come from this same string.
    const std::string named = std::string(name) + (side == 1 ? "P1" : "P2");
    part.nameId = tq::hashString(named);
    handlers.addFromNamedSender(tq::hashString("UIC_OnPointerIn"), named, [this, kind](const tq::Message&) {
        tooltipTimer.start(kTooltipDelay, kInterfaceChannel, [this, kind](const tq::Message&) {
            showTooltip(kind);
            return true;
        });
        return true;
    });
    handlers.addFromNamedSender(tq::hashString("UIC_OnPointerOut"), named, [this](const tq::Message&) {
        // Stopping the timer keeps a pointer that only passes over from opening the tooltip after
        // it has gone.
        tooltipTimer.stop();
        if (tooltipFrame)
            tooltipFrame->fadeAlpha(kTooltipFadeOut, false);
        return true;
    });
}

void UISkillBar::showTooltip(TooltipKind kind) {
    if (!tooltipFrame)
        return;
    // The global effect's text is whatever showGlobalEffect stored last, since that one changes
    // from match to match.
    const char* token = kind == kResourceTooltip ? "@ResourceBarTooltips@"
                        : kind == kBuffTooltip   ? "@BuffBarTooltips@"
                        : kind == kDebuffTooltip ? "@DeBuffBarTooltips@"
                                                 : geTooltip.c_str();
    // The frame gets its text through this shared string table entry. It has to be set before the
    // refresh below, and it is written each time because the buttons use the same entry.
    if (tq::StringTable* table = tq::StringTable::current.load())
        table->set("TooltipFrameMessage", token);
    tooltipFrame->fadeAlpha(kTooltipFadeIn, true);
    tooltipFrame->refresh();
}

void UISkillBar::highlightSelection(int slot, bool red, bool up, bool cancel) {
    // Clears each button rather than remembering the last slot, so at most one selector is left
    // showing.
    for (UIGameSkillButton* button : buttons)
        button->select(-1);
    // A slot out of range ends with nothing selected. Red and cancel without up gives 1 + 4 = 5,
    // the index of the red, down, cancel selector in kSelectorNames.
    if (slot >= 0 && static_cast<size_t>(slot) < buttons.size())
        buttons[static_cast<size_t>(slot)]->select((red ? 1 : 0) + (up ? 2 : 0) + (cancel ? 4 : 0));
}

void UISkillBar::endButtonInteraction(int slot) {
    // The sign is tested before the cast, as -1 would turn into a huge index.
    UIGameSkillButton* b = slot >= 0 ? button(static_cast<size_t>(slot)) : nullptr;
    if (!b || !b->targetMarker)
        return;
    // Going off first makes the second call a real activation even when the mark was already
    // showing. A hidden mark ends up visible too.
    b->targetMarker->setActive(false);
    b->targetMarker->setActive(true);
}

void UISkillBar::endAllInteractions() {
    for (UIGameSkillButton* b : buttons)
        if (b->targetMarker)
            b->targetMarker->setActive(false);
}

void UISkillBar::setResourceTexts(float air, float water, float fire, float earth) {
    const float values[4] = {air, water, fire, earth};
    // Stops at the shorter of the two, so a layout with fewer texts drops the last rates and one
    // with more leaves the extra texts alone.
    for (size_t i = 0; i < resourceTexts.size() && i < 4; ++i)
        resourceTexts[i]->setText(plusValue(values[i]));
}

void UISkillBar::showGlobalEffect(uint32_t icon, const std::string& description) {
    // Icon 0 does not hide an icon shown earlier; it just changes nothing.
    if (icon == 0 || !geIcon)
        return;
    setValue(*geIcon, "texID", static_cast<float>(icon));
    // No sweep and no mirroring, on either side's bar.
    setValue(*geIcon, "radial", 0);
    setValue(*geIcon, "xmirror", 0);
    geTooltip = description;
    geIcon->setActive(true);
}

void UISkillBar::refreshHotkeyTexts(bool gamepad, bool online, const PadLayoutOf& padLayout) {
    // Online, the text comes from player 1's bindings whatever the side, as in setupSkill.
    // Inactive buttons are passed over, among them those setup switched off.
    for (UIGameSkillButton* b : buttons)
        if (b->isActive() && b->hotkeyLabel)
            b->hotkeyLabel->setText(UIGameSkillButton::hotkeyText(online ? 1 : b->side, b->slot, gamepad, padLayout));
}
