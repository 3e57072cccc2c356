#pragma once

#include "game/frontend/front_end_screen.h"

// The achievements of the current profile, over the play menu. Still to be made: it loads
// nothing.
class AchievementsMenu : public FrontEndScreen {
public:
    // Game thread.
    void load() {}
};
