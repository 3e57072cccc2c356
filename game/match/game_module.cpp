#include "game/match/game_module.h"

#include "engine/core/assert.h"
#include "engine/core/game_clock.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_library.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/core/xml_resource.h"
#include "engine/physics/aligned_box.h"
#include "engine/physics/collider.h"
#include "engine/scene/linear_space.h"
#include "engine/scene/world_manager.h"
#include "engine/scene/world_map.h"
#include "engine/simulation/collision_detector.h"
#include "engine/simulation/physics_integrator.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/input/input_context.h"
#include "engine/input/input_manager.h"
#include "engine/input/raw_input_mouse_feed.h"
#include "game/player/achievements_control.h"
#include "game/player/player_profile.h"
#include "game/rules/board_checkpoint.h"
#include "game/rules/combat.h"
#include "game/rules/cooldown.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/elemental_fx.h"
#include "game/rules/factory_registries.h"
#include "game/rules/game_area.h"
#include "game/rules/game_controller.h"
#include "game/rules/neutral_object.h"
#include "game/rules/skill_keys.h"
#include "game/rules/tower.h"
#include "game/rules/unit_group.h"
#include "game/rules/visual_fx.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

using tinyxml2::XMLElement;

// The application's module: published on the main thread before the game thread starts.
std::atomic<GameModule*> current{nullptr};

constexpr const char* kKillCounterFile = "data/gfx/prompt/killcounter.xml";
constexpr const char* kKillMessageFile = "data/gfx/prompt/killmessage.xml";
// The match camera's view before the window's aspect is known: 19.2 wide at 16:9.
constexpr float kCameraLeft = -9.6f;
constexpr float kCameraRight = 9.6f;
constexpr float kCameraAspect = 1.77778f;
constexpr float kCameraNear = -1000;
constexpr float kCameraFar = 1000;
// The weak unit, and the achievements of a copy's and of a grounded flier's tower strike.
constexpr uint32_t kCloneStrikeAchievement = 16;
constexpr uint32_t kGroundedFlierStrikeAchievement = 18;
constexpr uint32_t kMatchViewChannel = 2;
constexpr const char* kDebugInputContext = "data/input/debug.kctx";
constexpr const char* kGameplayInputContext = "data/input/gameplay.kctx";
constexpr int32_t kDebugContextPriority = -1;
constexpr int32_t kGameplayContextPriority = 1;

// The root element of the game configuration's "GameConfig"; null when there is none.
const XMLElement* gameConfig(tq::ResourceLibrary* library) {
    auto* config = library ? tq::resourceCast<tq::XMLResource>(library->get("GameConfig")) : nullptr;
    return config ? config->document.RootElement() : nullptr;
}

// A fresh unshared instance of the file as a T; null (and nothing kept) when it is none.
template <class T>
std::unique_ptr<T> instanceOf(tq::ResourceManager* resources, const std::string& path) {
    if (!resources || path.empty())
        return nullptr;
    std::unique_ptr<tq::Resource> made(resources->createInstance(path, false, tq::ResourceOwnership::Caller));
    if (!tq::resourceCast<T>(made.get()))
        return nullptr;
    return std::unique_ptr<T>(static_cast<T*>(made.release()));
}

// The side's brain from its file, cleared and seeded from the match; null, with one log line, when the side names a file
// that gives no readable brain, or is the computer's without a file. What the file gave instead
// goes at once.
std::unique_ptr<MatchBrain> brainOf(MatchContext& context, const PlayerSetup& setup, int side) {
    if (setup.aiBrainFile.empty()) {
        if (setup.ai)
            tq::logLine("Side %d is the computer's but names no brain file: nobody plays it", side);
        return nullptr;
    }
    std::unique_ptr<tq::Resource> made(
        context.resources ? context.resources->createInstance(setup.aiBrainFile, false, tq::ResourceOwnership::Caller) : nullptr);
    const bool isBrain = made && (made->typeId() == MatchBrain::kTypeId || made->isKindOf(MatchBrain::kTypeId));
    auto* brain = isBrain && made->state() == tq::ResourceState::Loaded ? dynamic_cast<MatchBrain*>(made.get()) : nullptr;
    if (!brain) {
        tq::logLine("Side %d has no brain: \"%s\" gives no readable AIBrain", side,
                    tq::escapeForLog(setup.aiBrainFile).c_str());
        return nullptr;
    }
    made.release();
    brain->clear();
    brain->seed(context.random);
    return std::unique_ptr<MatchBrain>(brain);
}


