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
#include "engine/ui/ui_pointer.h"
#include "engine/input/input_action_dispatcher.h"
#include "game/player/achievements_control.h"
#include "game/player/player_profile.h"
#include "game/rules/board_checkpoint.h"
#include "game/rules/combat.h"
#include "game/rules/cooldown.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/elemental_fx.h"
#include "game/rules/factory_registries.h"
#include "game/rules/game_controller.h"
#include "game/rules/neutral_object.h"
#include "game/rules/tower.h"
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

constexpr const char* kEffectsGroup = "Effects";
constexpr const char* kUnitEffectsGroup = "ElementalEffects";
constexpr const char* kSideGroups[2] = {"ElementalsPlayer1", "ElementalsPlayer2"};
constexpr const char* kNeutralGroup = "NeutralColliders";
constexpr const char* kKillCounterFile = "data/gfx/prompt/killcounter.xml";
constexpr const char* kKillMessageFile = "data/gfx/prompt/killmessage.xml";
constexpr float kStaggerStep = 0.01f;
constexpr float kStaggerLast = 0.1f;
// Whole seconds are counted past 0.1 by adding 0.01 ten times: the tenth sum lands just above
// 0.1 in single precision, so the offsets cycle 0.01 ... 0.10.
constexpr float kStaggerWrap = kStaggerLast + kStaggerStep / 2;
// The match camera's view before the window's aspect is known: 19.2 wide at 16:9.
constexpr float kCameraLeft = -9.6f;
constexpr float kCameraRight = 9.6f;
constexpr float kCameraAspect = 1.77778f;
constexpr float kCameraNear = -1000;
constexpr float kCameraFar = 1000;
// The weak unit, and the achievements of a copy's and of a grounded flier's tower strike.
constexpr SkillKey kWeakUnitKey = 208;
constexpr uint32_t kCloneStrikeAchievement = 16;
constexpr uint32_t kGroundedFlierStrikeAchievement = 18;
// Game modes by their number: the two challenge modes.
constexpr int kEndlessMode = 2;
constexpr int kAttackMode = 3;
constexpr int kCombatMode = 1;
// The achievements of the end of a match.
constexpr uint32_t kWeakStrikesAchievement = 15;
constexpr uint32_t kGiantStrikesAchievement = 17;
constexpr uint32_t kFullTowerAchievements[] = {34, 35, 36};
constexpr uint32_t kEliteAttackScoreAchievement = 37;
constexpr uint32_t kEliteEndlessTimeAchievement = 38;
constexpr int32_t kEliteAttackScore = 25;
constexpr double kEliteEndlessTime = 1200;
// The elite matches whose full-tower wins count, in the achievements' order.
constexpr const char* kFullTowerElites[] = {"data/bralls/elite/combat.xml", "data/bralls/elite/capture.xml",
                                            "data/bralls/elite/king.xml"};
constexpr const char* kEliteAttack = "data/bralls/elite/attack.xml";
constexpr const char* kEliteEndless = "data/bralls/elite/endless.xml";
// The elite matches whose count of hard wins unlocks an achievement at exactly that count; the
// first that holds is the only one unlocked.
struct EliteWins {
    const char* path;
    size_t wins;
    uint32_t achievement;
};
constexpr EliteWins kEliteWins[] = {{"data/bralls/elite/combat.xml", 15, 29},
                                    {"data/bralls/elite/capture.xml", 15, 30},
                                    {"data/bralls/elite/king.xml", 15, 31},
                                    {kEliteAttack, 10, 32},
                                    {kEliteEndless, 5, 33}};
constexpr int32_t kHardDifficulty = 2;
constexpr int kGoldMedal = 2;
constexpr const char* kMedalTexts[] = {"@TextEndgameOrangeBronze@", "@TextEndgameOrangeSilver@",
                                       "@TextEndgameOrangeGold@"};
// The clock channels a pause stops.
constexpr uint32_t kPausedChannels[] = {7, 16, 0, 1, 2};
constexpr uint32_t kMatchViewChannel = 2;
// The channel of the camera's moves and shakes.
constexpr uint32_t kCameraChannel = 1;
// A fight's shake grows only within a second of the previous kick.
constexpr double kFightQuiet = 1.0;
// Where a shake range starts, and what each kick adds to the lower range.
constexpr float kShakeFloor = 0.01f;
// Two local humans share a box in the middle of the window; one has it all but its edges.
constexpr int32_t kTwoPlayerBox = 100;
constexpr int32_t kCursorMargin = 5;
constexpr int32_t kCursorTopMargin = 20;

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
        tq::logLine("Side %d has no brain: \"%s\" gives no readable AIBrain", side, setup.aiBrainFile.c_str());
        return nullptr;
    }
    made.release();
    brain->clear();
    brain->seed(context.random);
    return std::unique_ptr<MatchBrain>(brain);
}

template <class T>
std::unique_ptr<T> releaseFrom(std::vector<std::unique_ptr<T>>& list, const T* item) {
    const auto at = std::find_if(list.begin(), list.end(), [item](const std::unique_ptr<T>& held) { return held.get() == item; });
    if (at == list.end())
        return nullptr;
    std::unique_ptr<T> released = std::move(*at);
    list.erase(at);
    return released;
}

template <class T>
bool holds(const std::vector<std::unique_ptr<T>>& list, const T* item) {
    return std::any_of(list.begin(), list.end(), [item](const std::unique_ptr<T>& held) { return held.get() == item; });
}

