#include "game/rules/summon_effects.h"

#include "engine/core/game_clock.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/text_utils.h"
#include "game/rules/board.h"
#include "game/rules/board_lane.h"
#include "game/rules/cooldown.h"
#include "game/rules/death_effects.h"
#include "game/rules/effect_icons.h"
#include "game/rules/effect_support.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"
#include "game/rules/skill.h"
#include "game/rules/skill_keys.h"
#include "game/rules/tower.h"
#include "game/rules/tower_healing.h"
#include "game/rules/visual_fx.h"

#include <tinyxml2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using tinyxml2::XMLElement;

// The keys an upgraded dispel enchant restarts on the opponent.
constexpr SkillKey kDispelCooldownKeys[] = {709, 605, 608, 1108, 701, 404, 312, 806, 309, 810, 1137, 305, 609, 308, 401};
// What the last of a dispel's stacks leaves the owner's skills: a short cooldown, nearly charged.
constexpr double kRefreshCooldown = 1.0;
constexpr float kRefreshCharge = 0.99f;
// Where in its lane each raised unit stands, by the graveyard's raise count.
constexpr std::array<float, 9> kRaisePlaces = {0.1f, 0.3f, 0.2f, 0.5f, 0.8f, 0.7f, 0.4f, 0.9f, 0.6f};
constexpr const char* kTowerFixVisual = "data/gfx/combat/towerfix.xml";
constexpr uint32_t kTowerFixPicture = 4;

Variant variantOf(const Effect& effect) { return effect.upgraded ? Variant::Upgraded : Variant::Basic; }

double spawnClock(const MatchContext& context) {
    return context.clock.channelTime(MatchContext::kSpawnChannel);
}

const XMLElement* propertiesChild(const XMLElement* element, const char* name) {
    const XMLElement* properties = element->FirstChildElement("properties");
    return properties ? properties->FirstChildElement(name) : nullptr;
}

// The element's text as a finite number; absent or unreadable, value stays.
template <class T>
void readFiniteText(const XMLElement* element, const char* format, T& value, const Effect& effect) {
    const char* text = element ? element->GetText() : nullptr;
    T read = value;
    if (!text || std::sscanf(text, format, &read) != 1)
        return;
    if (!std::isfinite(read)) {
        tq::logLine("Effect %s: \"%s\" ignored, not a finite number", effect.getPath().c_str(), element->Name());
        return;
    }
    value = read;
}

// The unit dies `seconds` after: a delayed death read from the dooming effect's own definition,
// cast by its owner. The sentence is the lifetime of a unit the effect made or raised, not a skill
// aimed at it, so a skill-immune kind (the swarm's weak units) lives it out too.
void doom(const Effect& source, Elemental& unit, float seconds) {
    auto death = std::make_unique<EffectDeath>(source.context, source.category, source.index, variantOf(source));
    death->loadForSkill(source.context.resources, EffectVisual::Forget);
    death->kind = EffectSlotKind::Instant;
    death->duration = seconds;
    death->delay = true;
    death->bypassInmune = true;
    castOnOneUnit(source.context, std::move(death), source.owner, unit);
}

