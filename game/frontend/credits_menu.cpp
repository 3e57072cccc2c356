/*
 * Loads the two-page credits layout, leaves it transparent, and lets the More button fade the
 * second page in and out. Loading first drops the previous screen and its handlers, so it can be
 * repeated. The second page points into the root's tree, so unloading clears it before the root
 * goes.
 */
#include "game/frontend/credits_menu.h"

#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_messages.h"
#include "game/frontend/lobby_module.h"
#include "game/frontend/menu_services.h"

void CreditsMenu::load(const MenuServices& services) {
    unload();
    root = tq::resourceCast<tq::UIComponent>(services.resources.get(kLayoutPath));
    if (!root) {
        tq::logLine("Credits: the layout %s did not load; no screen", kLayoutPath);
        return;
    }
    root->release();
    root->setAlpha(0.0f, true);
    secondPage = root->findByName<tq::UIComponent>("Credits2Menu_Background");
    if (secondPage) {
        secondPage->setAlpha(0.0f, true);
        // Inactive as well as transparent, because the toggle reads the active state: the first
        // click must find the page hidden and fade it in.
        secondPage->setActive(false);
    }
    messages.addFromSender(tq::ui_message::kOnPointerUp, tq::hashString("CreditsMenu_MoreBtn"), [this](const tq::Message& m) {
        if (tq::isUIClick(m, 0))
            toggleSecondPage();
        return true;
    });
}

void CreditsMenu::unload() {
    secondPage = nullptr;
    FrontEndScreen::unload();
}

// The screen's fade in reaches the hidden page too: a page about to show starts from transparent.
void CreditsMenu::toggleSecondPage() {
    if (!secondPage)
        return;
    const bool shown = secondPage->isActive();
    if (!shown)
        secondPage->setAlpha(0.0f, true);
    secondPage->fadeAlpha(secondPage->alphaFadeTime, !shown);
}