// A missing or unreadable prompt file leaves the prompt empty: it only times its showings.
void loadPrompt(CombatPrompt& prompt, const char* file, tq::ResourceManager* resources) {
    if (prompt.loadFromFile(file, resources) != tq::ResourceState::Loaded)
        tq::logLine("Kill prompt %s not read: it shows nothing", file);
}


} // namespace

GameModule& GameModule::instance() {
    GameModule* module = current.load();
    TQ_ASSERT(module);
    return *module;
}

void GameModule::publishInstance(GameModule& module) {
    GameModule* none = nullptr;
    current.compare_exchange_strong(none, &module);
}

void GameModule::withdrawInstance(GameModule& module) {
    GameModule* published = &module;
    current.compare_exchange_strong(published, nullptr);
}

GameModule::GameModule(const MatchEnvironment& environment) : context(environment) {
    context.setMatch(this);
    shakeTimer_.setBus(&context.bus);
    shakeTimer_.setCallback([this](const tq::Message&) {
        shakeOnTowerHit(0);
        return true;
    });
}

// The units and effects go before the game mode and the brains they may point to.
GameModule::~GameModule() {
    context.world.clear();
    if (context.worldManager)
        GameArea::unbindWorld(*context.worldManager);
}

bool GameModule::prepare() {
    screens_ = context.presentation().makeScreens();
    // The camera is the game thread's: the view reads it every frame.
    context.camera.setOrthoByAspect(kCameraLeft, kCameraRight, kCameraAspect, kCameraNear, kCameraFar);
    context.presentation().window().prepare(context);
    prepared = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Loading

bool GameModule::load() {
    // Both machines of an online match name its goals and flags alike only when each counts
    // them from 1 for the match, whatever matches it played before.
    context.ids.nextNeutralId = 1;
    if (context.worldManager) {
        context.worldManager->stop();
        context.worldManager->start();
        context.worldManager->area.clear();
    }
    addWorldGroups();
    resizeSubscription_ = context.bus.subscribe("WindowResize", [this](const tq::Message& message) {
        if (message.size >= 2 * sizeof(int32_t)) {
            int32_t width = 0;
            int32_t height = 0;
            std::memcpy(&width, message.payload, sizeof width);
            std::memcpy(&height, message.payload + sizeof width, sizeof height);
            // A minimised window has no size to draw at: the last one stays.
            if (width <= 0 || height <= 0)
                return true;
            windowWidth = width;
            windowHeight = height;
            layoutCursorArea();
            context.presentation().window().resize(width, height);
        }
        return true;
    });
    pushInputContexts();
    if (context.actions)
        pauseListener_ = context.actions->subscribe("Pause", [this](const tq::InputEvent&) {
            onPauseAction();
            return true;
        });
    readConfig(gameConfig(context.config));
    context.presentation().shake().configure({.target = &context.camera,
                                              .tweens = context.tweens,
                                              .duration = shakeDuration,
                                              .frequency = shakeFrequency,
                                              .decay = shakeDecay});
    loadPrompts();
    setUpCollisions();
    return true;
}

// The debug context waits disabled (a negative priority) below the players' one.
void GameModule::pushInputContexts() {
    if (!context.resources)
        return;
    debugContext = tq::resourceCast<tq::InputContext>(context.resources->get(kDebugInputContext));
    gameplayContext = tq::resourceCast<tq::InputContext>(context.resources->get(kGameplayInputContext));
    if (!context.input)
        return;
    context.input->pushContext(debugContext, kDebugContextPriority);
    context.input->pushContext(gameplayContext, kGameplayContextPriority);
}

void GameModule::removeInputContexts() {
    if (context.input) {
        context.input->removeContext(debugContext);
        context.input->removeContext(gameplayContext);
    }
    debugContext = gameplayContext = nullptr;
}

void GameModule::readConfig(const XMLElement* config) {
    if (!config)
        return;
    readCooldowns(config);
    if (const XMLElement* rail = config->FirstChildElement("aerialRail")) {
        context.settings.aerialRail = 0;
        rail->QueryFloatText(&context.settings.aerialRail);
    }
    if (const XMLElement* smart = config->FirstChildElement("smartresources")) {
        context.settings.smartResources = false;
        smart->QueryBoolAttribute("enable", &context.settings.smartResources);
    }
    readShake(config);
    readKillsMessage(config);
}

// The kill counter's first entity grows by the "numbershake" range on x and y, never on z.
void GameModule::applyNumberShake() {
    tq::TransformShaker& shaker = world().kills.counter->shaker;
    shaker.scaleMin = {numberShakeMin, numberShakeMin, 0};
    shaker.scaleMax = {numberShakeMax, numberShakeMax, 0};
    shaker.frequency = numberShakeFrequency;
    shaker.duration = numberShakeDuration;
}

void GameModule::readShake(const XMLElement* config) {
    if (const XMLElement* shake = config->FirstChildElement("shake")) {
        float combat = 0, attack = 0;
        shakeDuration = shakeFrequency = 0;
        shake->QueryFloatAttribute("duration", &shakeDuration);
        shake->QueryFloatAttribute("frequency", &shakeFrequency);
        shake->QueryFloatAttribute("combatpower", &combat);
        shake->QueryFloatAttribute("attackpower", &attack);
        const char* decay = shake->Attribute("decay");
        shakeDecay = decay ? decay : "";
        combatShakePower = {combat, combat, 0};
        attackShakePower = {attack, attack, 0};
    }
    if (const XMLElement* number = config->FirstChildElement("numbershake")) {
        numberShakeMax = numberShakeMin = numberShakeFrequency = numberShakeDuration = 0;
        number->QueryFloatAttribute("maxpower", &numberShakeMax);
        number->QueryFloatAttribute("minpower", &numberShakeMin);
        number->QueryFloatAttribute("frequency", &numberShakeFrequency);
        number->QueryFloatAttribute("duration", &numberShakeDuration);
        applyNumberShake();
    }
}

void GameModule::readCooldowns(const XMLElement* config) {
    const XMLElement* list = config->FirstChildElement("cooldowns");
    if (!list)
        return;
    for (const XMLElement* entry = list->FirstChildElement("cooldown"); entry;
         entry = entry->NextSiblingElement("cooldown")) {
        const char* name = entry->Attribute("name");
        float time = 0;
        entry->QueryFloatAttribute("time", &time);
        for (const char* side : {"1", "2"})
            sharedCooldown(std::string(name ? name : "") + side)->defaultDuration = time;
    }
}

void GameModule::readKillsMessage(const XMLElement* config) {
    const XMLElement* kills = config->FirstChildElement("killsmessage");
    if (!kills)
        return;
    KillStreak& streak = world().kills;
    streak.entry = 0;
    kills->QueryUnsignedAttribute("entry", &streak.entry);
    streak.stages.clear();
    if (const char* stages = kills->Attribute("stages"))
        parseKillStages(stages, streak.stages);
    streak.counterDuration = streak.messageDuration = context.settings.captureDuration = 0;
    kills->QueryDoubleAttribute("killsduration", &streak.counterDuration);
    kills->QueryDoubleAttribute("msgduration", &streak.messageDuration);
    kills->QueryDoubleAttribute("captureduration", &context.settings.captureDuration);
}

void GameModule::parseKillStages(std::string_view text, std::vector<uint32_t>& out) {
    std::string spaced(text);
    std::replace(spaced.begin(), spaced.end(), ',', ' ');
    const char* at = spaced.c_str();
    const char* const end = at + spaced.size();
    while (at < end) {
        while (at < end && std::isspace(static_cast<unsigned char>(*at)))
            ++at;
        uint32_t value = 0;
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc())
            return;
        out.push_back(value);
        at = next;
    }
}

