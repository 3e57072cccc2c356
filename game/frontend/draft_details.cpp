// The draft's tiles answering the pointer and the focus keys, the selected skill's details, the
// tips and the list's pages.
#include "game/frontend/draft_menu.h"
#include "game/frontend/skill_tile_marks.h"

#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/render/gl_material.h"
#include "engine/render/gl_texture.h"
#include "engine/ui/ui_container.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_messages.h"
#include "engine/ui/ui_pointer.h"
#include "engine/ui/ui_std_component.h"
#include "engine/ui/ui_text_component.h"
#include "game/player/player_profile.h"
#include "game/player/quorvy_data.h"
#include "game/presentation/ui_skill_button.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

namespace msg = tq::ui_message;

// Compared with the key byte of a focus press: 0 adds the tile's skill to the draft, 2 takes it
// out.
constexpr int kConfirmKey = 0;
constexpr int kRemoveKey = 2;

// Copies a pointer out of the payload's raw bytes; memcpy avoids a misaligned read. A message too
// short to hold a whole pointer at the offset gives null, so callers must test the result.
template <class T>
T* payloadPointer(const tq::Message& m, uint32_t offset) {
    T* value = nullptr;
    if (m.size >= offset + sizeof value)
        std::memcpy(&value, m.payload + offset, sizeof value);
    return value;
}

// The fallback of -1 equals neither key constant, so a message without a key byte does nothing.
int payloadKey(const tq::Message& m) { return m.size > msg::kKeyOffset ? m.payload[msg::kKeyOffset] : -1; }

// Counts only releases of key 0. The size is tested before the two payload bytes are read, so that
// order must stay.
bool isDoubleClick(const tq::Message& m) {
    return m.id == msg::kOnPointerUp && m.size >= msg::kUpSize && m.payload[msg::kKeyOffset] == 0 &&
           m.payload[msg::kDoubleOffset] != 0;
}

// The tile the event's component is, or lies in.
UISkillButton* eventTile(const tq::Message& m) {
    // Events can come from a child of the tile, such as its icon, so the search climbs the parents
    // until one casts to a tile. Without a component the loop ends at once.
    for (tq::UIComponent* c = payloadPointer<tq::UIComponent>(m, msg::kComponentOffset); c; c = c->parent)
        if (auto* tile = tq::componentCast<UISkillButton>(c))
            return tile;
    return nullptr;
}

bool iconShown(const UISkillButton& tile) { return tile.icon && tile.icon->isActive(); }

} // namespace

UISkillButton* DraftMenu::tileOf(const tq::Message& m) { return eventTile(m); }

// Handles clicks and focus events of a skill tile. Tiles with no shown icon, locked tiles and
// unknown skills are dropped first, so the steps below can rely on a valid key.
bool DraftMenu::onSkillButtonEvent(const tq::Message& m) {
    gameThread_.claim();
    UISkillButton* tile = eventTile(m);
    if (!tile || !iconShown(*tile) || tile->isLocked() || !knows(tile->skillKey))
        return true;
    const int32_t key = tile->skillKey;
    if (tq::isUIClick(m, 0) || m.id == msg::kOnFocusGained)
        showSkillDetails(tile);
    if (isDoubleClick(m) || tq::isUIClick(m, 1)) {
        // One gesture both adds and removes: when the removal returns false, the skill is added
        // instead.
        if (!removeSkill(key))
            addSkill(key);
    } else if (m.id == msg::kOnFocusPress) {
        if (payloadKey(m) == kConfirmKey)
            addSkill(key);
        else if (payloadKey(m) == kRemoveKey)
            removeSkill(key);
    }
    return true;
}

// A click shows the slot's skill; a double click or the second key takes it out.
bool DraftMenu::onSlotEvent(const tq::Message& m) {
    // A plain click takes the same path as a tile's, lock test included. The path below has no
    // lock test, so the second key also takes out a locked skill.
    if (tq::isUIClick(m, 0))
        return onSkillButtonEvent(m);
    if (!isDoubleClick(m) && !tq::isUIClick(m, 1))
        return true;
    gameThread_.claim();
    const UISkillButton* slot = eventTile(m);
    if (slot && iconShown(*slot) && knows(slot->skillKey))
        removeSkill(slot->skillKey);
    return true;
}

// Pointer releases leave focus input, focus events enter it; a focus gain turns the pointer that
// carries the focus to its grab face.
void DraftMenu::onFocusChanged(bool byFocus, const tq::Message& m) {
    // The exchange stores the new mode and returns the old one, so the hints are rebuilt only when
    // the input kind really switches, not on every event.
    if (std::exchange(inputByFocus, byFocus) != byFocus)
        refreshHotkeyHints();
    if (m.id != msg::kOnFocusGained)
        return;
    if (auto* pointer = payloadPointer<tq::UIPointer>(m, msg::kPointerOffset))
        pointer->setCursorByName("grab", false);
}

