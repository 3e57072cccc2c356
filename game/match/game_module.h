#pragma once

#include "game/match/game_profile.h"
#include "game/rules/match_context.h"

#include <memory>
#include <string>

namespace tinyxml2 {
class XMLElement;
}

// The match module: loads, runs and ends a match. It owns the match's context (its generator, id
// counters, board and players) on the engine services it is given, so that several modules run
// side by side in one process. The application owns one and publishes it for instance(); everything
// else is handed its module or its context.
class GameModule {
public:
    // The application's module; one must have been published.
    static GameModule& instance();
    // The application publishes its module, unless one is published already, and withdraws it
    // before deleting it (a module not published is left alone).
    static void publishInstance(GameModule& module);
    static void withdrawInstance(GameModule& module);

    explicit GameModule(const MatchEnvironment& environment);
    GameModule(const GameModule&) = delete;
    GameModule& operator=(const GameModule&) = delete;
    virtual ~GameModule();

    // Side 1's or side 2's player; null for any other number.
    GamePlayer* player(int side) { return context.player(side); }
    // The shared cooldown of the name, made inactive with default duration 0 when new.
    std::shared_ptr<Cooldown> sharedCooldown(const std::string& name) { return context.sharedCooldown(name); }

    // Match set-up on the loader task: reads the match tuning of the game configuration's
    // "GameConfig" ("cooldowns", "smartresources"; nothing when there is none). Returns true.
    bool load();

    MatchContext context;
    Board& board = context.board;
    // The match being played; null outside a match.
    GameProfile* profile = nullptr;
    // The application runs the simulation and draws the match only while a match runs.
    bool running = false;
    bool paused = false;

private:
    void readCooldowns(const tinyxml2::XMLElement* config);
    void readSmartResources(const tinyxml2::XMLElement* config);
};