tq::WorldArea* GameModule::worldArea() const { return context.worldManager ? &context.worldManager->area : nullptr; }

void GameModule::addWorldGroups() {
    tq::WorldArea* area = worldArea();
    if (!area)
        return;
    for (const char* name : {match_groups::kEffects, match_groups::kUnitEffects}) {
        if (area->findVisibilityGroup(name))
            continue;
        std::unique_ptr<tq::WorldArea::VisibilityGroup> group = std::make_unique<tq::LinearSpace<tq::EntityInterface*>>();
        area->addVisibilityGroup(name, group);
    }
    for (const char* name : {match_groups::kSides[0], match_groups::kSides[1], match_groups::kNeutral}) {
        if (area->findCollisionGroup(name))
            continue;
        const bool side = name != match_groups::kNeutral;
        // Each side's units are stepped by their group's own walk.
        std::unique_ptr<tq::WorldArea::CollisionGroup> group;
        if (side)
            group = std::make_unique<UnitGroup>();
        else
            group = std::make_unique<tq::LinearSpace<tq::CollisionableInterface*>>();
        // Units' bodies are particles: velocities before detection, positions after.
        if (side)
            group->flags |= tq::PartitionFlag::kParticle;
        area->addCollisionGroup(name, group);
    }
}

// The integrator steps the units, the neutral objects and the towers; the detector runs the
// seven rules, all into `contacts`.
void GameModule::setUpCollisions() {
    tq::WorldArea* area = worldArea();
    if (!area)
        return;
    tq::WorldArea::CollisionGroup* side1 = area->findCollisionGroup(match_groups::kSides[0]);
    tq::WorldArea::CollisionGroup* side2 = area->findCollisionGroup(match_groups::kSides[1]);
    tq::WorldArea::CollisionGroup* neutral = area->findCollisionGroup(match_groups::kNeutral);
    tq::WorldArea::CollisionGroup* tower1 = &player(1)->towerGroup;
    tq::WorldArea::CollisionGroup* tower2 = &player(2)->towerGroup;
    if (context.integrator) {
        context.integrator->clearGroups();
        for (tq::WorldArea::CollisionGroup* group : {side1, side2, neutral, tower1, tower2})
            context.integrator->addGroup(group);
    }
    if (!context.detector)
        return;
    context.detector->clearAll();
    const std::pair<tq::WorldArea::CollisionGroup*, tq::WorldArea::CollisionGroup*> rules[] = {
        {side1, side2}, {side1, tower2}, {side2, tower1}, {side1, &board.checkpoints},
        {side2, &board.checkpoints}, {neutral, side1}, {neutral, side2}};
    for (uint64_t id = 0; id < std::size(rules); ++id)
        context.detector->addGroupRule(rules[id].first, rules[id].second, &contacts, id, this,
                                       tq::RuleLifetime::kPersistent);
}

