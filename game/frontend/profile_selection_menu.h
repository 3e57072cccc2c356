#pragma once

#include "game/frontend/front_end_screen.h"

// The choice of the current player profile. Still to be made: it shows nothing.
class ProfileSelectionMenu : public FrontEndScreen {};