// Every skill of the player with the key: its cooldown stopped and started again for the time.
void restartSkills(GamePlayer* player, SkillKey key, double reduction) {
    if (!player)
        return;
    for (const std::unique_ptr<Skill>& skill : player->skills) {
        if (!skill || skill->key() != key || !skill->cooldown)
            continue;
        skill->cooldown->reset();
        skill->cooldown->start(skill->cooldownTime - reduction);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// EffectDispel

tq::ResourceState EffectDispel::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    cooldownKeys = {std::begin(kDispelCooldownKeys), std::end(kDispelCooldownKeys)};
    if (const XMLElement* stack = propertiesChild(element, "stacks")) {
        const char* text = stack->GetText();
        if (!text || std::sscanf(text, "%u", &stacks) != 1)
            tq::logLine("Effect %s: \"stacks\" ignored, no count", getPath().c_str());
    }
    return Effect::readXml(element, manager);
}

void EffectDispel::onStart() {
    GamePlayer* opponent = otherSide(context, owner);
    if (!upgraded || kind != EffectSlotKind::Enchant || !lane || !opponent || lane->owner != opponent)
        return;
    for (const std::unique_ptr<Skill>& skill : opponent->skills) {
        if (skill && cooldownKeys.contains(skill->key()))
            restartSkills(opponent, skill->key(), 0);
    }
}

void EffectDispel::onEnd() {
    if (kind != EffectSlotKind::Enchant && lane)
        dispelLane();
    else
        hideOwnerIcon(*this);
}

void EffectDispel::dispelLane() {
    Effect* buff = lane ? lane->laneBuff : nullptr;
    if (!buff)
        return;
    GamePlayer* opponent = otherSide(context, owner);
    if (opponent && lane->owner == opponent)
        restartSkills(opponent, buff->key(), 0);
    buff->expire();
    if (!owner)
        return;
    const auto marks = std::count_if(owner->effects().begin(), owner->effects().end(),
                                     [this](const Effect* listed) { return listed && listed->key() == key(); });
    if (static_cast<uint64_t>(marks) + 1 < stacks)
        leaveMark();
    else
        refreshOwnerSkills();
}

// A mark is an endless effect of this key on the owner's list, counted by the next dispels.
void EffectDispel::leaveMark() {
    Effect* mark = context.world.spawnEffect(key(), variantOf(*this));
    if (!mark)
        return;
    mark->duration = -1;
    mark->kind = EffectSlotKind::None;
    mark->cast(owner, owner, nullptr, nullptr);
    showOwnerIcon(*mark);
}

// The marks end (each taking its icon off and letting go of the owner) rather than merely leave
// the owner's list: a mark left with its owner would stay attached until the match reset.
void EffectDispel::refreshOwnerSkills() {
    std::vector<Effect*> marks;
    for (Effect* listed : owner->effects()) {
        if (listed && listed != this && listed->key() == key() && listed->owner == owner)
            marks.push_back(listed);
    }
    for (Effect* mark : marks)
        mark->expire();
    for (const std::unique_ptr<Skill>& skill : owner->skills) {
        if (!skill || !skill->cooldown)
            continue;
        skill->cooldown->reset();
        skill->cooldown->start(kRefreshCooldown);
        skill->previousCharge = skill->charge;
        skill->charge = kRefreshCharge;
    }
}

// ---------------------------------------------------------------------------------------------
// EffectSpawner

tq::ResourceState EffectSpawner::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    const tq::ResourceState read = Effect::readXml(element, manager);
    if (const XMLElement* spawn = propertiesChild(element, "spawn")) {
        readSpawn(spawn);
    } else {
        remaining = 0;
        tq::logLine("Effect %s: no \"spawn\"; it makes no units", getPath().c_str());
    }
    if (const XMLElement* list = propertiesChild(element, "cancellist")) {
        cancelKeys.clear();
        tq::parseIntVector(list->GetText() ? list->GetText() : "", cancelKeys);
    }
    return read;
}

// The last unit comes a fifth of a delay before the end: (remaining - 1 + 0.2) x delay +
// firstDelay, remaining - 1 unsigned, so that an amount of 0 lasts practically for ever.
void EffectSpawner::readSpawn(const XMLElement* spawn) {
    for (const auto& [name, field] : {std::pair{"offset", &offset}, std::pair{"delay", &delay},
                                      std::pair{"firstdelay", &firstDelay}, std::pair{"sentence", &sentence}})
        readFiniteAttribute(spawn, name, *field, getPath());
    spawn->QueryIntAttribute("tier", &tier);
    spawn->QueryIntAttribute("num", &num);
    spawn->QueryBoolAttribute("capturenerf", &captureNerf);
    unsigned amount = 0;
    spawn->QueryUnsignedAttribute("amount", &amount);
    remaining = amount;
    duration = (static_cast<double>(remaining - 1) + 0.2) * delay + firstDelay;
}

