#pragma once

#include "engine/core/owner_thread.h"
#include "engine/core/random.h"
#include "engine/scene/ortho_camera.h"
#include "game/rules/board.h"
#include "game/rules/game_player.h"
#include "game/rules/match_operations.h"
#include "game/rules/match_presentation.h"
#include "game/rules/match_world.h"
#include "game/rules/unit_definitions.h"
#include "game/rules/visual_classes.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tq {
class CollisionDetector;
class GameClock;
class InputActionDispatcher;
class InputManager;
class MessageBus;
class PhysicsIntegrator;
class RawInputMouseFeed;
class ResourceLibrary;
class ResourceManager;
class TweenManager;
class UIComponent;
class UIManager;
class WorldManager;
struct ClockChannel;
} // namespace tq

class AchievementsControl;
class Cooldown;
class PlayerProfile;
struct ProfileRecord;

// The engine services a match runs on. The match borrows them: their owner (the system provider
// for the application's match, a test or the harness otherwise) keeps them alive longer than the
// match. Clock and bus are required; a match without the others simply does without them (no
// world: no looks; no resources: no definitions; no achievements: nothing unlocks; no profile:
// nothing is counted in one; no presentation: nothing is seen or heard).
struct MatchEnvironment {
    tq::GameClock& clock;
    tq::MessageBus& bus;
    tq::TweenManager* tweens = nullptr;
    tq::ResourceManager* resources = nullptr;
    // The game configuration, whose "GameConfig" holds the match tuning.
    tq::ResourceLibrary* config = nullptr;
    tq::WorldManager* worldManager = nullptr;
    tq::PhysicsIntegrator* integrator = nullptr;
    tq::CollisionDetector* detector = nullptr;
    AchievementsControl* achievements = nullptr;
    // Where the match's input actions arrive.
    tq::InputActionDispatcher* actions = nullptr;
    // The players' controls: the input contexts' manager, where the match pushes its own; the raw
    // mouse feed, which keeps the cursors in the match's area; the interface, whose pointer slots
    // 0 and 1 are the sides' cursors.
    tq::InputManager* input = nullptr;
    tq::RawInputMouseFeed* mouse = nullptr;
    tq::UIManager* ui = nullptr;
    // Where the owner keeps the current player profile (the profile can change between
    // matches, so the match reads it there at each use; null in it while there is none).
    PlayerProfile* const* playerProfile = nullptr;
    // Where every look, screen and sound of the match comes from (see MatchPresentation).
    MatchPresentation* presentation = nullptr;

    // The interface's root, which panels of the rules join (the tutorial's hints); null for a
    // match without an interface.
    tq::UIComponent* uiRoot = nullptr;
    // Where the matches' random draws (boards, maps, markers, the rules' chances) start. None
    // leaves the generators at their fixed start, so that a test's seeded match repeats; the game
    // gives every process a seed of its own, so that its matches differ from the last run's.
    std::optional<uint32_t> seed;
};

// The game configuration values the rules read ("GameConfig" of the game configuration).
struct MatchSettings {
    // Seconds a lane's change-of-hands message stays.
    double captureDuration = 2.0;
    // "smartresources": how income is shared among a side's skills.
    bool smartResources = false;
    // "aerialRail": the height air units walk at; below it a unit is grounded.
    float aerialRail = 10.0f;
};

// Where a match is in its life: begun and not torn down (running), being played and not ended (in
// progress), stopped by a pause.
struct MatchPlay {
    bool running = false;
    bool inProgress = false;
    bool paused = false;
};

// The machine's part in the match, from the match definition at each start.
struct MatchRole {
    // This machine decides (offline, and the host of an online match): it makes units and
    // effects and tests the peer's casts; a guest replays what the host decided.
    bool authoritative = true;
    bool online = false;
    // The online peer left the match, and whether for an error: a guest then decides alone.
    bool peerLeft = false;
    bool peerError = false;
};

// A peer's cast that the deciding machine ran, which the link echoes to the peer to run there: a
// cast refused here is never echoed, and a held one only once it ran. The side, the key and the
// two target words as the peer sent them.
struct DecidedRelayedCast {
    int side = 0;
    int32_t key = 0;
    uint32_t a = 0;
    uint32_t b = 0;
};

// What a match's game mode keeps and reads: the match time (channel 7's frame times of play), the
// two sides' scores (shown by the towers), the music's thresholds and cross-fade times, and the
// match area's night.
struct MatchState {
    double matchTime = 0;
    std::array<int32_t, 2> score{};
    float mid = 0.75f;
    float end = 0.33f;
    float crossFadeMid = 3.0f;
    float crossFadeEnd = 3.0f;
    bool night = false;
};

