#include "game/rules/elemental_variants.h"

#include "engine/core/log.h"
#include "engine/physics/physics_actor.h"
#include "game/rules/board_checkpoint.h"
#include "game/rules/board_lane.h"
#include "game/rules/elemental_fx.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"
#include "game/rules/movement_effects.h"
#include "game/rules/skill_keys.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>

namespace {

using tinyxml2::XMLElement;

// The hit points of a higher-tier unit that died to be split.
constexpr int32_t kSplitHitPoints = -10;
// How near below the Tempest, along x, a unit must be to be struck.
constexpr float kStrikeReach = 0.1f;

Variant variantOf(const Elemental& unit) { return unit.upgraded ? Variant::Upgraded : Variant::Basic; }

bool isAshOrShadow(const Elemental& unit) { return unit.key() == skill_keys::kAsh || unit.key() == skill_keys::kShadow; }

bool eitherGhost(const Elemental& unit, const Elemental* other) { return unit.ghost || (other && other->ghost); }

bool isFrozen(const Elemental& unit) { return unit.state == ElementalState::Frozen; }

bool isFrozenShadow(const Elemental& unit) { return unit.key() == skill_keys::kShadow && isFrozen(unit); }

// A number the file gives; one that does not parse or is no finite number keeps the value.
void readFiniteText(const XMLElement* properties, const char* name, float& out) {
    const XMLElement* element = properties ? properties->FirstChildElement(name) : nullptr;
    float read = out;
    if (element && element->QueryFloatText(&read) == tinyxml2::XML_SUCCESS && std::isfinite(read))
        out = read;
}

void readFiniteAttribute(const XMLElement* properties, const char* name, const char* attribute, float& out) {
    const XMLElement* element = properties ? properties->FirstChildElement(name) : nullptr;
    float read = out;
    if (element && element->QueryFloatAttribute(attribute, &read) == tinyxml2::XML_SUCCESS && std::isfinite(read))
        out = read;
}

const XMLElement* propertiesOf(const XMLElement* element) { return element->FirstChildElement("properties"); }

// The match's new effect of the units' own family (read and taken by the match, not cast yet);
// null when the key makes no effect.
Effect* spawnUnitEffect(const Elemental& caster, SkillKey key) {
    return caster.context.world.spawnEffect(key, variantOf(caster));
}

// The new effect cast by the unit's owner on the player or the unit given.
Effect* castUnitEffect(const Elemental& caster, SkillKey key, GamePlayer* player, Elemental* target) {
    Effect* effect = spawnUnitEffect(caster, key);
    if (effect)
        effect->cast(caster.owner, player, nullptr, target);
    return effect;
}

// ---------------------------------------------------------------------------------------------
// Units with layers

// The speed change of a lost layer, then the base reader; the hit points read become layers.
tq::ResourceState readLayered(Elemental& unit, UnitLayers& layered, const XMLElement* element,
                              tq::ResourceManager* manager) {
    if (!manager)
        return tq::ResourceState::Refused;
    readFiniteAttribute(propertiesOf(element), "speedMod", "add", layered.speedAdd);
    readFiniteAttribute(propertiesOf(element), "speedMod", "mult", layered.speedMult);
    const tq::ResourceState read = unit.Elemental::readXml(element, manager);
    layered.initialLayers = layered.layers = unit.hitPoints;
    unit.hitPoints = 1;
    return read;
}

// The copy moves as fast as the original: one speed change for every layer the original lost.
void passLayersOn(const UnitLayers& layered, Elemental* copy) {
    auto* copied = dynamic_cast<UnitLayers*>(copy);
    if (!copied)
        return;
    copied->layers = layered.layers;
    for (int32_t lost = layered.initialLayers - layered.layers; lost > 0; --lost)
        copy->modifyMovement(layered.speedAdd, layered.speedMult);
}

// Its own kind and its partner kind take the hit point, as does any scoring hit on it frozen;
// any other hit peels a layer. Every hit changes its speed. The score does not matter otherwise.
enum class PointLoss : bool { Quiet, Fights };

bool takeLayeredHit(Elemental& unit, UnitLayers& layered, Elemental* attacker, int32_t score, SkillKey partner,
                    PointLoss loss) {
    if (eitherGhost(unit, attacker))
        return false;
    const bool frozen = isFrozen(unit);
    if (!frozen)
        unit.stagger();
    const SkillKey by = attacker ? attacker->key() : 0;
    if (by == unit.key() || by == partner || (frozen && score > 0)) {
        unit.hitPoints -= 1;
        if (unit.hitPoints == 0)
            layered.layers = 0;
        if (loss == PointLoss::Fights)
            unit.setState(ElementalState::Fighting);
    } else if (--layered.layers <= 0) {
        unit.hitPoints = 0;
    }
    unit.modifyMovement(layered.speedAdd, layered.speedMult);
    unit.tellEffectsOfHit(attacker);
    return true;
}

// A fight start that puts the unit in the fight unless it is frozen; false with a ghost.
bool enterFight(Elemental& unit, const Elemental& other) {
    if (eitherGhost(unit, &other))
        return false;
    if (!isFrozen(unit))
        unit.setState(ElementalState::Fighting);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Higher-tier units

bool ElementalT2::takeHit(Elemental* attacker, int32_t score) {
    if (eitherGhost(*this, attacker) || hitPoints <= 0 || isFinished() || fightInmune ||
        (attacker && attacker->fightInmune))
        return false;
    if (score <= 0)
        return true;
    hitPoints -= std::min(score, 1);
    if (hitPoints <= 0)
        hitPoints = kSplitHitPoints;
    tellEffectsOfHit(attacker);
    if (hitPoints != kSplitHitPoints)
        return true;
    if (splitsAsOne)
        splitAsOne();
    else
        splitInTwo();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The weak unit

bool ElementalWeak::takeHit(Elemental* attacker, int32_t score) {
    if (attacker && attacker->fightInmune)
        return false;
    if (mayDie && score > 0) {
        setState(ElementalState::Fighting);
        hitPoints -= std::min(score, 1);
    }
    tellEffectsOfHit(attacker);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The Snowball

bool ElementalSnowball::canFightWith(const Elemental& other) const {
    if (other.key() == skill_keys::kTornado && !skillinmune)
        return true;
    return !(other.skillinmune || other.ghost || isFrozenShadow(other));
}

bool ElementalSnowball::fightStart(Elemental& other, int32_t /*stage*/) {
    if (other.skillinmune || other.ghost || isFrozenShadow(other))
        return false;
    if (isAshOrShadow(other) || other.key() == key())
        return true;
    EffectFreeze::freezeUnit(owner, &other, freezeDuration);
    return true;
}

bool ElementalSnowball::takeHit(Elemental* attacker, int32_t /*score*/) {
    if (attacker && isAshOrShadow(*attacker) && !eitherGhost(*this, attacker)) {
        hitPoints -= 1;
        setState(ElementalState::Fighting);
    }
    tellEffectsOfHit(attacker);
    return true;
}

// The integrator leaves a held body's force alone: a push added while held would be released in
// one step when the hold ends.
void ElementalSnowball::tick() {
    tq::PhysicsActor* actor = physicsActor();
    if (actor && !actor->frozen) {
        const float velocity = actor->linearVelocity.x;
        const float sign = velocity > 0 ? 1.0f : (velocity < 0 ? -1.0f : 0.0f);
        actor->force.x += acceleration * movement.mult * sign;
    }
    Elemental::tick();
}

tq::ResourceState ElementalSnowball::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    if (!manager)
        return tq::ResourceState::Refused;
    readFiniteAttribute(propertiesOf(element), "freeze", "duration", freezeDuration);
    readFiniteText(propertiesOf(element), "acceleration", acceleration);
    return Elemental::readXml(element, manager);
}

// ---------------------------------------------------------------------------------------------
// Ash and Shadow

Elemental* ElementalAsh::clone(GamePlayer* player, CloneKind kind, CloneMark mark) {
    Elemental* copy = Elemental::clone(player, kind, mark);
    passLayersOn(*this, copy);
    return copy;
}

bool ElementalAsh::fightStart(Elemental& other, int32_t /*stage*/) {
    if (!enterFight(*this, other))
        return false;
    if (upgraded && other.category > 1 && other.hitPoints <= 1) {
        other.takeDamage({.oneOnly = true, .killer = this});
        other.deathCause = DeathCause::ByKiller;
    }
    return true;
}

bool ElementalAsh::takeHit(Elemental* attacker, int32_t score) {
    return takeLayeredHit(*this, *this, attacker, score, skill_keys::kShadow, PointLoss::Quiet);
}

tq::ResourceState ElementalAsh::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    return readLayered(*this, *this, element, manager);
}

Elemental* ElementalShadow::clone(GamePlayer* player, CloneKind kind, CloneMark mark) {
    Elemental* copy = Elemental::clone(player, kind, mark);
    passLayersOn(*this, copy);
    return copy;
}

bool ElementalShadow::fightStart(Elemental& other, int32_t /*stage*/) { return enterFight(*this, other); }

bool ElementalShadow::takeHit(Elemental* attacker, int32_t score) {
    return takeLayeredHit(*this, *this, attacker, score, skill_keys::kAsh, PointLoss::Fights);
}

tq::ResourceState ElementalShadow::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    return readLayered(*this, *this, element, manager);
}

// ---------------------------------------------------------------------------------------------
// The Flash

bool ElementalFlash::fightStart(Elemental& other, int32_t /*stage*/) {
    if (eitherGhost(*this, &other) || !isAshOrShadow(other))
        return false;
    if (!isFrozen(*this)) {
        stagger();
        setState(ElementalState::Fighting);
    }
    return true;
}

bool ElementalFlash::takeHit(Elemental* attacker, int32_t /*score*/) {
    if (eitherGhost(*this, attacker))
        return false;
    if (attacker && isAshOrShadow(*attacker))
        hitPoints -= 1;
    tellEffectsOfHit(attacker);
    return true;
}

bool ElementalFlash::startCapture(BoardCheckpoint* checkpoint) {
    if (!capture || !checkpoint || visitedCheckpoints.contains(checkpoint))
        return false;
    if (state == ElementalState::Spawning || state == ElementalState::Capturing ||
        state == ElementalState::Landing || state == ElementalState::Grounded)
        return false;
    visitedCheckpoints.insert(checkpoint);
    captureTarget = checkpoint;
    captureEnd = 0;
    BoardLane* lane = checkpoint->lane;
    if (!lane)
        return true;
    if (lane->laneEnchant)
        lane->laneEnchant->notifyCaptureStart(this);
    lane->addCapture(owner, captureStrength.value);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The Prism

void ElementalPrism::enterBoard() {
    Elemental::enterBoard();
    if (Effect* aura = castUnitEffect(*this, skill_keys::kPrismAura, owner, nullptr))
        auraSerial = aura->serial;
}

bool ElementalPrism::takeHit(Elemental* attacker, int32_t score) {
    if (eitherGhost(*this, attacker) || (attacker && attacker->fightInmune))
        return false;
    if (mayDie && score > 0) {
        setState(ElementalState::Fighting);
        hitPoints -= 1;
    }
    tellEffectsOfHit(attacker);
    return true;
}

// An aura that ended on its own may have been deleted since: it is looked up by serial, and one
// that has ended already is not ended twice.
bool ElementalPrism::die(Elemental* killer, DeathCause cause) {
    if (hitPoints <= 0 && auraSerial != 0) {
        Effect* aura = context.world.findEffect(auraSerial);
        if (aura && aura->isAttached())
            aura->expire();
        auraSerial = 0;
    }
    return Elemental::die(killer, cause);
}

// ---------------------------------------------------------------------------------------------
// The Tempest

float ElementalTempest::nowF() const { return context.matchChannel().timeF; }

Elemental* ElementalTempest::clone(GamePlayer* player, CloneKind kind, CloneMark mark) {
    Elemental* copy = Elemental::clone(player, kind, mark);
    if (auto* tempest = dynamic_cast<ElementalTempest*>(copy)) {
        tempest->lightningCooldown = lightningCooldown;
        tempest->lightningReady = lightningReady;
    }
    return copy;
}

bool ElementalTempest::canFightWith(const Elemental& other) const {
    const bool grounded = isGrounded();
    if (grounded && !other.isGrounded())
        return false;
    if (other.key() == skill_keys::kTornado)
        return true;
    if (!grounded && other.isGrounded() && !other.skillinmune && nowF() >= lightningReady &&
        std::fabs(transform.position.x - other.transform.position.x) < kStrikeReach)
        return true;
    return grounded || !other.isGrounded();
}

bool ElementalTempest::strikes(const Elemental& other, bool forced) const {
    if (!isGrounded() && other.isGrounded() && forced)
        return true;
    return !other.skillinmune && nowF() >= lightningReady &&
           std::fabs(transform.position.x - other.transform.position.x) < kStrikeReach;
}

bool ElementalTempest::meet(Elemental& other, bool forced) {
    if (other.key() == skill_keys::kTornado)
        return true;
    if (strikes(other, forced)) {
        castUnitEffect(*this, skill_keys::kTempestStrike, nullptr, &other);
        lightningReady = nowF() + lightningCooldown;
        setState(ElementalState::Fighting);
        hold(false);
    }
    return isGrounded() == other.isGrounded();
}

void ElementalTempest::tick() {
    look().setNukeReady(nowF() >= lightningReady);
    Elemental::tick();
}

tq::ResourceState ElementalTempest::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    if (!manager)
        return tq::ResourceState::Refused;
    readFiniteAttribute(propertiesOf(element), "lightning", "cooldown", lightningCooldown);
    return Elemental::readXml(element, manager);
}

// ---------------------------------------------------------------------------------------------
// The Tornado

void ElementalTornado::enterBoard() {
    const float now = context.matchChannel().timeF;
    expiry = timeToLive >= 0 ? now + timeToLive : -1.0f;
    Elemental::enterBoard();
}

// The contact's filter is asked before the cast: a contact that takes the unit turns it to the
// Tornado's side at once, and a filter asked afterwards would see a friend.
bool ElementalTornado::meet(Elemental& other, bool forced) {
    if (!forced && hitPoints <= 0)
        return false;
    foughtIds.insert(other.runningId);
    Effect* contact = spawnUnitEffect(*this, skill_keys::kTornadoContact);
    if (!contact)
        return false;
    contact->owner = owner;
    const bool taken = forced || contact->appliesTo(&other);
    contact->owner = nullptr;
    contact->cast(owner, nullptr, nullptr, &other);
    if (taken && other.isGrounded() && other.air <= 0)
        takeDamage({.killer = this});
    return false;
}

void ElementalTornado::tick() {
    const float now = context.matchChannel().timeF;
    if (expiry >= 0 && expiry <= now) {
        takeDamage({.killer = this});
        hitPoints = 0;
        Elemental::die(nullptr, DeathCause::WithoutKiller);
        expiry = -1.0f;
    }
    Elemental::tick();
}

tq::ResourceState ElementalTornado::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    if (!manager)
        return tq::ResourceState::Refused;
    readFiniteText(propertiesOf(element), "timeToLive", timeToLive);
    return Elemental::readXml(element, manager);
}
