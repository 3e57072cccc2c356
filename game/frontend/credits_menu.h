#pragma once

#include "game/frontend/front_end_screen.h"

struct MenuServices;

namespace tq {
class UIComponent;
}

// The credits: a layout of two pages, the second of which "CreditsMenu_MoreBtn" fades in and out
// over the first. The lobby shows the screen and deletes it on the way back to the main menu,
// which a "PlayMenu_BackBtn" of the layout asks for, or when another screen loads. Game thread
// only.
class CreditsMenu : public FrontEndScreen {
public:
    static constexpr const char* kLayoutPath = "data/ui/CreditsMenu/CreditsMenu.xml";

    // Loads the screen afresh (an earlier one goes), transparent, its second page hidden, and
    // binds the More button. Without the layout nothing is shown.
    void load(const MenuServices& services);
    // The screen and its handler go.
    void unload();
    // The More button: the second page fades in when it is not active in the tree, else out; a
    // click during a fade turns it back.
    void toggleSecondPage();

    // Inside root; null without one.
    tq::UIComponent* secondPage = nullptr;
};