// The numbers a match hands out, counted per match from 1, so that two matches in one process
// count alike.
struct MatchIds {
    // Units' running ids: never reset within a match module.
    uint64_t nextRunningId = 1;
    // Units' network ids.
    uint32_t nextNetId = 1;
    // Neutral objects (flags, goals).
    uint32_t nextNeutralId = 1;
    // Effects the match took: never reset within a match module.
    uint64_t nextEffectSerial = 1;

    uint64_t takeRunningId() { return nextRunningId++; }
    uint32_t takeNetId() { return nextNetId++; }
    uint32_t takeNeutralId() { return nextNeutralId++; }
    uint64_t takeEffectSerial() { return nextEffectSerial++; }
};

// Everything the rules of one match reach: the borrowed engine services, and the match's own
// state: its random generator, id counters, configuration values, shared cooldowns, camera, board
// and players. The match module owns one and hands it to what it makes; rules objects keep a
// reference from their creation. Nothing in it is global, so matches run side by side in one
// process, each on its own clock, bus and generator.
//
// Game thread only (`owner`), except that the match loader task loads the board and the skills
// while the game thread leaves the match alone.
class MatchContext {
public:
    // The clock channel of match time: cooldowns, effect times, kill windows, visual-effect times.
    static constexpr uint32_t kMatchChannel = 7;
    // The clock channel that paces spawners, graveyards and the automatic global effects.
    static constexpr uint32_t kSpawnChannel = 16;

    explicit MatchContext(const MatchEnvironment& environment);
    MatchContext(const MatchContext&) = delete;
    MatchContext& operator=(const MatchContext&) = delete;
    ~MatchContext();

    // Side 1's or side 2's player; null for any other number.
    GamePlayer* player(int side);
    const GamePlayer* player(int side) const;
    // The shared cooldown of the name ("Default1", "GCDPlayer22"), made inactive with default
    // duration 0 when new; kept from match to match.
    std::shared_ptr<Cooldown> sharedCooldown(const std::string& name);
    // Match time in seconds, and its channel.
    double matchTime() const;
    const tq::ClockChannel& matchChannel() const;
    // The current player profile; null without one.
    PlayerProfile* currentProfile() const;
    // Running and not paused: casts count.
    bool isPlaying() const { return play.running && !play.paused; }
    // The match module around the rules; one that does nothing without a module.
    MatchOperations& match() const { return *match_; }
    void setMatch(MatchOperations* module) { match_ = module ? module : &nullMatch_; }
    // The environment's presentation, else one that shows and plays nothing.
    MatchPresentation& presentation() const { return *presentation_; }
    // Adds one to the count of the current profile and unlocks the achievement of the step it
    // reaches (AchievementsControl::unlockCountStep from `first`).
    void countInProfile(uint32_t ProfileRecord::*count, uint32_t first);

    tq::GameClock& clock;
    tq::MessageBus& bus;
    tq::TweenManager* tweens;
    tq::ResourceManager* resources;
    tq::ResourceLibrary* config;
    tq::WorldManager* worldManager;
    tq::PhysicsIntegrator* integrator;
    tq::CollisionDetector* detector;
    AchievementsControl* achievements;
    tq::InputActionDispatcher* actions;
    tq::InputManager* input;
    tq::RawInputMouseFeed* mouse;
    tq::UIManager* ui;
    PlayerProfile* const* playerProfile;
    tq::UIComponent* uiRoot;

    // The thread that runs the match; its update, casts and deaths check it.
    tq::OwnerThread owner;
    // Every draw of the match's rules comes from here, in a fixed order.
    tq::Random random;
    MatchIds ids;
    MatchSettings settings;
    MatchRole role;
    // The peer's casts run here since the link last took them.
    std::vector<DecidedRelayedCast> castsToEcho;
    MatchPlay play;
    MatchState state;
    // The match camera, placed by the board layout; x, y, z and zoom as the layout gives them,
    // from which the opening camera move starts.
    tq::OrthoCamera camera;
    std::array<float, 4> cameraSettings{};
    std::map<std::string, std::shared_ptr<Cooldown>> sharedCooldowns;
    Board board;
    std::array<GamePlayer, 2> players;
    // The bodies of the unit definitions read so far, copied into each new unit.
    UnitDefinitions unitDefinitions;
    // The class of each visual file made so far, so that the next visual of it is made unread.
    KeptVisualClasses visualClasses;
    // The match's units and effects, gone before the players and the board they point to.
    MatchWorld world;

private:
    NullPresentation nullPresentation_;
    MatchPresentation* presentation_;
    NullMatchOperations nullMatch_;
    MatchOperations* match_ = &nullMatch_;
};