void EffectSpawner::onStart() {
    nextSpawn = spawnClock(context) + firstDelay;
    showOwnerIcon(*this);
    if (kind != EffectSlotKind::Enchant) {
        // The computer players plan their next spawns around the other side's spawners too.
        context.match().noteSkillEffect(key());
        return;
    }
    for (SkillKey cancelled : cancelKeys) {
        if (cancelled != key())
            context.board.expireLaneEffects(cancelled, owner);
    }
}

void EffectSpawner::onTick() {
    if (remaining > 0 && spawnClock(context) >= nextSpawn)
        spawnUnit(captureNerf && spawned > 0);
}

bool EffectSpawner::spawnUnit(bool nerf) {
    if (!owner)
        return true;
    Elemental* unit = context.world.createElemental(
        {.category = tier, .index = num, .variant = variantOf(*this), .player = owner, .placement = UnitPlacement::Deferred});
    nextSpawn = spawnClock(context) + delay;
    --remaining;
    if (!unit) {
        tq::logLine("Effect %s: key %d makes no unit; none spawned", getPath().c_str(), makeSkillKey(tier, num));
        return false;
    }
    ++spawned;
    placeAtStart(*unit);
    if (sentence > 0)
        doom(*this, *unit, sentence);
    if (nerf) {
        if (Effect* nerfing = context.world.spawnEffect(skill_keys::kCaptureNerf, variantOf(*this)))
            nerfing->cast(owner, nullptr, nullptr, unit);
    }
    context.world.placeElemental(*unit, nullptr);
    return true;
}

// At offset from the lane's end on the owner's side; without a lane at the owner's end of the
// board.
void EffectSpawner::placeAtStart(Elemental& unit) const {
    const std::vector<BoardLane>& lanes = context.board.lanes;
    if (!lane && lanes.empty())
        return;
    const bool low = owner->side == 1;
    float x = 0;
    if (lane)
        x = low ? lane->xStart + offset : lane->xEnd - offset;
    else
        x = low ? lanes.front().xStart : lanes.back().xEnd;
    unit.moveTo({x, unit.transform.position.y, unit.transform.position.z});
}

void EffectSpawner::onEnd() { hideOwnerIcon(*this); }

void EffectSpawner::onOwnerLost(GamePlayer* /*previous*/) {
    hideOwnerIcon(*this);
    owner = nullptr;
}

void EffectSpawner::onOwnerGained() { showOwnerIcon(*this); }

// ---------------------------------------------------------------------------------------------
// EffectForest

tq::ResourceState EffectForest::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    readFiniteText(propertiesChild(element, "healing"), "%f", healing, *this);
    readFiniteText(propertiesChild(element, "reduction"), "%lf", reduction, *this);
    return Effect::readXml(element, manager);
}

void EffectForest::onStart() {
    if (!owner)
        return;
    restartCooldowns();
    showOwnerIcon(*this);
    endOtherForests();
}

// The farther from home, the shorter the wait: reduction seconds per lane of distance.
void EffectForest::restartCooldowns() {
    size_t distance = 0;
    if (lane && !context.board.lanes.empty()) {
        const size_t last = context.board.lanes.size() - 1;
        distance = owner->side == 1 ? lane->index : last - std::min<size_t>(lane->index, last);
    }
    restartSkills(owner, key(), static_cast<double>(distance) * reduction);
}

void EffectForest::endOtherForests() {
    for (BoardLane& other : context.board.lanes) {
        if (&other != lane && other.owner == owner && other.laneBuff && other.laneBuff->key() == key())
            other.laneBuff->expire();
    }
}

void EffectForest::onEnd() {
    GamePlayer* side = lane ? lane->owner : nullptr;
    if (!side)
        return;
    if (context.matchTime() >= endTime && endTime >= 0)
        healTower(*side);
    hideIcon(side, IconBar::Buffs, *this);
}

