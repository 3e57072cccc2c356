#pragma once

#include "engine/scene/ortho_camera.h"
#include "game/match/game_player.h"
#include "game/match/game_profile.h"
#include "game/rules/board.h"

#include <array>
#include <map>
#include <memory>
#include <string>

namespace tinyxml2 {
class XMLElement;
}

// The match module: one object for the whole run, which loads, runs and ends a match. Created
// on first use (by the main window, on the main thread, before any other thread), deleted by
// the game thread when the frame loop has ended.
class GameModule {
public:
    static GameModule& instance();
    // Deletes the instance; a later instance() call makes a new one.
    static void destroyInstance();

    virtual ~GameModule();

    // Side 1's or side 2's player; null for any other number.
    GamePlayer* player(int side);
    // The shared cooldown of the name, made inactive with default duration 0 when new.
    std::shared_ptr<Cooldown> sharedCooldown(const std::string& name);

    // Match set-up on the loader task: reads the match tuning of the game configuration's
    // "GameConfig" ("cooldowns", "smartresources"; nothing when there is none). Returns true.
    bool load();

    // The match being played; null outside a match.
    GameProfile* profile = nullptr;
    // The application runs the simulation and draws the match only while a match runs.
    bool running = false;
    bool paused = false;
    // The game configuration's "smartresources": how income is shared among a side's skills.
    bool smartResources = false;
    GamePlayer players[2] = {GamePlayer(1), GamePlayer(2)};
    Board board;
    // The match camera, placed by the board layout.
    tq::OrthoCamera camera;
    // x, y, z and zoom of the match camera as the board layout gives them; the opening camera
    // move starts from them.
    std::array<float, 4> cameraSettings{};
    // Seconds a lane's change-of-hands message stays.
    double captureDuration = 2.0;
    // By name ("Default1", "GCDPlayer22"); kept from match to match.
    std::map<std::string, std::shared_ptr<Cooldown>> sharedCooldowns;

private:
    GameModule();
    void readCooldowns(const tinyxml2::XMLElement* config);
    void readSmartResources(const tinyxml2::XMLElement* config);
};