// The prompts are the match's own, read in place: they are never handed to the transient list.
void GameModule::loadPrompts() {
    loadPrompt(*world().kills.counter, kKillCounterFile, context.resources);
    loadPrompt(*world().kills.message, kKillMessageFile, context.resources);
}

// ---------------------------------------------------------------------------------------------
// Starting

bool GameModule::start(GameProfile& definition) {
    profile = &definition;
    context.role = {.authoritative = definition.authoritative, .online = definition.online};
    {
        const tq::LockGuard lock(readyLock_);
        startDone_ = areaLoaded_ = readyPosted_ = false;
    }
    // Cleared only when set: this runs on the loader task while the game thread reads the flag every
    // frame, and an unloaded match has it clear already.
    if (running)
        running = false;
    if (!loadBoard() || !loadGameMode() || !loadMap())
        return false;
    globalEffects.assign(definition.globalEffects.begin(), definition.globalEffects.end());
    context.state.crossFadeMid = definition.crossFadeMid;
    context.state.crossFadeEnd = definition.crossFadeEnd;
    context.state.mid = definition.musicMid;
    context.state.end = definition.musicEnd;
    context.presentation().sounds().useTable(definition.musicTable);
    for (int side = 1; side <= 2; ++side)
        setUpSide(*player(side), definition.players[static_cast<size_t>(side - 1)]);
    for (size_t i = 0; i < brains.size(); ++i) {
        brains[i] = brainOf(context, definition.players[i], static_cast<int>(i) + 1);
        brainStepped[i] = brains[i] && definition.players[i].ai;
    }
    gameMode->prepare();
    screens_->load(definition);
    markReady(ReadyPart::Start);
    return true;
}

bool GameModule::loadBoard() {
    const std::vector<std::string>& boards = profile->boards;
    if (boards.empty()) {
        tq::logLine("Match not started: the match names no board");
        return false;
    }
    const std::string& chosen = boards[context.random.u32() % boards.size()];
    if (!board.loadLayout(chosen)) {
        tq::logLine("Match not started: the board %s does not load", tq::escapeForLog(chosen).c_str());
        return false;
    }
    return true;
}