// Fills the details panel from one tile. Nothing changes for a null tile, an unknown skill or
// missing combination data, so the previous details stay up.
void DraftMenu::showSkillDetails(UISkillButton* tile) {
    if (!tile || !knows(tile->skillKey) || !combinationData)
        return;
    moveSelectionGlow(selectedButton, *tile);
    const int32_t key = tile->skillKey;
    const RecipeRecord& record = combinationData->record(key);
    showBigIcon(key);
    skillImage->setActive(true);
    // A skinOf of 0 means the skill disguises as nothing; otherwise the button also needs the
    // skill it names to be known.
    if (disguiseButton)
        disguiseButton->setActive(record.skinOf != 0 && knows(record.skinOf));
    if (tile->newMarker)
        tile->newMarker->setActive(false);
    // The tile publishes its texts first; setting each tooltip text from its own source afterwards
    // makes it take up the new values.
    tile->publishTooltipTexts(elementColorKey(record.element));
    for (tq::UITextComponent* text : tooltipTexts)
        text->setText(text->sourceText);
    if (auto* tooltip = root->findByName<tq::UIComponent>("DraftMenu_Tooltip"))
        tooltip->setActive(true);
    if (auto* passive = root->findByName<tq::UIComponent>("DraftMenu_TooltipPassiveIcon"))
        passive->setActive(UISkillButton::partActive(tile->passiveMarker));
    // Each state image has its own material, so all of them get the group number; otherwise the
    // badge could change its picture with its state.
    if (auto* badge = root->findByName<tq::UIStdComponent>("SpellBook_TooltipCDGroup"))
        for (const auto& [state, material] : badge->stateImages)
            if (material)
                material->setProperty<float>("texID", static_cast<float>(shownCooldownGroup(key)));
}

// A missing picture, or a file that is no texture, leaves the image without one.
void DraftMenu::showBigIcon(int32_t key) {
    if (!skillImage || !skillImage->currentImage || !combinationData)
        return;
    const PlayerProfile* profile = player();
    const int32_t disguise = combinationData->record(key).skinOf;
    // The disguised picture needs a known skin target and a skin switched on in the player's
    // profile. Without a profile the plain picture is used.
    const bool disguised = disguise != 0 && knows(disguise) && profile && profile->skillSkin(key) != 0;
    char name[64];
    // The key splits into two padded numbers: 1203 gives "I_12_03.tex", or "I_12_03_D.tex" when
    // disguised, and 305 gives "I_03_05.tex".
    std::snprintf(name, sizeof name, "I_%02d_%02d%s.tex", key / 100, key % 100, disguised ? "_D" : "");
    auto* texture = tq::resourceCast<tq::GLTexture>(services_.resources.get(kBigIconFolder + std::string(name)));
    if (texture && texture->state() != tq::ResourceState::Loaded)
        texture = nullptr;
    skillImage->currentImage->setTexture(texture, 0);
}

void DraftMenu::toggleDisguise() {
    gameThread_.claim();
    PlayerProfile* profile = player();
    if (!selectedButton || !profile)
        return;
    // The profile is switched before the icon is redrawn, because showBigIcon reads the skin back
    // from it.
    profile->toggleSkin(selectedButton->skillKey);
    showBigIcon(selectedButton->skillKey);
}

// ---------------------------------------------------------------------------------------------
// Tips and pages

void DraftMenu::showNextTip() {
    gameThread_.claim();
    if (tq::UIComponent* help = services_.ui.root.findByName<tq::UIComponent>("TooltipMouseOver"))
        help->fadeAlpha(help->alphaFadeTime, false);
    // The profile moves to the next tip before the component is refreshed, so that the refresh
    // shows the new tip and not the last one.
    if (PlayerProfile* profile = player())
        profile->nextTip();
    if (tq::UIComponent* tip = services_.ui.root.findByName<tq::UIComponent>("TooltipTip")) {
        tip->refresh();
        tip->fadeAlpha(tip->alphaFadeTime, true);
    }
    tipTimer.start(kTipTime, kInterfaceChannel, [this](const tq::Message&) {
        hideTip();
        return true;
    });
}

// Runs from the timer's callback as well as directly. Stopping the timer first keeps an early hide
// from being followed by a second one when the time runs out.
void DraftMenu::hideTip() {
    tipTimer.stop();
    if (tq::UIComponent* tip = services_.ui.root.findByName<tq::UIComponent>("TooltipTip"))
        tip->fadeAlpha(tip->alphaFadeTime, false);
}

void DraftMenu::page(float delta) {
    if (spellList)
        spellList->pageBy(delta);
}
