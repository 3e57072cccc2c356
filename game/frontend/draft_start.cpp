// The end of a draft: the drafted side written into the match, the computer's spell build, the
// start of the match; between two players at this machine, the hand-over from one side to the
// other; and the redraft, which enters the previous draft again.
#include "game/frontend/draft_menu.h"

#include "engine/animation/tween_animator.h"
#include "engine/core/message_bus.h"
#include "engine/core/random.h"
#include "engine/core/string_table.h"
#include "engine/ui/ui_component.h"
#include "game/match/game_profile.h"
#include "game/match/spell_build.h"

namespace {

// How long the popup naming the drafting side stays.
constexpr double kSidePopupTime = 3.0;

} // namespace

void DraftMenu::startGame() {
    if (!matchProfile)
        return;
    const int32_t side = draftingSide == 0 || draftingSide == 1 ? draftingSide : 0;
    writeSideDraft(side + 1);
    if (versusPhase == -2 && matchProfile->players[1].skills.empty()) {
        TQ_ASSERT(random);
        prepareComputerSide(*matchProfile, *random);
    }
    stopAnswering();
    services_.bus.send(tq::Message("DraftMenu_StartGame"));
}

void DraftMenu::commitAndSwitchSide() {
    if (draftingSide < 0) {
        TQ_ASSERT(random);
        draftingSide = static_cast<int32_t>(random->u32() & 1u);
    } else {
        writeSideDraft(draftingSide + 1);
        draftingSide = (draftingSide + 1) % 2;
    }
    refreshHotkeyHints();
}

void DraftMenu::beginSideTurn() {
    if (!matchProfile || draftingSide < 0)
        return;
    const int32_t side = draftingSide;
    if (tq::UIComponent* blue = part("DraftMenu_OverlayBlue"))
        blue->setActive(side == 0);
    if (tq::UIComponent* red = part("DraftMenu_OverlayRed"))
        red->setActive(side == 1);
    showSidePopup(side == 0 ? "@TextVersusSkillsB@" : "@TextVersusSkillsR@");
    clearSlots();
    prepareSideDraft(side + 1);
    refreshTexts("DraftMenu_TowerHealthResultText");
    showCampfire(side);
    showResources(side);
    matchProfile->players[static_cast<size_t>(side)].ai = false;
    updateFightButton(versusPhase == 0);
    followDraftingSide();
    setFightHighlight(false);
}

// The popup's text reads its token again only when refreshed.
void DraftMenu::showSidePopup(const char* sideToken) {
    publish("TextVersusSkills", sideToken);
    if (tq::UIComponent* popup = part("DraftMenu_SkillsPvPPopup")) {
        popup->refresh();
        showPopup("DraftMenu_SkillsPvPPopup", popup->alphaFadeTime);
        popupTimer.restart(kSidePopupTime, kInterfaceChannel);
    }
}

void DraftMenu::setFightHighlight(bool on) {
    if (!root)
        return;
    std::vector<tq::UIComponent*> places;
    root->findAllById(tq::hashString("DraftMenu_FightBtnBg"), places);
    for (tq::UIComponent* place : places)
        if (place->isActive()) {
            place->getTweenAnimator().playScript(on ? "Pop" : "Stop", kInterfaceChannel);
            return;
        }
}