// A missing or unreadable prompt file leaves the prompt empty: it only times its showings.
void loadPrompt(CombatPrompt& prompt, const char* file, tq::ResourceManager* resources) {
    if (prompt.loadFromFile(file, resources) != tq::ResourceState::Loaded)
        tq::logLine("Kill prompt %s not read: it shows nothing", file);
}

// A unit is nearly always in the lane holding its x (units are rezoned every frame): that lane is
// asked first.
const BoardLane* laneHolding(Board& board, const Elemental& unit) {
    if (const BoardLane* atX = board.laneAt(unit.transform.position.x); atX && atX->holds(&unit))
        return atX;
    for (const BoardLane& lane : board.lanes) {
        if (lane.holds(&unit))
            return &lane;
    }
    return nullptr;
}

bool countsAsKill(const Elemental& unit) {
    if (unit.hitPoints > 0 || unit.previousState == ElementalState::AttackingTower)
        return false;
    return !unit.noKillCredit || (unit.hitPoints == -10 && unit.category > 1 && !unit.special);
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

GameModule::GameModule(const MatchEnvironment& environment)
    : context(environment), killCounter(std::make_unique<CombatPrompt>()), killMessage(std::make_unique<CombatPrompt>()) {
    context.match = this;
    killCounter->bindMatch(context);
    killMessage->bindMatch(context);
    shakeTimer_.setBus(&context.bus);
    shakeTimer_.setCallback([this](const tq::Message&) {
        shakeOnTowerHit(0);
        return true;
    });
}

// The match goes before the context it points into: units and effects first, then the players'.
GameModule::~GameModule() {
    effects.clear();
    deadUnits.clear();
    heldUnits.clear();
    transientFX.clear();
}

bool GameModule::isPlaying() const { return running && !paused; }

bool GameModule::prepare() {
    screens_ = context.presentation().makeScreens();
    prepared = true;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Loading

bool GameModule::load() {
    if (context.world) {
        context.world->stop();
        context.world->start();
        context.world->area.clear();
    }
    addWorldGroups();
    resizeSubscription_ = context.bus.subscribe("WindowResize", [this](const tq::Message& message) {
        if (message.size >= 2 * sizeof(int32_t)) {
            std::memcpy(&windowWidth, message.payload, sizeof windowWidth);
            std::memcpy(&windowHeight, message.payload + sizeof windowWidth, sizeof windowHeight);
            layoutCursorArea();
        }
        return true;
    });
    if (context.actions)
        pauseListener_ = context.actions->subscribe("Pause", [this](const tq::InputEvent&) {
            onPauseAction();
            return true;
        });
    readConfig(gameConfig(context.config));
    loadPrompts();
    setUpCollisions();
    context.camera.setOrthoByAspect(kCameraLeft, kCameraRight, kCameraAspect, kCameraNear, kCameraFar);
    return true;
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
    tq::TransformShaker& shaker = killCounter->shaker;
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
    killEntry = 0;
    kills->QueryUnsignedAttribute("entry", &killEntry);
    killStages.clear();
    if (const char* stages = kills->Attribute("stages"))
        parseKillStages(stages, killStages);
    killsDuration = msgDuration = context.settings.captureDuration = 0;
    kills->QueryDoubleAttribute("killsduration", &killsDuration);
    kills->QueryDoubleAttribute("msgduration", &msgDuration);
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

tq::WorldArea* GameModule::worldArea() const { return context.world ? &context.world->area : nullptr; }

void GameModule::addWorldGroups() {
    tq::WorldArea* area = worldArea();
    if (!area)
        return;
    for (const char* name : {kEffectsGroup, kUnitEffectsGroup}) {
        if (area->findVisibilityGroup(name))
            continue;
        std::unique_ptr<tq::WorldArea::VisibilityGroup> group = std::make_unique<tq::LinearSpace<tq::EntityInterface*>>();
        area->addVisibilityGroup(name, group);
    }
    for (const char* name : {kSideGroups[0], kSideGroups[1], kNeutralGroup}) {
        if (area->findCollisionGroup(name))
            continue;
        std::unique_ptr<tq::WorldArea::CollisionGroup> group =
            std::make_unique<tq::LinearSpace<tq::CollisionableInterface*>>();
        // Units' bodies are particles: velocities before detection, positions after.
        if (name != kNeutralGroup)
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
    tq::WorldArea::CollisionGroup* side1 = area->findCollisionGroup(kSideGroups[0]);
    tq::WorldArea::CollisionGroup* side2 = area->findCollisionGroup(kSideGroups[1]);
    tq::WorldArea::CollisionGroup* neutral = area->findCollisionGroup(kNeutralGroup);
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
    loadPrompt(*killCounter, kKillCounterFile, context.resources);
    loadPrompt(*killMessage, kKillMessageFile, context.resources);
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
    running = false;
    if (!loadBoard() || !loadGameMode() || !loadMap())
        return false;
    globalEffects.assign(definition.globalEffects.begin(), definition.globalEffects.end());
    context.state.crossFadeMid = definition.crossFadeMid;
    context.state.crossFadeEnd = definition.crossFadeEnd;
    context.state.mid = definition.musicMid;
    context.state.end = definition.musicEnd;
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
        tq::logLine("Match not started: the board %s does not load", chosen.c_str());
        return false;
    }
    return true;
}

bool GameModule::loadGameMode() {
    gameMode = instanceOf<GameController>(context.resources, profile->gameModeFile);
    if (gameMode && gameMode->state() != tq::ResourceState::Loaded)
        gameMode.reset();
    if (!gameMode) {
        tq::logLine("Match not started: no game mode read from \"%s\"", profile->gameModeFile.c_str());
        return false;
    }
    if (!gameMode->bindMatch(context)) {
        tq::logLine("Match not started: the game mode %s cannot play", profile->gameModeFile.c_str());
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
    if (!context.world) {
        // Nothing streams without a world: the map counts as loaded.
        markReady(ReadyPart::Area);
        return true;
    }
    auto* map = context.resources ? tq::resourceCast<tq::WorldMap>(context.resources->get(chosen)) : nullptr;
    if (!map) {
        tq::logLine("Match not started: the map %s does not load", chosen.c_str());
        return false;
    }
    context.world->addZones(map->zones());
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
        std::unique_ptr<Effect> made = createEffect(context, entry.key / 100, entry.key % 100, Variant::Basic);
        if (!made) {
            tq::logLine("Starting effect %d of side %d has no class", entry.key, side.side);
            continue;
        }
        made->loadForSkill(context.resources, EffectVisual::Keep);
        Effect* effect = addEffect(std::move(made));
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
    reset();
    resetSyncState();
    running = inProgress = true;
    paused = false;
    for (int side = 1; side <= 2; ++side)
        player(side)->unitsSpawned = 0;
    gameMode->start(globalEffects);
    for (int side = 1; side <= 2; ++side) {
        const PlayerSetup& setup = profile->players[static_cast<size_t>(side - 1)];
        screens_->showSkillBar(side, !setup.ai && !setup.remote);
    }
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
    recentKills = {};
    allWeakStrikes = allGiantStrikes = true;
    score = {};
    matchTime = 0;
    depthStagger = kStaggerStep;
    if (tq::WorldArea* area = worldArea())
        area->emptyGroups();
    endEffectsForReset();
    killUnitsForReset();
    cleanUp();
    deleteDeadUnits();
    board.buildFromWorld();
    for (int side = 1; side <= 2; ++side) {
        GamePlayer& each = *player(side);
        board.claimHomeLanes(each);
        addToEffectsGroup(each.tower.get());
        each.resetSkills();
        setUpSideForPlay(each, profile->players[static_cast<size_t>(side - 1)]);
    }
    for (size_t i = 0; i < brains.size(); ++i) {
        if (brains[i])
            brains[i]->bind(*this, *player(static_cast<int>(i) + 1));
    }
    screens_->hideEnd();
    if (!profile->online) {
        paused = false;
        for (uint32_t channel : kPausedChannels)
            context.clock.channels[channel].paused = false;
        setSoundsEnabled(true);
        screens_->setPausePanelVisible(false);
        screens_->showEntry(true);
    }
    // The countdown turns them on.
    setSoundsEnabled(false);
}

// Ended effects are deleted here, after their ends ran and nothing points to them any more. An
// effect that has ended already (detached, its visual still playing) does not end twice.
void GameModule::endEffectsForReset() {
    std::vector<std::unique_ptr<Effect>> ending = std::move(effects);
    effects.clear();
    for (const std::unique_ptr<Effect>& effect : ending) {
        if (effect->isAttached())
            effect->expire();
        for (int side = 1; side <= 2; ++side)
            player(side)->removeEffect(effect.get(), EffectDetach::TellEffect);
    }
}

void GameModule::killUnitsForReset() {
    for (int side = 1; side <= 2; ++side) {
        std::vector<Elemental*> live;
        for (const std::unique_ptr<Elemental>& unit : player(side)->units)
            live.push_back(unit.get());
        for (Elemental* unit : live) {
            if (unit->hitPoints > 0) {
                unit->hitPoints = 0;
                unit->noKillCredit = true;
            }
            unit->die(nullptr, 0);
            registerElementalDeath(*unit);
        }
    }
    // What the dying units set off goes with the match they belonged to.
    for (const std::unique_ptr<Effect>& effect : effects)
        effect->detachAll();
    effects.clear();
}

void GameModule::deleteDeadUnits() {
    deleteDead(std::exchange(deadUnits, {}));
    heldUnits.clear();
}

// Deleting a unit tells the effects it carried; by then the lists and the index no longer hold it.
void GameModule::deleteDead(std::vector<std::unique_ptr<Elemental>> finished) {
    for (const std::unique_ptr<Elemental>& unit : finished) {
        board.removeElemental(*unit);
        context.runningIds.leave(*unit);
    }
}

void GameModule::addToSide(GamePlayer& side, std::unique_ptr<Elemental> unit) {
    context.runningIds.join(*unit, side.side == 1 ? RunningIdIndex::List::Side1 : RunningIdIndex::List::Side2);
    side.addElemental(std::move(unit));
}

void GameModule::unload() {
    context.clock.channels[kMatchViewChannel].paused = true;
    running = false;
    brains = {};
    brainStepped = {};
    if (profile)
        reset();
    for (int side = 1; side <= 2; ++side) {
        for (const std::unique_ptr<Elemental>& unit : player(side)->units)
            context.runningIds.leave(*unit);
        player(side)->clearMatch();
    }
    board.clear();
    gameMode.reset();
    matchSubscriptions_.clear();
    netSubscriptions_.clear();
    resizeSubscription_.reset();
    pauseListener_.reset();
    countdownSubscription_.reset();
    if (context.detector)
        context.detector->clearAll();
    if (context.integrator)
        context.integrator->clearGroups();
    if (context.world) {
        context.world->area.clear();
        context.world->stop();
    }
    screens_->unload();
    profile = nullptr;
}

void GameModule::update() {
    context.owner.claim();
    if (!inProgress || !running || paused)
        return;
    cleanUp();
    const ShareRule share = context.settings.smartResources ? ShareRule::Smart : ShareRule::Even;
    for (int side = 1; side <= 2; ++side)
        player(side)->tickResources(player(side)->incomeRates(), share, IncomeScale::PerFrame);
    // Effects added while stepping are stepped in the same frame.
    for (size_t i = 0; i < effects.size(); ++i)
        effects[i]->update();
    board.rezoneElementals();
    for (int side = 1; side <= 2; ++side)
        tickUnits(player(side)->units);
    tickUnits(deadUnits);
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

// A unit may leave the list while it ticks: the list is walked as it was.
void GameModule::tickUnits(const std::vector<std::unique_ptr<Elemental>>& list) {
    tickScratch_.clear();
    for (const std::unique_ptr<Elemental>& unit : list)
        tickScratch_.push_back(unit.get());
    for (Elemental* unit : tickScratch_)
        unit->tick();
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

void GameModule::cleanUp() {
    const auto finished = std::stable_partition(deadUnits.begin(), deadUnits.end(),
                                                [](const std::unique_ptr<Elemental>& unit) { return !unit->isFinished(); });
    std::vector<std::unique_ptr<Elemental>> done(std::make_move_iterator(finished), std::make_move_iterator(deadUnits.end()));
    deadUnits.erase(finished, deadUnits.end());
    deleteDead(std::move(done));
    std::erase_if(effects, [](const std::unique_ptr<Effect>& effect) { return effect->isFinished(); });
    transientFX.clear();
}

// ---------------------------------------------------------------------------------------------
// Units

Elemental* GameModule::createElemental(int32_t category, int32_t index, bool upgraded, int32_t skin,
                                       GamePlayer* owner, bool deferred) {
    return createElemental({.category = category,
                            .index = index,
                            .variant = upgraded ? Variant::Upgraded : Variant::Basic,
                            .skin = skin,
                            .player = owner,
                            .placement = deferred ? UnitPlacement::Deferred : UnitPlacement::Placed});
}

Elemental* GameModule::createElemental(const UnitOrder& order) {
    TQ_ASSERT(order.player);
    std::unique_ptr<Elemental> made = createElementalUnit(context, order.category, order.index, order.variant);
    if (!made || made->loadDefinition() != tq::ResourceState::Loaded)
        return nullptr;
    Elemental& unit = *made;
    unit.runningId = context.ids.takeRunningId();
    unit.netId = context.ids.takeNetId();
    unit.skin = order.skin;
    unit.look().setSkin(order.skin);
    if (order.placement == UnitPlacement::Deferred) {
        unit.owner = order.player;
        heldUnits.push_back(std::move(made));
    } else {
        addToSide(*order.player, std::move(made));
        unit.enterBoard();
        board.placeElemental(unit, order.player->side == 1 ? -1 : 1);
        addToSideGroup(unit, *order.player);
    }
    staggerDepth(unit);
    return &unit;
}

void GameModule::staggerDepth(Elemental& unit) {
    tq::Vector3 at = unit.transform.position;
    at.z += depthStagger;
    unit.transform.moveTo(at);
    depthStagger += kStaggerStep;
    if (depthStagger > kStaggerWrap)
        depthStagger = kStaggerStep;
}

void GameModule::placeElemental(Elemental& unit, GamePlayer* owner) {
    GamePlayer& side = owner ? *owner : *unit.owner;
    if (std::unique_ptr<Elemental> held = releaseFrom(heldUnits, &unit))
        addToSide(side, std::move(held));
    TQ_ASSERT(holds(side.units, &unit));
    board.placeElemental(unit, 0);
    addToSideGroup(unit, side);
    unit.enterBoard();
    // The frame's contacts are found before the integrator moves the colliders: the new unit's
    // collider starts where the unit stands, not where it was made (a flag in the middle would
    // otherwise be taken by every unit entering the board).
    unit.updateColliders();
}

void GameModule::addToSideGroup(Elemental& unit, const GamePlayer& side) {
    tq::WorldArea* area = worldArea();
    tq::WorldArea::CollisionGroup* group = area ? area->findCollisionGroup(kSideGroups[side.side == 1 ? 0 : 1]) : nullptr;
    if (group)
        area->insertCollisionable(group, &unit);
}

void GameModule::removeFromWorld(Elemental& unit) {
    if (tq::WorldArea* area = worldArea())
        area->removeCollisionable(&unit);
}

bool GameModule::registerElementalDeath(Elemental& unit) {
    context.owner.claim();
    if (holds(deadUnits, &unit))
        return true;
    strayUnitStrikes.erase(unit.netId);
    if (countsAsKill(unit))
        countKill(unit);
    // The unit joins the dead before the lanes let go of it, so that whatever their effects look
    // up finds it in one list.
    std::unique_ptr<Elemental> owned;
    for (int side = 1; side <= 2 && !owned; ++side)
        owned = player(side)->releaseElemental(&unit);
    if (!owned)
        owned = releaseFrom(heldUnits, &unit);
    if (owned) {
        context.runningIds.join(unit, RunningIdIndex::List::Dead);
        deadUnits.push_back(std::move(owned));
    }
    removeFromWorld(unit);
    return board.removeElemental(unit);
}

void GameModule::countKill(Elemental& unit) {
    const double now = context.matchTime();
    if (now - lastKillTime > kKillWindow)
        recentKills = {};
    if (!unit.owner)
        return;
    const int side = unit.owner->side;
    ++recentKills[static_cast<size_t>(side - 1)];
    lastKillTime = now;
    showKillPrompts(unit, recentKills[0] + recentKills[1], now);
    if (inProgress && player(3 - side)->countsForAchievements())
        context.countInProfile(&ProfileRecord::elementalsKilled, AchievementsControl::kElementalsKill500);
}

void GameModule::showKillPrompts(const Elemental& unit, uint64_t kills, double now) {
    if (!inProgress || kills < killEntry)
        return;
    if (kills == killEntry) {
        const BoardLane* lane = laneHolding(board, unit);
        if (!lane)
            return;
        killCounter->x = (lane->xStart + lane->xEnd) / 2;
        ++killCounter->counter;
        killCounter->enter(now + killsDuration);
    }
    killCounter->restartShake();
    killCounter->setLifetime(now + killsDuration);
    const size_t looked = std::min(killStages.size(), kKillMessages);
    for (size_t i = 0; i < looked; ++i) {
        if (killStages[i] != kills)
            continue;
        ++killCounter->counter;
        ++killMessage->counter;
        killMessage->x = killCounter->x;
        killMessage->enter(now + msgDuration);
        killMessage->setTexId(static_cast<int32_t>(i));
        if (i + 1 >= kKillMessages && context.achievements)
            context.achievements->unlock(kKillStreakAchievement);
        return;
    }
}

Elemental* GameModule::findElementalById(uint64_t runningId) {
    Elemental* found = context.runningIds.find(runningId);
    TQ_ASSERT(found == findElementalByScan(runningId));
    return found;
}

Elemental* GameModule::findElementalByScan(uint64_t runningId) const {
    const auto first = [runningId](const std::vector<std::unique_ptr<Elemental>>& list) -> Elemental* {
        for (const std::unique_ptr<Elemental>& unit : list) {
            if (unit && unit->runningId == runningId)
                return unit.get();
        }
        return nullptr;
    };
    Elemental* found = nullptr;
    for (const GamePlayer& side : context.players) {
        if ((found = first(side.units)))
            return found;
    }
    return first(deadUnits);
}

Elemental* GameModule::findElementalByNetKey(uint32_t peerNetId, int side) {
    if (peerNetId == 0)
        return nullptr;
    for (int each : {side == 2 ? 2 : 1, side == 2 ? 1 : 2}) {
        for (const std::unique_ptr<Elemental>& unit : player(each)->units) {
            if (unit->peerNetId == peerNetId)
                return unit.get();
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Effects and visuals

Effect* GameModule::spawnEffect(int32_t category, int32_t index, Variant variant) {
    std::unique_ptr<Effect> made = createEffect(context, category, index, variant);
    if (!made)
        return nullptr;
    made->loadForSkill(context.resources, EffectVisual::Keep);
    return addEffect(std::move(made));
}

// Listeners may add effects while they hear: the list is walked by index, its length read again
// at every step.
Effect* GameModule::addEffect(std::unique_ptr<Effect> effect) {
    Effect* added = effect.get();
    added->serial = context.ids.takeEffectSerial();
    effects.push_back(std::move(effect));
    for (size_t i = 0; i < effects.size(); ++i) {
        if (effects[i]->listener)
            effects[i]->onEffectAdded(added);
    }
    return added;
}

void GameModule::notifyEffectCast(Effect& effect) {
    for (size_t i = 0; i < effects.size(); ++i) {
        if (effects[i]->listener)
            effects[i]->onEffectCast(&effect);
    }
}

Effect* GameModule::findEffect(uint64_t serial) {
    for (const std::unique_ptr<Effect>& effect : effects) {
        if (effect->serial == serial)
            return effect.get();
    }
    return nullptr;
}

void GameModule::addToEffectsGroup(tq::EntityInterface* entity) {
    tq::WorldArea* area = worldArea();
    tq::WorldArea::VisibilityGroup* group = area ? area->findVisibilityGroup(kEffectsGroup) : nullptr;
    if (entity && group && !group->contains(entity))
        area->insertVisible(group, entity);
}

void GameModule::addNeutralCollider(tq::EntityInterface* entity, NeutralVisibility visibility) {
    tq::WorldArea* area = worldArea();
    tq::WorldArea::CollisionGroup* group = area ? area->findCollisionGroup(kNeutralGroup) : nullptr;
    if (!entity || !group)
        return;
    area->insertCollisionable(group, entity);
    if (visibility == NeutralVisibility::Shown)
        addToEffectsGroup(entity);
}

void GameModule::addTransientFX(std::unique_ptr<VisualFX> fx) { transientFX.push_back(std::move(fx)); }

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
// Targets

// The match camera looks along -z with +y up; its extents, scaled by its zoom, span the view.
tq::Vector2 GameModule::cursorPoint(int side) {
    const GamePlayer* caster = player(side);
    if (!caster || !caster->pointer)
        return {0, 0};
    const tq::OrthoCamera& camera = context.camera;
    const tq::Vector2 at = caster->pointer->normalizedPosition;
    const float zoom = camera.zoom();
    return {camera.position.x + zoom * (camera.left() + at.x * (camera.right() - camera.left())),
            camera.position.y + zoom * (camera.bottom() + at.y * (camera.top() - camera.bottom()))};
}

namespace {

bool underCursor(Elemental& unit, tq::Vector2 point) {
    const auto* box = dynamic_cast<const tq::AlignedBox*>(unit.cullingBounds());
    if (!box)
        return false;
    const tq::Vector3 low = box->minimum();
    const tq::Vector3 high = box->maximum();
    return point.x >= low.x && point.x <= high.x && point.y >= low.y && point.y <= high.y;
}

float squaredDistance(const Elemental& unit, tq::Vector2 point) {
    const float dx = unit.transform.position.x - point.x;
    const float dy = unit.transform.position.y - point.y;
    return dx * dx + dy * dy;
}

} // namespace

// The order is that of one step per lane kind (the caster's lanes, the neutral ones, the other
// side's), each appending its units in side and list order and sorting the whole by distance:
// the same as one pass that tags each unit with its step and one stable sort by distance, then
// step. The box test comes first, so only the few units under the cursor look for their lane.
void GameModule::collectTargets(GamePlayer& caster, const TargetFilter& filter, std::vector<Elemental*>& out) {
    const tq::Vector2 point = cursorPoint(static_cast<int>(caster.side));
    const bool ownOnly = filter.unitsFriendly && !filter.unitsEnemy;
    const bool enemyOnly = filter.unitsEnemy && !filter.unitsFriendly;
    targetScratch_.clear();
    for (int side = 1; side <= 2; ++side) {
        const bool own = side == caster.side;
        if ((ownOnly && !own) || (enemyOnly && own))
            continue;
        for (const std::unique_ptr<Elemental>& unit : player(side)->units) {
            if (!underCursor(*unit, point))
                continue;
            const int step = targetStep(*unit, caster, filter.lanes);
            if (step >= 0)
                targetScratch_.emplace_back(step, unit.get());
        }
    }
    std::stable_sort(targetScratch_.begin(), targetScratch_.end(), [point](const auto& a, const auto& b) {
        const float da = squaredDistance(*a.second, point);
        const float db = squaredDistance(*b.second, point);
        return da < db || (da == db && a.first < b.first);
    });
    for (const auto& [step, unit] : targetScratch_) {
        if (!unit->skillinmune || unit->owner == &caster)
            out.push_back(unit);
    }
}

// 0 for every unit when every lane is allowed; else 0 in the caster's lanes, 1 in neutral ones, 2
// in the other side's, each as the filter allows (the end lanes left out by the no-base flags);
// -1 when not taken.
int GameModule::targetStep(const Elemental& unit, const GamePlayer& caster, const LaneFilter& filter) {
    if (filter.lanesFriendly && filter.lanesNeutral && filter.lanesEnemy && filter.middle && !filter.noFriendlyBase &&
        !filter.noEnemyBase)
        return 0;
    const BoardLane* lane = laneHolding(board, unit);
    if (!lane)
        return -1;
    const bool end = lane->index == 0 || lane->index + 1 == board.lanes.size();
    if (lane->owner == &caster)
        return filter.lanesFriendly && !(filter.noFriendlyBase && end) ? 0 : -1;
    if (!lane->owner)
        return filter.lanesNeutral ? 1 : -1;
    return filter.lanesEnemy && !(filter.noEnemyBase && end) ? 2 : -1;
}

BoardLane* GameModule::laneUnderCursor(int side) {
    const float x = cursorPoint(side).x;
    if (board.lanes.empty() || x < board.lanes.front().xStart || x > board.lanes.back().xEnd)
        return nullptr;
    for (BoardLane& lane : board.lanes) {
        if (lane.contains(x))
            return &lane;
    }
    return nullptr;
}

BoardLane* GameModule::isValidLane(BoardLane* lane, const GamePlayer& caster, const LaneFilter& filter) const {
    if (!lane)
        return nullptr;
    const auto side = static_cast<int>(caster.side);
    if (filter.middle && board.middleLaneKind(lane->index) == 0)
        return nullptr;
    if (filter.noFriendlyBase && board.isOwnBase(lane->index, side))
        return nullptr;
    if (filter.noEnemyBase && board.isEnemyBase(lane->index, side))
        return nullptr;
    if (!lane->owner)
        return filter.lanesNeutral ? lane : nullptr;
    if (lane->owner == &caster)
        return filter.lanesFriendly ? lane : nullptr;
    return filter.lanesEnemy ? lane : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Fights and tower strikes

namespace {

float centreDistance(const tq::Contact& contact) {
    tq::Collider* a = contact.itemA ? contact.itemA->collider() : nullptr;
    tq::Collider* b = contact.itemB ? contact.itemB->collider() : nullptr;
    if (!a || !b)
        return 0;
    const tq::Vector3 d = a->worldPosition() - b->worldPosition();
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

} // namespace

void GameModule::sortFights() {
    tq::ContactList& fights = contacts.contacts(0);
    fightOrder_.clear();
    for (size_t i = 0; i < fights.size(); ++i)
        fightOrder_.emplace_back(centreDistance(fights[i]), i);
    std::stable_sort(fightOrder_.begin(), fightOrder_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    sortedFights_.clear();
    for (const auto& [distance, i] : fightOrder_)
        sortedFights_.push_back(fights[i]);
    fights.swap(sortedFights_);
}

// The group walks may hand a contact's items over in either order: side 1's unit fights first.
void GameModule::resolveFights() {
    for (const tq::Contact& contact : contacts.contacts(0)) {
        Elemental* a = contact.itemA ? contact.itemA->asElemental() : nullptr;
        Elemental* b = contact.itemB ? contact.itemB->asElemental() : nullptr;
        if (!a || !b)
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

// ---------------------------------------------------------------------------------------------
// Shake, pause and sounds

void GameModule::shakeOnAttack() { kickShake(kFightQuiet, combatShakePower); }

void GameModule::shakeOnTowerHit(double delay) {
    if (delay > 0) {
        shakeTimer_.restart(delay, MatchContext::kMatchChannel);
        return;
    }
    kickShake(2.0 * shakeDuration, attackShakePower);
}

void GameModule::kickShake(double quiet, const tq::Vector3& power) {
    const double now = context.matchTime();
    if (now - lastShakeTime > quiet) {
        shakeLower = {kShakeFloor, kShakeFloor, 0};
        shakeUpper = {kShakeFloor, kShakeFloor, 0};
    }
    lastShakeTime = now;
    if (shakeUpper.x < 1) {
        shakeUpper = shakeUpper + power;
        shakeLower.x += kShakeFloor;
        shakeLower.y += kShakeFloor;
    }
    context.presentation().shake().restart(shakeLower, shakeUpper, shakeDuration + context.clock.channelTime(kCameraChannel));
}

void GameModule::setPaused(bool value) {
    if (profile && profile->online)
        return;
    paused = value;
    for (uint32_t channel : kPausedChannels)
        context.clock.channels[channel].paused = value;
    setSoundsEnabled(!value);
    screens_->setPausePanelVisible(value);
    screens_->showEntry(!paused);
}

void GameModule::onPauseAction() {
    if (!inProgress || !profile)
        return;
    if (profile->online) {
        screens_->togglePausePanel();
        screens_->showEntry(false);
        return;
    }
    if (profile->difficultyShow != 0)
        setPaused(!paused);
}

void GameModule::setSoundsEnabled(bool value) {
    for (int side = 1; side <= 2; ++side) {
        for (const std::unique_ptr<Elemental>& unit : player(side)->units) {
            unit->look().setSoundOn(value);
        }
    }
    for (BoardLane& lane : board.lanes) {
        lane.looks().mutePath(!value);
        lane.looks().muteFlag(!value);
    }
}

void GameModule::layoutCursorArea() {
    bool twoLocal = profile != nullptr;
    if (profile) {
        for (const PlayerSetup& setup : profile->players)
            twoLocal = twoLocal && !setup.ai && !setup.remote;
    }
    if (twoLocal) {
        const int32_t left = windowWidth / 2 - kTwoPlayerBox / 2;
        const int32_t top = windowHeight / 2 - kTwoPlayerBox / 2;
        cursorArea = {left, top, left + kTwoPlayerBox, top + kTwoPlayerBox, false};
    } else {
        cursorArea = {kCursorMargin, -kCursorTopMargin, windowWidth - kCursorMargin, windowHeight, true};
    }
    for (int side = 1; side <= 2; ++side) {
        GamePlayer& each = *player(side);
        if (each.pointer && profile)
            each.pointer->enabled = !profile->players[static_cast<size_t>(side - 1)].ai;
    }
}

void GameModule::recordTowerStrike(const Elemental& unit) {
    if (unit.key() != kWeakUnitKey)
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

// ---------------------------------------------------------------------------------------------
// The end of a match

void GameModule::setEndText(std::string_view token, std::string_view text) {
    tq::StringTable* table = strings ? strings->load() : nullptr;
    if (table)
        table->set(token, std::string(text));
}

int32_t GameModule::endMatch(int32_t result) {
    inProgress = false;
    lastResult = result;
    screens_->showEntry(false);
    setSoundsEnabled(false);
    const bool challenge = profile->gameMode == kEndlessMode || profile->gameMode == kAttackMode;
    if (challenge)
        profile->medal = medalOf();
    const int32_t outcome = writeResults(result, challenge);
    writeScores();
    const MatchRecord record{.matchID = profile->matchId,
                             .modeID = profile->gameMode,
                             .difficulty = challenge ? profile->medal : profile->difficulty,
                             .matchResultCode = result,
                             .blueScore = score[0],
                             .redScore = score[1],
                             .matchTime = matchTime};
    PlayerProfile* progress = context.currentProfile();
    showResults(result, outcome == 1 && progress && progress->isBestResult(record));
    sendEndSnapshot();
    if (progress) {
        progress->lastGEs.clear();
        progress->addMatchRecord(record);
        progress->save();
    }
    for (int side = 1; side <= 2; ++side)
        screens_->showSkillBar(side, false);
    endUnits();
    unlockEndAchievements(result, record.difficulty);
    return outcome;
}

int32_t GameModule::medalOf() const {
    int32_t medal = -1;
    for (const RewardEntry& reward : profile->rewards) {
        if (reward.challenge <= 0)
            continue;
        const bool earned = profile->gameMode == kEndlessMode ? matchTime >= reward.challenge
                                                              : score[0] >= reward.challenge;
        medal += earned ? 1 : 0;
    }
    return medal;
}

// A challenge match without a medal is lost, whatever the mode's result said; in every other
// mode the result alone decides.
int32_t GameModule::writeResults(int32_t result, bool challenge) {
    const bool noMedal = challenge && profile->medal < 0;
    const bool blueComputer = profile->players[0].ai;
    const bool redComputer = profile->players[1].ai;
    const bool same = blueComputer == redComputer;
    Tower* blue = player(1)->tower.get();
    Tower* red = player(2)->tower.get();
    const auto towers = [&](bool blueWins) {
        if (blue)
            blueWins ? blue->playVictory() : blue->playDefeat();
        if (red)
            blueWins ? red->playDefeat() : red->playVictory();
    };
    const auto texts = [&](const char* white, const char* orange) {
        setEndText("EndGameWhiteText", white);
        setEndText("EndGameOrangeText", orange);
    };
    if (result == 1 && !noMedal) {
        towers(true);
        if (same) {
            texts("@TextEndgameWhiteBluePlayer@", "@TextEndgameOrangeVictory@");
            ++profile->players[0].victories;
            return 1;
        }
        if (blueComputer) {
            texts("@TextEndgameWhiteSinglePlayer@", "@TextEndgameOrangeDefeat@");
            return 2;
        }
        if (challenge)
            texts("@TextEndgameWhiteChallenge@", kMedalTexts[std::clamp(profile->medal, 0, kGoldMedal)]);
        else
            texts("@TextEndgameWhiteSinglePlayer@", "@TextEndgameOrangeVictory@");
        profile->saveHarvestCopy();
        return 1;
    }
    if (result != 1 && result != 2 && !noMedal) {
        if (blue)
            blue->playDefeat();
        if (red)
            red->playDefeat();
        texts("@TextEndgameWhiteTie@", "@TextEndgameOrangeTie@");
        return result;
    }
    towers(false);
    if (same) {
        texts("@TextEndgameWhiteRedPlayer@", "@TextEndgameOrangeVictory@");
        ++profile->players[1].victories;
        return 1;
    }
    texts("@TextEndgameWhiteSinglePlayer@", blueComputer ? "@TextEndgameOrangeVictory@" : "@TextEndgameOrangeDefeat@");
    return blueComputer ? 1 : 2;
}

// Whole minutes and whole seconds: 59.6 s is still "00:59".
void GameModule::writeScores() {
    const double whole = std::floor(std::max(matchTime, 0.0));
    char text[32];
    std::snprintf(text, sizeof text, "%02.0f:%02.0f", std::floor(whole / 60), std::fmod(whole, 60));
    setEndText("MatchTime", text);
    setEndText("BlueTowerHP", std::to_string(score[0]));
    setEndText("RedTowerHP", std::to_string(score[1]));
    setEndText("BlueScore", std::to_string(profile->players[0].victories));
    setEndText("RedScore", std::to_string(profile->players[1].victories));
}

void GameModule::showResults(int32_t result, bool best) {
    const bool same = profile->players[0].ai == profile->players[1].ai;
    if (!same)
        screens_->showPvEResults(result, best);
    else if (profile->online)
        screens_->showOnlineResults(result, context.role.peerLeft, context.role.peerError);
    else
        screens_->showVersusResults(result);
    screens_->showEnd();
}

// The units still on the board end with the match: their deaths keep kill credit but, the match
// being over, count nothing.
void GameModule::endUnits() {
    for (int side = 1; side <= 2; ++side) {
        std::vector<Elemental*> live;
        for (const std::unique_ptr<Elemental>& unit : player(side)->units)
            live.push_back(unit.get());
        for (Elemental* unit : live) {
            unit->notifyVisualMatchEnd();
            if (unit->hitPoints <= 0)
                continue;
            unit->hitPoints = 0;
            unit->noKillCredit = false;
            unit->die(nullptr, kDeathWithoutKiller);
            registerElementalDeath(*unit);
        }
    }
}

bool GameModule::isLoneHuman(int side) const {
    const GamePlayer& each = context.players[static_cast<size_t>(side - 1)];
    return each.opponentNotLocal && !each.ai && !each.remote;
}

// The first elite match whose hard wins in the player's records reach exactly its count.
void GameModule::unlockEliteWins(AchievementsControl& achievements) const {
    const PlayerProfile* progress = context.currentProfile();
    if (!progress)
        return;
    for (const EliteWins& elite : kEliteWins) {
        const uint32_t id = tq::hashTypeName(elite.path);
        const auto hardWin = [id](const MatchRecord& each) {
            return each.matchID == id && each.matchResultCode == 1 && each.difficulty == kHardDifficulty;
        };
        if (static_cast<size_t>(std::count_if(progress->matches.begin(), progress->matches.end(), hardWin)) == elite.wins) {
            achievements.unlock(elite.achievement);
            return;
        }
    }
}

void GameModule::unlockEndAchievements(int32_t result, int32_t difficulty) {
    const bool humanWon = (result == 1 && isLoneHuman(1)) || (result == 2 && isLoneHuman(2));
    if (!humanWon || !context.achievements)
        return;
    AchievementsControl& achievements = *context.achievements;
    if (profile->gameMode == kCombatMode && allWeakStrikes)
        achievements.unlock(kWeakStrikesAchievement);
    if (profile->gameMode == kCombatMode && allGiantStrikes)
        achievements.unlock(kGiantStrikesAchievement);
    unlockEliteWins(achievements);
    const Tower* winnerTower = player(result)->tower.get();
    const bool fullTower = winnerTower && winnerTower->hitpoints >= winnerTower->maxHitpoints;
    for (size_t i = 0; i < std::size(kFullTowerElites); ++i) {
        if (difficulty == kHardDifficulty && fullTower && profile->matchId == tq::hashTypeName(kFullTowerElites[i]))
            achievements.unlock(kFullTowerAchievements[i]);
    }
    if (profile->matchId == tq::hashTypeName(kEliteAttack) && std::max(score[0], score[1]) >= kEliteAttackScore)
        achievements.unlock(kEliteAttackScoreAchievement);
    if (profile->matchId == tq::hashTypeName(kEliteEndless) && matchTime >= kEliteEndlessTime)
        achievements.unlock(kEliteEndlessTimeAchievement);
}