bool GameModule::loadGameMode() {
    gameMode = instanceOf<GameController>(context.resources, profile->gameModeFile);
    if (gameMode && gameMode->state() != tq::ResourceState::Loaded)
        gameMode.reset();
    if (!gameMode) {
        tq::logLine("Match not started: no game mode read from \"%s\"", tq::escapeForLog(profile->gameModeFile).c_str());
        return false;
    }
    if (!gameMode->bindMatch(context)) {
        tq::logLine("Match not started: the game mode %s cannot play", tq::escapeForLog(profile->gameModeFile).c_str());
        gameMode.reset();
        return false;
    }
    return true;
}

bool GameModule::loadMap() {
    matchSubscriptions_.clear();
    matchSubscriptions_.push_back(context.bus.subscribe("WM_AreaLoaded", [this](const tq::Message&) {
        markReady(ReadyPart::Area);
        return true;
    }));
    matchSubscriptions_.push_back(context.bus.subscribe("GameModule_Pause", [this](const tq::Message&) {
        if (inProgress)
            setPaused(!paused);
        return true;
    }));
    subscribeNetHandlers();
    const std::vector<std::string>& maps = profile->maps;
    if (maps.empty()) {
        tq::logLine("Match not started: the match names no map");
        return false;
    }
    const std::string& chosen = maps[context.random.u32() % maps.size()];
    if (!context.worldManager) {
        // Nothing streams without a world: the map counts as loaded.
        markReady(ReadyPart::Area);
        return true;
    }
    auto* map = context.resources ? tq::resourceCast<tq::WorldMap>(context.resources->get(chosen)) : nullptr;
    if (!map) {
        tq::logLine("Match not started: the map %s does not load", tq::escapeForLog(chosen).c_str());
        return false;
    }
    // The map's scenery draws from a generator of its own, seeded without a draw from the match's.
    tq::Random sceneryDraws = context.random;
    GameArea::bindWorld(*context.worldManager, {.match = &context, .seed = sceneryDraws.u32()});
    context.worldManager->addZones(map->zones());
    return true;
}

void GameModule::setUpSide(GamePlayer& side, const PlayerSetup& setup) {
    const PlayerSetup& other = profile->players[static_cast<size_t>(2 - side.side)];
    side.opponentNotLocal = profile->online || other.ai;
    side.online = profile->online;
    side.ai = setup.ai;
    side.remote = setup.remote;
    side.prepareForMatch();
    side.subscribeSkillExecute();
    for (size_t slot = 0; slot < setup.skills.size(); ++slot) {
        const SkillEntry& entry = setup.skills[slot];
        side.setSkill(entry.key / 100, entry.key % 100, entry.enhanced ? Variant::Upgraded : Variant::Basic,
                      entry.skin, static_cast<int>(slot));
    }
    side.setupSkillBar();
    setUpSideForPlay(side, setup);
}

// What start and every reset give a side: rates, tower hit points, campfire, starting effects.
void GameModule::setUpSideForPlay(GamePlayer& side, const PlayerSetup& setup) {
    side.setIncomeRates({setup.resources[0], setup.resources[1], setup.resources[2], setup.resources[3]});
    side.resetResourceModifiers();
    if (side.tower)
        side.tower->setHitpoints(setup.towerHp);
    side.campfire = setup.campfire;
    castStartEffects(side, setup);
}

void GameModule::castStartEffects(GamePlayer& side, const PlayerSetup& setup) {
    for (const StartEffect& entry : setup.startEffects) {
        if (entry.difficulty != profile->difficulty)
            continue;
        std::unique_ptr<Effect> made = createEffect(context, entry.key, Variant::Basic);
        if (!made) {
            tq::logLine("Starting effect %d of side %d has no class", entry.key, side.side);
            continue;
        }
        made->loadForSkill(context.resources, EffectVisual::Keep);
        Effect* effect = world().addEffect(std::move(made));
        effect->owner = &side;
        effect->setUp(&side, nullptr, nullptr);
        effect->begin();
    }
}

