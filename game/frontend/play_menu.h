#pragma once

#include "game/frontend/front_end_screen.h"

struct GameProfile;

// The play menu: the match lists and records, and the ways on to the draft, the spellbook, the
// achievements and online play. Still to be made: it loads nothing.
class PlayMenu : public FrontEndScreen {
public:
    // Loader task: builds the screen for the match being prepared.
    void load(GameProfile&) {}
    // Game thread, once loaded: shows the screen.
    void enter() {}
};
