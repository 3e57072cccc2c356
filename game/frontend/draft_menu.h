#pragma once

#include "game/frontend/front_end_screen.h"

struct GameProfile;

// The draft: each side picks its skills and the match's global effect. Still to be made: it
// loads nothing.
class DraftMenu : public FrontEndScreen {
public:
    // Loader task: builds the screen for the match being prepared, which the draft fills.
    void load(GameProfile&) {}
    // Game thread, once loaded: the draft against the computer, of two players at this machine,
    // or online.
    void enterSolo() {}
    void enterVersus() {}
    void enterOnline() {}
};