void GameModule::markReady(ReadyPart part) {
    bool complete = false;
    {
        const tq::LockGuard lock(readyLock_);
        (part == ReadyPart::Start ? startDone_ : areaLoaded_) = true;
        complete = takeReady();
    }
    if (complete)
        context.bus.enqueue(tq::Message("GameModule_Ready"));
}

bool GameModule::takeReady() {
    if (!startDone_ || !areaLoaded_ || readyPosted_)
        return false;
    readyPosted_ = true;
    return true;
}

void GameModule::postReadyWhenComplete() {
    bool complete = false;
    {
        const tq::LockGuard lock(readyLock_);
        complete = takeReady();
    }
    if (complete)
        context.bus.enqueue(tq::Message("GameModule_Ready"));
}

// ---------------------------------------------------------------------------------------------
// Playing

bool GameModule::beginMatch() {
    {
        const tq::LockGuard lock(readyLock_);
        if (!startDone_) {
            tq::logLine("Match not begun: it has not started");
            return false;
        }
    }
    // The window's view goes on the match camera, and the scenery the world's worker could not
    // draw is made, before the reset lays the board's looks out.
    std::array<bool, 2> localSides{};
    for (size_t i = 0; i < localSides.size(); ++i)
        localSides[i] = !profile->players[i].ai && !profile->players[i].remote;
    context.presentation().window().begin(context, localSides);
    // An online match's authority comes from the link, which the lobby reads into the profile
    // when the server reports the game ready: after the start, just before this.
    context.role = {.authoritative = profile->authoritative, .online = profile->online};
    // Before the reset: the start effects it casts take their times from the match clock.
    restartMatchClock();
    reset();
    resetSyncState();
    running = inProgress = true;
    paused = false;
    for (int side = 1; side <= 2; ++side)
        player(side)->unitsSpawned = 0;
    gameMode->start(globalEffects);
    for (int side = 1; side <= 2; ++side) {
        const PlayerSetup& setup = profile->players[static_cast<size_t>(side - 1)];
        player(side)->skillBar().attach();
        screens_->showSkillBar(side, !setup.ai && !setup.remote);
    }
    for (int side = 1; side <= 2; ++side)
        player(side)->beginControls();
    takeWindowSize();
    layoutCursorArea();
    const bool counting = screens_->startCountdown();
    countdownSubscription_ = context.bus.subscribe("GameEntry_CountdownFinished", [this](const tq::Message&) {
        setSoundsEnabled(true);
        return true;
    });
    // No countdown, no message: the sounds the reset turned off come on now.
    if (!counting)
        setSoundsEnabled(true);
    context.clock.channels[kMatchViewChannel].paused = false;
    keepPlayerRecords();
    return true;
}

// Every match, a restarted one too, counts its timers, tweens and visuals from 0, as its match
// time does.
void GameModule::restartMatchClock() {
    tq::ClockChannel& channel = context.clock.channels[MatchContext::kMatchChannel];
    channel.time.store(0.0, std::memory_order_relaxed);
    channel.timeF = 0.0f;
}

// The player's profile remembers the match begun; an online match left unfinished before costs a
// rank point, and this one is remembered as unfinished until it ends.
void GameModule::keepPlayerRecords() {
    PlayerProfile* progress = context.currentProfile();
    if (!progress)
        return;
    if (progress->lastPlayedBrall != 0)
        progress->lastPlayedBrall = static_cast<int32_t>(profile->matchId);
    if (!profile->online)
        return;
    progress->applyOnlinePenalty();
    progress->lastPlayedOnlineBrall = profile->gameMode;
    progress->save();
}

void GameModule::reset() {
    running = false;
    allWeakStrikes = allGiantStrikes = true;
    score = {};
    matchTime = 0;
    lastShakeTime = 0;
    shakeTimer_.stop();
    if (tq::WorldArea* area = worldArea())
        area->emptyGroups();
    world().reset();
    board.buildFromWorld();
    for (int side = 1; side <= 2; ++side) {
        GamePlayer& each = *player(side);
        board.claimHomeLanes(each);
        world().addToEffectsGroup(each.tower.get());
        if (each.tower)
            each.tower->display().enterWorld();
        each.resetSkills();
        setUpSideForPlay(each, profile->players[static_cast<size_t>(side - 1)]);
    }
    for (size_t i = 0; i < brains.size(); ++i) {
        if (brains[i])
            brains[i]->bind(brainBinding(), *player(static_cast<int>(i) + 1));
    }
    screens_->hideEnd();
    setPaused(false);
    // The countdown turns them on.
    setSoundsEnabled(false);
}

