// The draft's global-effect choice: the offer of three effects, a pick that becomes the match's
// only global effect, the effect a match fixes, and the locks the chosen effect brings.
#include "game/frontend/draft_menu.h"

#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/render/gl_material.h"
#include "engine/render/gl_texture.h"
#include "engine/ui/ui_pointer.h"
#include "engine/ui/ui_std_component.h"
#include "engine/ui/ui_text_component.h"
#include "game/frontend/draft_files.h"
#include "game/match/game_profile.h"
#include "game/player/player_profile.h"
#include "game/presentation/ui_skill_button.h"
#include "game/rules/effect.h"

#include <cstdio>

namespace {

constexpr int32_t kGlobalEffectCategory = 100;
constexpr float kChooserFade = 0.1f;
// The draft's tutorial steps: the skills hint shown, and the global-effect hint due.
constexpr int32_t kSkillsHintShown = 1;
constexpr int32_t kEffectHintDue = 2;

std::string effectToken(int32_t effect, const char* part) {
    char token[48];
    std::snprintf(token, sizeof token, "@GE_%04d_%s@", effect, part);
    return token;
}

} // namespace

int32_t DraftMenu::globalEffectIcon(int32_t effect) const {
    return effectIconId(documentRoot(effectXmlPath(kGlobalEffectCategory, effect, Variant::Basic)));
}

void DraftMenu::publishEffectTexts(int32_t effect) const {
    publish("GE_Name", effectToken(effect, "Name"));
    publish("GE_Description", effectToken(effect, "Description"));
}

// An effect's icon on a tile: the tile cleared, its icon shown from the effect atlas, focus taken.
// An effect without an icon leaves the tile as it is.
void DraftMenu::showSkillEffect(UISkillButton& tile, int32_t effect, const char* help) {
    const int32_t icon = globalEffectIcon(effect);
    if (icon < 0)
        return;
    tile.clearLook();
    tile.setIconVisible(true);
    tile.enableFocus();
    tile.setEffect(effect, icon);
    if (help)
        tile.setContextHelp(help, UISkillButton::kTooltipKinds);
    else
        tile.clearContextHelp();
}

// The tiles of global effects draw from the effect atlas instead of the skills'.
void DraftMenu::retextureEffectIcons() {
    auto* atlas = tq::resourceCast<tq::GLTexture>(services_.resources.get(kEffectAtlasPath));
    if (!atlas)
        return;
    std::vector<UISkillButton*> tiles;
    root->findAllById(tq::hashString("DraftMenu_GEIcon"), tiles);
    for (UISkillButton* tile : tiles)
        if (tile->icon)
            for (const auto& [state, material] : tile->icon->stateImages)
                if (material)
                    material->setTexture(atlas, 0);
}

void DraftMenu::openGlobalEffectChooser() {
    tq::UIComponent* popup = part("DraftMenu_ChooseGEPopup");
    if (!matchProfile || !popup)
        return;
    PlayerProfile* profile = player();
    if (profile)
        profile->offerGlobalEffects(matchProfile->bannedGlobalEffects);
    if (!matchProfile->globalEffects.empty()) {
        const int32_t fixed = matchProfile->globalEffects.front();
        chooseGlobalEffect(fixed, true);
        if (profile && profile->draftMenuPhase == kSkillsHintShown && fixed != 0)
            profile->draftMenuPhase = kEffectHintDue;
    } else if (matchProfile->fixedGlobalEffect || matchProfile->redrafted) {
        // The match keeps its game and offers no choice, yet names no effect: it plays without.
        chooseGlobalEffect(0, true);
    } else {
        showPopup("DraftMenu_ChooseGEPopup", kChooserFade);
    }
    std::vector<tq::UIComponent*> entries;
    popup->findAllById(tq::hashString("DraftMenu_ChooseGEEntry"), entries);
    const std::vector<int32_t> offer = profile ? profile->lastGEs : std::vector<int32_t>{};
    for (size_t i = 0; i < entries.size() && i < offer.size(); ++i) {
        publishEffectTexts(offer[i]);
        entries[i]->refresh();
        if (auto* icon = entries[i]->findByName<UISkillButton>("DraftMenu_GEIcon"))
            showSkillEffect(*icon, offer[i], "@TextDraftMMOver14@");
    }
    saveProfile();
    if (localVersus() && draftingSide >= 0)
        enablePointers(true);
}

void DraftMenu::pickGlobalEffect(int32_t effect) {
    if (!matchProfile || matchProfile->redrafted || matchProfile->fixedGlobalEffect)
        return;
    tq::UIComponent* popup = part("DraftMenu_ChooseGEPopup");
    if (!popup)
        return;
    if (popup->isActive()) {
        if (matchProfile->online) {
            if (!linkUp())
                return;
            requestGlobalEffect(effect);
            chooseGlobalEffect(effect, false);
            showOnlineSidePopup();
            stopCountdown();
            closeGlobalEffectChooser();
            return;
        }
        chooseGlobalEffect(effect, false);
        closeGlobalEffectChooser();
        if (versusPhase == -1) {
            versusPhase = 0;
            beginSideTurn();
        }
        return;
    }
    // The chosen effect's icon opens the offer again, but online the pick is made once: a second
    // one would start the peers' skills phase over.
    if (matchProfile->online)
        return;
    showPopup("DraftMenu_ChooseGEPopup", kChooserFade);
    enablePointers(true);
}

void DraftMenu::chooseGlobalEffect(int32_t effect, bool alreadyInProfile) {
    if (!matchProfile)
        return;
    if (!alreadyInProfile) {
        matchProfile->globalEffects.clear();
        matchProfile->addGlobalEffect(effect);
    }
    publishEffectTexts(effect);
    tq::UIComponent* selected = part("DraftMenu_SelectedGE");
    if (selected) {
        selected->setActive(true);
        selected->refresh();
    }
    if (selected)
        if (auto* icon = selected->findByName<UISkillButton>("DraftMenu_GEIcon"))
            showSkillEffect(*icon, effect, alreadyInProfile ? nullptr : "@TextDraftMMOver13@");
    applySkillLocks();
    matchProfile->onlineGlobalEffect = static_cast<uint32_t>(effect);
}

void DraftMenu::closeGlobalEffectChooser() {
    if (draftingSide >= 0 && matchProfile && !matchProfile->online)
        followDraftingSide();
    hidePopup("DraftMenu_ChooseGEPopup", kChooserFade);
}

// ---------------------------------------------------------------------------------------------
// Pointers

void DraftMenu::enablePointers(bool both) {
    if (both) {
        for (tq::UIPointer* pointer : {pointer1, pointer2})
            if (pointer)
                pointer->enabled = true;
        return;
    }
    followDraftingSide();
}

// Pointer 1 acts only while side 0 drafts, pointer 2 only while side 1 does; the one that stops
// lets go of what it hovered, pressed and focused.
void DraftMenu::followDraftingSide() {
    const auto follow = [](tq::UIPointer* pointer, bool acts) {
        if (!pointer)
            return;
        pointer->enabled = acts;
        if (acts)
            return;
        pointer->hoverTarget = nullptr;
        pointer->pressTarget = nullptr;
        pointer->focusTarget = nullptr;
    };
    follow(pointer1, draftingSide == 0);
    follow(pointer2, draftingSide == 1);
}
