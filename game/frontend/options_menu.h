#pragma once

#include "game/frontend/front_end_screen.h"

// The options popup: video, sound and language. Still to be made: it shows nothing.
class OptionsMenu : public FrontEndScreen {};