BrainBinding GameModule::brainBinding() {
    BrainBinding binding{.context = context, .mode = gameMode.get(), .globalEffects = globalEffects};
    if (profile) {
        binding.difficulty = profile->difficulty;
        binding.difficultyShow = profile->difficultyShow;
    }
    return binding;
}

void GameModule::unload() {
    context.clock.channels[kMatchViewChannel].paused = true;
    running = false;
    brains = {};
    brainStepped = {};
    if (profile)
        reset();
    world().clear();
    for (int side = 1; side <= 2; ++side)
        player(side)->clearMatch();
    board.clear();
    gameMode.reset();
    matchSubscriptions_.clear();
    netSubscriptions_.clear();
    resizeSubscription_.reset();
    if (context.mouse) {
        context.mouse->attachWindow(context.mouse->window, tq::CursorClip::Unclipped, tq::CursorTrap::Free);
        context.mouse->singleMouse = true;
    }
    removeInputContexts();
    pauseListener_.reset();
    countdownSubscription_.reset();
    if (context.detector)
        context.detector->clearAll();
    if (context.integrator)
        context.integrator->clearGroups();
    if (context.worldManager) {
        context.worldManager->area.clear();
        context.worldManager->stop();
        GameArea::unbindWorld(*context.worldManager);
    }
    screens_->unload();
    context.presentation().sounds().stopMusic();
    // The shake stops, the camera back where it stood, and lets the camera go.
    context.presentation().shake().configure({});
    context.presentation().window().end();
    profile = nullptr;
}

void GameModule::update() {
    context.owner.claim();
    if (!inProgress || !running || paused)
        return;
    world().cleanUp();
    const ShareRule share = context.settings.smartResources ? ShareRule::Smart : ShareRule::Even;
    for (int side = 1; side <= 2; ++side)
        player(side)->tickResources(player(side)->incomeRates(), share, IncomeScale::PerFrame);
    world().stepEffects();
    board.rezoneElementals();
    world().tickUnits();
    for (int side = 1; side <= 2; ++side)
        player(side)->update();
    for (int side = 1; side <= 2; ++side)
        player(side)->updateTowerFX();
    if (gameMode)
        gameMode->update();
    for (size_t i = 0; i < brains.size(); ++i) {
        if (brainStepped[i] && brains[i])
            brains[i]->think();
    }
    sortFights();
    if (!profile->authoritative)
        return;
    resolveFights();
    resolveTowerHits(1);
    resolveTowerHits(2);
    resolveCaptures(3);
    resolveCaptures(4);
    resolveNeutralContacts(5);
    resolveNeutralContacts(6);
}

// The group walks may hand a contact's items over in either order: each is asked for both casts.
void GameModule::resolveCaptures(uint64_t rule) {
    for (const tq::Contact& contact : contacts.contacts(rule)) {
        Elemental* unit = contact.itemA->asElemental() ? contact.itemA->asElemental() : contact.itemB->asElemental();
        BoardCheckpoint* checkpoint = contact.itemA->asBoardCheckpoint() ? contact.itemA->asBoardCheckpoint()
                                                                         : contact.itemB->asBoardCheckpoint();
        if (!unit || !checkpoint)
            continue;
        postCheckpointCapture(*unit, *checkpoint);
        unit->startCapture(checkpoint);
    }
}

void GameModule::resolveNeutralContacts(uint64_t rule) {
    for (const tq::Contact& contact : contacts.contacts(rule)) {
        Elemental* unit = contact.itemA->asElemental() ? contact.itemA->asElemental() : contact.itemB->asElemental();
        NeutralObject* object = contact.itemA->asNeutralObject() ? contact.itemA->asNeutralObject()
                                                                  : contact.itemB->asNeutralObject();
        if (!unit || !object)
            continue;
        postFlagInteract(*unit, *object);
        object->interact(*unit);
    }
}

void GameModule::postFlagInteract(Elemental& unit, NeutralObject& object) {
    if (!context.role.online || !object.canInteract(unit))
        return;
    tq::Message message("HostFlagInteract");
    const std::array<uint32_t, 3> fields{unit.netId, unit.peerNetId, static_cast<uint32_t>(object.id)};
    std::memcpy(message.payload, fields.data(), sizeof fields);
    message.size = sizeof fields;
    context.bus.send(message);
}