// The maximum's share taken up to the next whole point, in single precision as the tower keeps
// its hit points.
void EffectForest::healTower(GamePlayer& side) {
    Tower* tower = side.tower.get();
    if (tower) {
        const float share = std::ceil(static_cast<float>(tower->maxHitpoints) * healing);
        tower->applyDamage(static_cast<int32_t>(share), HitpointBounds::Clamped, HitLayer::Still);
    }
    context.bus.enqueue(makeTowerHealing({.side = static_cast<float>(side.side), .fraction = healing}));
    VisualFX* fx = tower ? createVisualFX(context, kTowerFixVisual) : nullptr;
    if (!fx)
        return;
    const tq::Vector3& at = tower->transform().position;
    fx->x = at.x;
    fx->transform.moveTo({fx->transform.position.x, at.y, fx->transform.position.z});
    fx->enter(0);
    fx->setTextureIndex(kTowerFixPicture);
}

void EffectForest::onOwnerGained() { showOwnerIcon(*this); }

// ---------------------------------------------------------------------------------------------
// EffectGraveyard

tq::ResourceState EffectGraveyard::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    const tq::ResourceState read = Effect::readXml(element, manager);
    if (const XMLElement* recovery = propertiesChild(element, "recovery")) {
        readFiniteAttribute(recovery, "percent", percent, getPath());
        readFiniteAttribute(recovery, "cap", cap, getPath());
    }
    if (const XMLElement* undead = propertiesChild(element, "undead")) {
        undead->QueryIntAttribute("max", &maxSouls);
        readFiniteAttribute(undead, "interval", interval, getPath());
        readFiniteAttribute(undead, "sentence", sentence, getPath());
    }
    return read;
}

bool EffectGraveyard::appliesTo(const Elemental* unit) const {
    if (!owner || !unit || !unit->owner)
        return false;
    const bool sidePasses = unit->owner->side == owner->side ? targets.friendly : targets.enemy;
    return sidePasses && passesElementsAndHeight(*unit) && unit->key() != skill_keys::kTornado;
}

void EffectGraveyard::onStart() {
    showOwnerIcon(*this);
    if (context.role.authoritative)
        return;
    subscriptions.clear();
    subscriptions.push_back(context.bus.subscribe("ServerGraveyardSpawn", tq::kAnySender, [this](const tq::Message& message) {
        return onServerGraveyardSpawn(message);
    }));
}

// Neither a tower striker, nor a unit that splits or was replaced, nor one dying still alive.
bool EffectGraveyard::collects(const Elemental& unit) const {
    const bool splitting = unit.hitPoints == -10 && unit.category > 1 && !unit.special;
    return appliesTo(&unit) && unit.hitPoints <= 0 && unit.previousState != ElementalState::AttackingTower &&
           !unit.noKillCredit && !splitting && maxSouls >= 0 && unit.countEffectsWithKey(key()) == 0;
}

// The graveyard and the dead unit list each other: whichever goes first lets go of the other.
void EffectGraveyard::onUnitRemovedFromLane(Elemental* unit) {
    if (!unit || !collects(*unit))
        return;
    attachUnit(unit, UnitAttach::Forced);
    refund(*unit);
    if (maxSouls <= 0)
        return;
    souls.push_back({.key = unit->key(), .skin = unit->skin, .upgraded = unit->upgraded});
    if (souls.size() >= static_cast<size_t>(maxSouls))
        beginRaising();
}

EffectGraveyard::Cost EffectGraveyard::costOf(const Elemental& unit) {
    const auto cached = costCache.find(unit.key());
    if (cached != costCache.end())
        return cached->second;
    Cost cost;
    Skill priced(context, unit.category, unit.index, unit.upgraded ? Variant::Upgraded : Variant::Basic);
    if (priced.readCost())
        cost = {.element = priced.costElement, .amount = priced.cost};
    costCache.emplace(unit.key(), cost);
    return cost;
}

// A cost without an element (unreadable, or free) gives nothing back and shows no motes.
void EffectGraveyard::refund(const Elemental& unit) {
    const Cost cost = costOf(unit);
    if (cost.element < 1 || cost.element > kElementCount)
        return;
    showMotes(unit, cost.element);
    if (!owner)
        return;
    ElementAmounts amounts{};
    amounts[static_cast<size_t>(cost.element - 1)] = std::min(percent * cost.amount, cap);
    owner->tickResources(amounts, context.settings.smartResources ? ShareRule::Smart : ShareRule::Even,
                         IncomeScale::Once);
}

