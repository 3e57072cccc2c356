#pragma once

#include "game/frontend/front_end_screen.h"

// The lobby of an online pairing. Still to be made: it shows nothing.
class PvPLobby : public FrontEndScreen {};
