#pragma once

#include "game/match/game_profile.h"

// The match module: one object for the whole run, which loads, runs and ends a match. Created
// on first use (by the main window, on the main thread, before any other thread), deleted by
// the game thread when the frame loop has ended.
class GameModule {
public:
    static GameModule& instance();
    // Deletes the instance; a later instance() call makes a new one.
    static void destroyInstance();

    virtual ~GameModule() = default;

    // The match being played; null outside a match.
    GameProfile* profile = nullptr;
    // The application runs the simulation and draws the match only while a match runs.
    bool running = false;
    bool paused = false;

private:
    GameModule() = default;
};
