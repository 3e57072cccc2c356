#pragma once

#include "game/frontend/front_end_screen.h"

// The credits. Still to be made: it shows nothing.
class CreditsMenu : public FrontEndScreen {};
