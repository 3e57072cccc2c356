#include "game/match/game_module.h"

#include "engine/core/assert.h"
#include "engine/core/game_clock.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_library.h"
#include "engine/core/resource_manager.h"
#include "engine/core/xml_resource.h"
#include "engine/physics/aligned_box.h"
#include "engine/physics/collider.h"
#include "engine/scene/linear_space.h"
#include "engine/scene/world_manager.h"
#include "engine/scene/world_map.h"
#include "engine/simulation/collision_detector.h"
#include "engine/simulation/physics_integrator.h"
#include "engine/ui/ui_pointer.h"
#include "game/player/achievements_control.h"
#include "game/rules/board_checkpoint.h"
#include "game/rules/cooldown.h"
#include "game/rules/effect.h"
#include "game/rules/elemental.h"
#include "game/rules/elemental_fx.h"
#include "game/rules/factory_registries.h"
#include "game/rules/game_controller.h"
#include "game/rules/tower.h"
#include "game/rules/visual_fx.h"

#include <tinyxml2.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>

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
// The clock channels a pause stops.
constexpr uint32_t kPausedChannels[] = {7, 16, 0, 1, 2};
constexpr uint32_t kMatchViewChannel = 2;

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

const BoardLane* laneHolding(const Board& board, const Elemental& unit) {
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

GameModule::GameModule(const MatchEnvironment& environment) : context(environment) { context.match = this; }

// The match goes before the context it points into: units and effects first, then the players'.
GameModule::~GameModule() {
    effects.clear();
    deadUnits.clear();
    heldUnits.clear();
    transientFX.clear();
}

bool GameModule::isPlaying() const { return running && !paused; }

bool GameModule::prepare() {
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
    readKillsMessage(config);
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

void GameModule::loadPrompts() {
    if (!killCounter)
        killCounter = instanceOf<CombatPrompt>(context.resources, kKillCounterFile);
    if (!killMessage)
        killMessage = instanceOf<CombatPrompt>(context.resources, kKillMessageFile);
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
    crossFadeMid = definition.crossFadeMid;
    crossFadeEnd = definition.crossFadeEnd;
    mid = definition.musicMid;
    end = definition.musicEnd;
    for (int side = 1; side <= 2; ++side)
        setUpSide(*player(side), definition.players[static_cast<size_t>(side - 1)]);
    gameMode->prepare();
    if (screens)
        screens->load(definition);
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
    running = inProgress = true;
    paused = false;
    for (int side = 1; side <= 2; ++side)
        player(side)->unitsSpawned = 0;
    gameMode->start(globalEffects);
    if (screens) {
        for (int side = 1; side <= 2; ++side) {
            const PlayerSetup& setup = profile->players[static_cast<size_t>(side - 1)];
            screens->showSkillBar(side, !setup.ai && !setup.remote);
        }
        screens->startCountdown();
    }
    context.clock.channels[kMatchViewChannel].paused = false;
    return true;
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
    if (screens)
        screens->hideEnd();
    if (!profile->online) {
        paused = false;
        for (uint32_t channel : kPausedChannels)
            context.clock.channels[channel].paused = false;
        if (screens) {
            screens->setPausePanelVisible(false);
            screens->showEntry(true);
        }
    }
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
    for (const std::unique_ptr<Elemental>& unit : deadUnits)
        board.removeElemental(*unit);
    deadUnits.clear();
    heldUnits.clear();
}

void GameModule::unload() {
    context.clock.channels[kMatchViewChannel].paused = true;
    running = false;
    if (profile)
        reset();
    for (int side = 1; side <= 2; ++side)
        player(side)->clearMatch();
    board.clear();
    gameMode.reset();
    matchSubscriptions_.clear();
    if (context.detector)
        context.detector->clearAll();
    if (context.integrator)
        context.integrator->clearGroups();
    if (context.world) {
        context.world->area.clear();
        context.world->stop();
    }
    if (screens)
        screens->unload();
    profile = nullptr;
}

void GameModule::update() {
    context.owner.claim();
    if (!inProgress || !running || paused)
        return;
    cleanUp();
    updateEffects();
    for (int side = 1; side <= 2; ++side)
        tickUnits(player(side)->units);
    tickUnits(deadUnits);
    if (!profile->authoritative)
        return;
    resolveCaptures(3);
    resolveCaptures(4);
}

// Effects cast during the pass join it: the list is walked by index, its length read again at
// every step.
void GameModule::updateEffects() {
    for (size_t i = 0; i < effects.size(); ++i)
        effects[i]->update();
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
        if (unit && checkpoint)
            unit->startCapture(checkpoint);
    }
}

void GameModule::cleanUp() {
    std::erase_if(deadUnits, [this](const std::unique_ptr<Elemental>& unit) {
        if (!unit->isFinished())
            return false;
        board.removeElemental(*unit);
        return true;
    });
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
    if (unit.look)
        unit.look->setSkin(order.skin);
    if (order.placement == UnitPlacement::Deferred) {
        unit.owner = order.player;
        heldUnits.push_back(std::move(made));
    } else {
        order.player->addElemental(std::move(made));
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
        side.addElemental(std::move(held));
    TQ_ASSERT(holds(side.units, &unit));
    board.placeElemental(unit, 0);
    addToSideGroup(unit, side);
    unit.enterBoard();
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
    if (countsAsKill(unit))
        countKill(unit);
    std::unique_ptr<Elemental> owned;
    for (int side = 1; side <= 2 && !owned; ++side)
        owned = player(side)->releaseElemental(&unit);
    if (!owned)
        owned = releaseFrom(heldUnits, &unit);
    removeFromWorld(unit);
    const bool laned = board.removeElemental(unit);
    if (owned)
        deadUnits.push_back(std::move(owned));
    return laned;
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
}

void GameModule::showKillPrompts(const Elemental& unit, uint64_t kills, double now) {
    if (!inProgress || !killCounter || !killMessage || kills < killEntry)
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
    for (int side = 1; side <= 2; ++side) {
        for (const std::unique_ptr<Elemental>& unit : player(side)->units) {
            if (unit->runningId == runningId)
                return unit.get();
        }
    }
    for (const std::unique_ptr<Elemental>& unit : deadUnits) {
        if (unit->runningId == runningId)
            return unit.get();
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

void GameModule::collectTargets(GamePlayer& caster, const TargetFilter& filter, std::vector<Elemental*>& out) {
    const tq::Vector2 point = cursorPoint(static_cast<int>(caster.side));
    const bool ownOnly = filter.unitsFriendly && !filter.unitsEnemy;
    const bool enemyOnly = filter.unitsEnemy && !filter.unitsFriendly;
    const bool everyLane = filter.lanesFriendly && filter.lanesNeutral && filter.lanesEnemy && filter.middle &&
                           !filter.noFriendlyBase && !filter.noEnemyBase;
    const size_t lastLane = board.lanes.empty() ? 0 : board.lanes.size() - 1;
    const auto collect = [&](auto laneTaken) {
        for (int side = 1; side <= 2; ++side) {
            const bool own = side == caster.side;
            if ((ownOnly && !own) || (enemyOnly && own))
                continue;
            for (const std::unique_ptr<Elemental>& unit : player(side)->units) {
                const BoardLane* lane = laneHolding(board, *unit);
                if (laneTaken(lane) && underCursor(*unit, point))
                    out.push_back(unit.get());
            }
        }
        std::stable_sort(out.begin(), out.end(), [point](const Elemental* a, const Elemental* b) {
            return squaredDistance(*a, point) < squaredDistance(*b, point);
        });
    };
    const auto isEnd = [lastLane](const BoardLane* lane) { return lane->index == 0 || lane->index == lastLane; };
    if (everyLane) {
        collect([](const BoardLane*) { return true; });
    } else {
        if (filter.lanesFriendly)
            collect([&](const BoardLane* lane) {
                return lane && lane->owner == &caster && !(filter.noFriendlyBase && isEnd(lane));
            });
        if (filter.lanesNeutral)
            collect([](const BoardLane* lane) { return lane && !lane->owner; });
        if (filter.lanesEnemy)
            collect([&](const BoardLane* lane) {
                return lane && lane->owner && lane->owner != &caster && !(filter.noEnemyBase && isEnd(lane));
            });
    }
    std::erase_if(out, [&caster](const Elemental* unit) { return !unit || (unit->skillinmune && unit->owner != &caster); });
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