// The graveyard's visual on the collected unit bursts motes of the element given back: particle
// pictures 24 (air) to 27 (earth).
void EffectGraveyard::showMotes(const Elemental& unit, int32_t element) {
    constexpr uint32_t kFirstMote = 23;
    for (const auto& [shownFor, fx] : unit.attachedFX) {
        if (shownFor == this && fx)
            fx->emitParticles(kFirstMote + static_cast<uint32_t>(element));
    }
}

// Every path to the raising counts this graveyard's raises from 0, so that host and guest place
// the raised units alike.
void EffectGraveyard::beginRaising() {
    maxSouls = -1;
    raises = 0;
    endTime = static_cast<double>(souls.size()) * interval + (context.matchTime());
}

void EffectGraveyard::onTick() {
    if (maxSouls < 0) {
        if (nextRaise <= static_cast<float>(spawnClock(context)))
            raiseNext();
        return;
    }
    const bool decides = context.role.authoritative;
    if (maxSouls > 0 && decides && endTime >= 0 &&
        endTime <= static_cast<double>(souls.size() + 1) * interval + context.matchTime())
        postRaising();
}

// Late frames do not slow the pace: the next raise is due interval after the one just due.
void EffectGraveyard::raiseNext() {
    if (souls.empty() || !owner) {
        expire();
        nextRaise = std::numeric_limits<float>::max();
        return;
    }
    const float now = static_cast<float>(spawnClock(context));
    nextRaise = now + interval - (nextRaise > 0 ? now - nextRaise : 0);
    const Soul soul = souls.back();
    souls.pop_back();
    Elemental* unit = context.world.createElemental(
        {.category = soul.key / 100,
         .index = soul.key % 100,
         .variant = soul.upgraded ? Variant::Upgraded : Variant::Basic,
         .skin = soul.skin,
         .player = owner,
         .placement = lane ? UnitPlacement::Deferred : UnitPlacement::Placed});
    if (!unit) {
        tq::logLine("Effect %s: the soul of key %d cannot rise; dropped", getPath().c_str(), soul.key);
        return;
    }
    if (sentence > 0)
        doom(*this, *unit, sentence);
    if (!lane)
        return;
    raises = (raises + 1) % kRaisePlaces.size();
    const float x = lane->xStart + (lane->xEnd - lane->xStart) * kRaisePlaces[raises];
    unit->moveTo({x, unit->transform.position.y, unit->transform.position.z});
    context.world.placeElemental(*unit, nullptr);
}

void EffectGraveyard::postRaising() {
    beginRaising();
    if (!lane)
        return;
    tq::Message raising("HostGraveyardSpawn");
    const auto index = static_cast<int32_t>(lane->index);
    std::memcpy(raising.payload, &index, sizeof(index));
    raising.size = sizeof(index);
    context.bus.enqueue(raising);
}

bool EffectGraveyard::onServerGraveyardSpawn(const tq::Message& message) {
    int32_t index = -1;
    if (message.size < sizeof(index)) {
        tq::logLine("ServerGraveyardSpawn: %u bytes, too short for a lane; ignored", message.size);
        return true;
    }
    std::memcpy(&index, message.payload, sizeof(index));
    const std::vector<BoardLane>& lanes = context.board.lanes;
    if (index < 0 || static_cast<size_t>(index) >= lanes.size()) {
        tq::logLine("ServerGraveyardSpawn: lane %d is no lane of the board; ignored", index);
        return true;
    }
    if (lanes[static_cast<size_t>(index)].laneEnchant == this)
        beginRaising();
    return true;
}

void EffectGraveyard::onEnd() { hideOwnerIcon(*this); }

void EffectGraveyard::onOwnerLost(GamePlayer* /*previous*/) {
    hideOwnerIcon(*this);
    owner = nullptr;
}

void EffectGraveyard::onOwnerGained() { showOwnerIcon(*this); }