// Every brain of the match hears of it, side 1's first, whether the computer plays its side or not.
void GameModule::noteSkillEffect(SkillKey key) {
    for (const std::unique_ptr<MatchBrain>& brain : brains) {
        if (brain)
            brain->noteSkillEffect(key);
    }
}

void GameModule::clearSkillEffectMark(SkillKey key) {
    for (const std::unique_ptr<MatchBrain>& brain : brains) {
        if (brain)
            brain->clearSkillEffectMark(key);
    }
}

// ---------------------------------------------------------------------------------------------
// Fights and tower strikes

namespace {

float centreDistance(const FightItem& a, const FightItem& b) {
    if (!a.hasCentre || !b.hasCentre)
        return 0;
    const tq::Vector3 d = a.centre - b.centre;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// A copy into a kept contact: an assignment, whose further points keep their values, with the
// points past the new count that the kept one used zeroed again, as in a copy made afresh (the
// contacts the detector makes hold zeros past their count).
void copyContact(tq::Contact& to, const tq::Contact& from) {
    const uint64_t used = to.pointCount;
    to = from;
    for (uint64_t i = to.pointCount; i < used; ++i)
        to.points[i] = {};
}

} // namespace

// The fights' units are kept in the fights' order for their resolution, which then reads neither
// the contacts again nor the items' casts: 16 bytes a fight where a contact is 192.
void GameModule::sortFights() {
    tq::ContactList& fights = contacts.contacts(0);
    fightDistances_.clear();
    fightUnits_.clear();
    fightCentres_.beginSort();
    for (const tq::Contact& contact : fights) {
        const FightItem& a = fightCentres_.ofFirst(contact.itemA);
        const FightItem& b = fightCentres_.ofSecond(contact.itemB);
        fightDistances_.push_back(centreDistance(a, b));
        fightUnits_.push_back({a.unit, b.unit});
    }
    const std::vector<uint32_t>& order = fightOrder_.sort(fightDistances_);
    sortedFights_.resize(fights.size());
    sortedFightUnits_.resize(fights.size());
    for (size_t k = 0; k < order.size(); ++k) {
        copyContact(sortedFights_[k], fights[order[k]]);
        sortedFightUnits_[k] = fightUnits_[order[k]];
    }
    fights.swap(sortedFights_);
}

// The group walks may hand a contact's items over in either order: side 1's unit fights first.
// The units are those of the fights just sorted, in their order.
void GameModule::resolveFights() {
    TQ_ASSERT(sortedFightUnits_.size() == contacts.contacts(0).size());
    for (auto [a, b] : sortedFightUnits_) {
        if (!a || !b)
            continue;
        // Held units touch the units they fought at every frame: a pair that has fought can
        // fight no more, so neither its event nor its combat happens, whichever unit is first.
        if (a->foughtIds.contains(b->runningId) || b->foughtIds.contains(a->runningId))
            continue;
        if (a->owner && a->owner->side == 2)
            std::swap(a, b);
        postCombatEvent(*a, *b);
        resolveCombat(*a, *b, false);
    }
}

void GameModule::resolveTowerHits(uint64_t rule) {
    for (const tq::Contact& contact : contacts.contacts(rule)) {
        Elemental* unit = contact.itemA->asElemental() ? contact.itemA->asElemental() : contact.itemB->asElemental();
        Tower* tower = contact.itemA->asTower() ? contact.itemA->asTower() : contact.itemB->asTower();
        if (!unit || !tower)
            continue;
        postTowerHitEvent(*unit, *tower);
        unit->hitTower(*tower);
    }
}

void GameModule::recordTowerStrike(const Elemental& unit) {
    if (unit.key() != skill_keys::kWeakUnit)
        allWeakStrikes = false;
    if (!unit.giant)
        allGiantStrikes = false;
    if (!context.achievements)
        return;
    if (unit.isClone)
        context.achievements->unlock(kCloneStrikeAchievement);
    if (unit.air > 0 && unit.transform.position.y < context.settings.aerialRail)
        context.achievements->unlock(kGroundedFlierStrikeAchievement);
}
