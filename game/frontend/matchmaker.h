#pragma once

#include "game/frontend/front_end_screen.h"

#include <cstdint>

struct GameProfile;

// The search for an online opponent. Still to be made: its load loads nothing and its screen
// shows nothing; it counts its openings.
class Matchmaker : public FrontEndScreen {
public:
    // The start-up loader task, once the menus' layouts have loaded.
    void load(GameProfile&) {}
    // Game thread, only once loaded.
    void open() { ++opened; }

    uint32_t opened = 0;
};
