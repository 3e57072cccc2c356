#pragma once

#include "game/frontend/front_end_screen.h"

// The choice of each player's controls before a two-player draft; it posts
// "ControlSelectionClosed". Still to be made: it shows nothing.
class ControlSelectionMenu : public FrontEndScreen {
public:
    // Game thread.
    void build() {}
    void open() {}
};
