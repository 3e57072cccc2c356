#include "tests/support/match_harness.h"

#include "engine/core/log.h"
#include "engine/core/platform_settings.h"
#include "game/ai/ai_brain.h"
#include "game/match/spell_build.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"

#include <chrono>
#include <thread>

namespace tq::test {
namespace {

constexpr uint32_t kSimulationChannel = 0;

// Reading a match definition goes through the process's resource manager: the harness's stands in
// for the read.
class ScopedResources {
public:
    explicit ScopedResources(ResourceManager* manager) : previous_(ResourceManager::global.exchange(manager)) {}
    ~ScopedResources() { ResourceManager::global = previous_; }
    ScopedResources(const ScopedResources&) = delete;
    ScopedResources& operator=(const ScopedResources&) = delete;

private:
    ResourceManager* previous_;
};

} // namespace

MatchHarness::MatchHarness(MatchPresentation* presentation, FrameLooks* frameLooks)
    : module({.clock = clock,
              .bus = bus,
              .tweens = &tweens,
              .resources = &resources,
              .config = &config,
              .worldManager = &world,
              .integrator = &integrator,
              .detector = &detector,
              .actions = &actions,
              .presentation = presentation}),
      frameLooks_(frameLooks), savedUserFolder_(platformSettings().userFolder) {
    if (savedUserFolder_.empty())
        platformSettings().userFolder = userFolder_.path().string();
    module.strings = &currentStrings;
    registerAIBrain();
    clock.tick();
    config.loadFromFile("data/qbconfig.xml", &resources);
}

MatchHarness::~MatchHarness() {
    unload();
    platformSettings().userFolder = savedUserFolder_;
}

void MatchHarness::unload() {
    module.unload();
    world.stop();
}

bool MatchHarness::load(const std::string& profilePath, uint32_t seed) {
    return readProfile(profilePath) && startMatch(seed);
}

bool MatchHarness::readProfile(const std::string& profilePath) {
    const ScopedResources published(&resources);
    profile = GameProfile{};
    return profile.load(resources, profilePath);
}

bool MatchHarness::startMatch(uint32_t seed) { return prepareMatch(seed) && loadAndStart() && awaitReady(); }

bool MatchHarness::prepareMatch(uint32_t seed) {
    // Every match starts from the clock's beginning: frames then fall on the same milliseconds.
    ticks = 0;
    clock.reset();
    clock.tick();
    module.context.random.seed(seed);
    {
        const ScopedResources published(&resources);
        prepareComputerSide(profile, module.context.random);
    }
    ready_ = false;
    readySubscription_ = bus.subscribe("GameModule_Ready", [this](const Message&) {
        ready_ = true;
        return true;
    });
    return module.prepare();
}

bool MatchHarness::loadAndStart() { return module.load() && module.start(profile); }

bool MatchHarness::awaitReady(const std::function<void()>& eachPass) {
    // The world streams its area on its worker: the bus is pumped, the clock left alone, until the
    // worker is done or a generous wall-clock bound has passed (a busy machine may be slow). Ready
    // comes with the area's load message, while the worker may still be waiting for the GPU with
    // the zone hidden from searches, culling and collision; so the wait also lasts until the zone
    // is in the world, else the frame at which the board's scenery joins would follow real time.
    const auto deadline = std::chrono::steady_clock::now() + kReadyWait;
    bool streamed = false;
    while (!(ready_ && streamed) && std::chrono::steady_clock::now() < deadline) {
        if (eachPass)
            eachPass();
        // 0: no zone holds the origin, so nothing streams; 1: the origin's zone is loaded.
        const int zone = world.update({0, 0, 0});
        streamed = zone == 0 || zone == 1;
        bus.pump();
        if (!(ready_ && streamed))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!ready_)
        logLine("Match harness: no Ready from the match's start");
    else if (!streamed)
        logLine("Match harness: the match is ready but its zone is not in the world");
    return ready_ && streamed;
}

bool MatchHarness::begin() {
    frame_ = 0;
    firstRunningId_ = module.context.ids.nextRunningId;
    return module.beginMatch();
}

void MatchHarness::step(const char* name) {
    if (onStep)
        onStep(name);
}

void MatchHarness::frame() {
    ticks += kFrameNanos;
    clock.tick();
    step("tick");
    actions.dispatch();
    step("actions");
    tweens.update();
    step("tweens");
    bus.pump();
    step("pump");
    const float dt = clock.channels[kSimulationChannel].deltaF;
    integrator.step(dt, 0);
    step("integrate");
    detector.detect(dt);
    step("detect");
    integrator.step(dt, 1);
    step("integrate again");
    if (frameLooks_ && module.running && !clock.channels[kSimulationChannel].paused)
        frameLooks_->afterCollisions(dt);
    module.update();
    step("update");
    if (frameLooks_)
        frameLooks_->afterUpdate();
    world.update({0, 0, 0});
    step("world");
    // Debug and sanitizer builds check that the lists, the lanes and the links agree.
    module.world().validate();
    ++frame_;
}

void MatchHarness::cast(const std::vector<ScriptedCast>& script) {
    for (const ScriptedCast& entry : script) {
        if (entry.frame != frame_)
            continue;
        GamePlayer* side = module.player(entry.side);
        if (!side)
            continue;
        if (entry.key != 0) {
            module.world().createElemental(entry.key / 100, entry.key % 100, false, 0, side, false);
            continue;
        }
        std::vector<BoardLane>& lanes = module.board.lanes;
        BoardLane* lane = entry.lane >= 0 && static_cast<size_t>(entry.lane) < lanes.size() ? &lanes[entry.lane] : nullptr;
        Elemental* unit = entry.unit != 0 ? module.world().findElementalById(firstRunningId_ + entry.unit - 1) : nullptr;
        side->castSkill(entry.slot, nullptr, lane, unit, CastForce::Normal);
    }
}

FrameFigures MatchHarness::figures() {
    GameModule& match = module;
    FrameFigures figures{.frame = frame_};
    for (int side = 1; side <= 2; ++side)
        figures.units[static_cast<size_t>(side - 1)] = match.player(side)->units().size();
    figures.dead = match.world().deadUnits().size();
    figures.effects = match.world().effects().size();
    for (uint64_t rule = 0; rule < figures.contacts.size(); ++rule)
        figures.contacts[rule] = match.contacts.contacts(rule).size();
    figures.transients = match.world().transientFX().size();
    return figures;
}

HarnessReport MatchHarness::run(int frames, const std::vector<ScriptedCast>& script) {
    HarnessReport report;
    for (int i = 0; i < frames; ++i) {
        cast(script);
        frame();
        report.frames.push_back(figures());
        if (!module.inProgress) {
            report.ended = true;
            break;
        }
    }
    report.endFrame = frame_;
    report.result = module.lastResult;
    return report;
}

} // namespace tq::test
