#pragma once

#include "engine/animation/tween_manager.h"
#include "engine/core/game_clock.h"
#include "engine/core/gl_context_pool.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_library.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/scene/world_manager.h"
#include "engine/simulation/collision_detector.h"
#include "engine/simulation/physics_integrator.h"
#include "game/match/game_module.h"
#include "game/match/game_profile.h"
#include "tests/support/temp_dir.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tq::test {

// One cast of a script: at a frame of play (0 is the frame of beginMatch), a side makes a unit of
// a key at its home end, or casts the skill of a bar slot through its player.
struct ScriptedCast {
    int frame = 0;
    int side = 1;
    // A unit key; 0 to cast the slot instead.
    int key = 0;
    int slot = -1;
    // The target lane's index, or -1.
    int lane = -1;
    // The target unit: the n-th unit the match made since it began (1 its first), or 0. Running
    // ids go on from match to match in one module, so a script replays on the same harness.
    uint64_t unit = 0;
};

// What a frame left: units of each side, dead units, effects, contacts of each rule, transients.
struct FrameFigures {
    int frame = 0;
    std::array<size_t, 2> units{};
    size_t dead = 0;
    size_t effects = 0;
    std::array<size_t, 7> contacts{};
    size_t transients = 0;

    bool operator==(const FrameFigures&) const = default;
};

// How a run went: the frame at which the match ended (or the last frame run), its result (none
// while it has not ended), and the figures of every frame.
struct HarnessReport {
    int endFrame = -1;
    std::optional<MatchResult> result;
    bool ended = false;
    std::vector<FrameFigures> frames;

    bool operator==(const HarnessReport&) const = default;
};

// What a frame of a harness in looks mode runs beside the match, where the application runs it:
// the particle systems after the collision pass (while the simulation channel runs and the match
// is running), the sounds after the match's update.
class FrameLooks {
public:
    virtual ~FrameLooks() = default;
    virtual void afterCollisions(float dt) = 0;
    virtual void afterUpdate() = 0;
};

// A whole match without a window: its own driven clock, bus, tweens, resources, world, integrator,
// collision detector and texts, and a match module on them, in the game's data
// folder (the working directory). What the match saves (harvest copies) goes below a temporary user
// folder while no other is set. A frame moves the clock by 1/60 s and runs what the application's frame
// runs: tick, action dispatch, tweens, pump, integrator pass 0, detection, pass 1, the match's
// update, the world's streaming at the origin; then, in debug and sanitizer builds, the check of
// the match's world (MatchWorld::validate). Two harnesses in one process share nothing.
class MatchHarness {
public:
    static constexpr int64_t kFrameNanos = 16'666'667;
    // How long a start may take to become ready (the world streams on its worker).
    static constexpr std::chrono::seconds kReadyWait{60};

    // The match's looks come from the presentation (none: the null one); a harness in looks mode
    // also runs the frame's looks.
    explicit MatchHarness(MatchPresentation* presentation = nullptr, FrameLooks* frameLooks = nullptr);
    ~MatchHarness();
    MatchHarness(const MatchHarness&) = delete;
    MatchHarness& operator=(const MatchHarness&) = delete;

    // readProfile, then startMatch.
    bool load(const std::string& profilePath, uint32_t seed);
    // Reads the match definition into `profile`.
    bool readProfile(const std::string& profilePath);
    // prepareMatch, loadAndStart, then awaitReady. False when a step fails or Ready does not come.
    bool startMatch(uint32_t seed);
    // The game thread's part of a start: the seed into the match's generator, a spell build for a
    // computer's side 2 without skills (drawn from that generator), then prepare.
    bool prepareMatch(uint32_t seed);
    // A loader's part: load and start with `profile`.
    bool loadAndStart();
    // The bus pumped without ticking until "GameModule_Ready" has come and the zone at the origin
    // is in the world (bounded), the world updated and `eachPass` called before each pump. False
    // when either does not come.
    bool awaitReady(const std::function<void()>& eachPass = {});
    // beginMatch: frame 0 of play.
    bool begin();
    // One frame.
    void frame();
    // Frames, casting the script's entries of each frame at its start, until the count is run or
    // the match ends.
    HarnessReport run(int frames, const std::vector<ScriptedCast>& script = {});
    // The casts of the script due at the current frame of play.
    void cast(const std::vector<ScriptedCast>& script);
    FrameFigures figures();
    void unload();

    GameModule& match() { return module; }
    MatchContext& context() { return module.context; }
    int frameNumber() const { return frame_; }
    bool ready() const { return ready_; }

    // Called between the steps of a frame, with the step's name, for tests of the frame's order.
    std::function<void(const char*)> onStep;

    int64_t ticks = 0;
    GameClock clock{{[this] { return ticks; }, 1'000'000'000}};
    MessageBus bus{clock};
    TweenManager tweens{clock};
    InputActionDispatcher actions;
    ResourceManager resources;
    ResourceLibrary config;
    GLContextPool contexts;
    WorldManager world{contexts, &bus};
    PhysicsIntegrator integrator;
    CollisionDetector detector;
    // The texts the match writes, in a table of the harness's own.
    StringTable strings;
    std::atomic<StringTable*> currentStrings{&strings};
    GameProfile profile;
    GameModule module;

private:
    void step(const char* name);

    FrameLooks* frameLooks_;
    TempDir userFolder_;
    std::string savedUserFolder_;
    Subscription readySubscription_;
    bool ready_ = false;
    int frame_ = 0;
    uint64_t firstRunningId_ = 1;
};

} // namespace tq::test
