#include "game/rules/movement_effects.h"

#include "engine/core/log.h"
#include "engine/physics/physics_actor.h"
#include "game/rules/board_fx.h"
#include "game/rules/board_lane.h"
#include "game/rules/effect_icons.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"
#include "game/rules/skill_keys.h"
#include "game/rules/tower.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using tinyxml2::XMLElement;

// Fliers brought down by gravity fall for this long.
constexpr double kFallSeconds = 1.0;
// No board is this long: a push farther than that is a broken definition.
constexpr float kFarthestPush = 1000.0f;

enum class Quantity : bool { Distance, Seconds };

// Reads the attribute into out; an absent one keeps the value. A value that is no finite number,
// a distance beyond any board or a negative time is refused with a log line.
void readNumber(const Effect& effect, const XMLElement* element, const char* name, Quantity quantity, float& out) {
    const char* text = element->Attribute(name);
    if (!text)
        return;
    float value = 0;
    const bool number = tinyxml2::XMLUtil::ToFloat(text, &value) && std::isfinite(value);
    const bool fits = quantity == Quantity::Distance ? std::fabs(value) <= kFarthestPush : value >= 0;
    if (!number || !fits) {
        tq::logLine("Effect %s: \"%s\" of \"%s\" refused: \"%s\"", effect.getPath().c_str(), name, element->Name(),
                    tq::escapeForLog(text).c_str());
        return;
    }
    out = value;
}

const XMLElement* propertiesChild(const XMLElement* element, const char* name) {
    const XMLElement* properties = element->FirstChildElement("properties");
    return properties ? properties->FirstChildElement(name) : nullptr;
}

GamePlayer* opponentOfOwner(const Effect& effect) {
    return effect.owner ? effect.context.player(3 - effect.owner->side) : nullptr;
}

// Towards the opponent's end of the board: +1 when the opponent is side 2.
float towardsOpponent(const GamePlayer& owner) { return owner.side == 1 ? 1.0f : -1.0f; }

// Its own movement tween (a push or a fall) is running.
bool inMotion(const Elemental& unit) { return unit.landingTween.getManager() && !unit.landingTween.finished; }

float currentSpeed(Elemental& unit) {
    const tq::PhysicsActor* actor = unit.physicsActor();
    return actor ? std::fabs(actor->linearVelocity.x) : 0.0f;
}

// Whether a freeze of the seconds would end by a timer: a frozen unit thaws only when its state's
// time runs out, and a time not later than now is none.
bool freezeIsTimed(const MatchContext& context, double seconds) {
    if (!(seconds > 0))
        return false;
    const double now = context.matchTime();
    return now + seconds > now;
}

// How close x stands to the owner's tower: 1 at it, 0 at the opponent's or beyond; 0 without towers.
float closenessToOwnerTower(const GamePlayer& owner, const GamePlayer& opponent, float x) {
    if (!owner.tower || !opponent.tower)
        return 0.0f;
    const float own = owner.tower->transform().position.x;
    const float span = std::fabs(opponent.tower->transform().position.x - own);
    if (!(span > 0))
        return 0.0f;
    return std::max(0.0f, 1.0f - std::fabs(own - x) / span);
}

// An instant freeze of a key, cast by a player on one unit for some seconds.
struct InstantFreeze {
    SkillKey key = 0;
    Variant variant = Variant::Basic;
    GamePlayer* caster = nullptr;
    Elemental* unit = nullptr;
    double seconds = 0;
};

// The match's new effect of the key, made an instant of the seconds and cast on the unit; null when
// the key makes no freeze or the new effect's filter refuses the unit (a cast on a refused unit
// would fall through to freezing whole sides). A refused effect is attached to nothing, and the
// match deletes it at its next clean-up.
EffectFreeze* castInstantFreeze(MatchContext& context, const InstantFreeze& order) {
    auto* freeze = dynamic_cast<EffectFreeze*>(context.world.spawnEffect(order.key, order.variant));
    if (!freeze)
        return nullptr;
    freeze->kind = EffectSlotKind::Instant;
    freeze->duration = order.seconds;
    freeze->freezeDuration = order.seconds;
    freeze->owner = order.caster;
    const bool taken = freeze->appliesTo(order.unit);
    freeze->owner = nullptr;
    if (!taken)
        return nullptr;
    freeze->cast(order.caster, nullptr, nullptr, order.unit);
    return freeze;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Freeze

tq::ResourceState EffectFreeze::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    const tq::ResourceState read = Effect::readXml(element, manager);
    freezeDuration = duration;
    const XMLElement* freeze = propertiesChild(element, "freeze");
    if (!freeze)
        return read;
    freeze->QueryBoolAttribute("prefreeze", &prefreeze);
    const char* text = freeze->Attribute("duration");
    double seconds = 0;
    if (text && !(tinyxml2::XMLUtil::ToDouble(text, &seconds) && std::isfinite(seconds))) {
        tq::logLine("Effect %s: freeze \"duration\" refused: \"%s\"", getPath().c_str(), tq::escapeForLog(text).c_str());
        return read;
    }
    freezeDuration = seconds;
    return read;
}

bool EffectFreeze::appliesTo(const Elemental* unit) const {
    return Effect::appliesTo(unit) && !frozenIds.contains(unit->runningId) && unit->state != ElementalState::Frozen &&
           unit->key() != skill_keys::kSnowball;
}

void EffectFreeze::freezeAndRecord(Elemental& unit) {
    if (!freezeIsTimed(context, freezeDuration))
        return;
    unit.freeze(freezeDuration);
    frozenIds.insert(unit.runningId);
}

void EffectFreeze::freezeSide(GamePlayer* side) {
    if (!side)
        return;
    for (const std::unique_ptr<Elemental>& unit : side->units()) {
        if (appliesTo(unit.get()))
            freezeAndRecord(*unit);
    }
    if (kind != EffectSlotKind::Instant)
        attachPlayer(side);
}

// Units frozen through their side are not attached: they thaw by their own timer.
void EffectFreeze::onStart() {
    if (!units().empty()) {
        for (Elemental* unit : units()) {
            if (appliesTo(unit))
                freezeAndRecord(*unit);
        }
        return;
    }
    if (lane) {
        const std::vector<Elemental*> standing = lane->units;
        for (Elemental* unit : standing) {
            if (unit->state == ElementalState::Capturing)
                onCaptureStart(unit);
        }
        if (kind == EffectSlotKind::Enchant)
            showOwnerIcon(*this);
        return;
    }
    if (players().empty()) {
        if (targets.friendly)
            freezeSide(owner);
        if (targets.enemy)
            freezeSide(opponentOfOwner(*this));
        return;
    }
    for (GamePlayer* player : players()) {
        for (const std::unique_ptr<Elemental>& unit : player->units()) {
            if (appliesTo(unit.get()))
                freezeAndRecord(*unit);
        }
    }
}

// Detaching changes the list: a copy is walked.
void EffectFreeze::onTick() {
    const std::vector<Elemental*> attached = units();
    for (Elemental* unit : attached) {
        if (unit->state != ElementalState::Frozen)
            detachUnit(unit, UnitDetach::AlsoFromUnit);
    }
}

void EffectFreeze::onEnd() { hideOwnerIcon(*this); }

bool EffectFreeze::onCaptureStart(Elemental* unit) {
    if (prefreeze)
        freezeCapturing(*unit);
    return true;
}

bool EffectFreeze::onCaptureEnd(Elemental* unit) {
    if (!prefreeze)
        freezeCapturing(*unit);
    return true;
}

void EffectFreeze::freezeCapturing(Elemental& unit) {
    if (!appliesTo(&unit) || !lane || !lane->owner || !freezeIsTimed(context, freezeDuration))
        return;
    frozenIds.insert(unit.runningId);
    castInstantFreeze(context, {.key = key(),
                                 .variant = upgraded ? Variant::Upgraded : Variant::Basic,
                                 .caster = owner,
                                 .unit = &unit,
                                 .seconds = freezeDuration});
}

void EffectFreeze::onOwnerLost(GamePlayer* /*previous*/) { hideOwnerIcon(*this); }

void EffectFreeze::onOwnerGained() { onStart(); }

bool EffectFreeze::onUnitDetached(Elemental* unit) {
    if (unit->state == ElementalState::Frozen)
        unit->onStateTimer();
    return true;
}

EffectFreeze* EffectFreeze::freezeUnit(GamePlayer* player, Elemental* unit, double seconds) {
    if (!player || !unit || unit->state == ElementalState::Frozen || unit->isFinished() ||
        unit->hitPoints <= 0 || !freezeIsTimed(unit->context, seconds))
        return nullptr;
    return castInstantFreeze(unit->context, {.key = skill_keys::kSnowballFreeze,
                                              .caster = player,
                                              .unit = unit,
                                              .seconds = seconds});
}

// ---------------------------------------------------------------------------------------------
// Push

tq::ResourceState EffectPush::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    const tq::ResourceState read = Effect::readXml(element, manager);
    if (const XMLElement* push = propertiesChild(element, "push")) {
        readNumber(*this, push, "baseDistance", Quantity::Distance, baseDistance);
        readNumber(*this, push, "extendedDistance", Quantity::Distance, extendedDistance);
        readNumber(*this, push, "delay", Quantity::Seconds, pushTime);
    }
    return read;
}

bool EffectPush::appliesTo(const Elemental* unit) const {
    return Effect::appliesTo(unit) && !unit->special && unit->countEffectsWithKey(skill_keys::kFlagCarrier) == 0;
}

void EffectPush::onStart() {
    GamePlayer* opponent = opponentOfOwner(*this);
    if (!opponent)
        return;
    const float sign = towardsOpponent(*owner);
    for (const std::unique_ptr<Elemental>& unit : opponent->units()) {
        if (!appliesTo(unit.get()))
            continue;
        const float e = closenessToOwnerTower(*owner, *opponent, unit->transform.position.x);
        unit->push(sign * (e * extendedDistance * e + baseDistance), pushTime);
    }
}

// ---------------------------------------------------------------------------------------------
// Gust

tq::ResourceState EffectGust::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    const tq::ResourceState read = Effect::readXml(element, manager);
    if (const XMLElement* push = propertiesChild(element, "push")) {
        readNumber(*this, push, "distanceEnemy", Quantity::Distance, distanceEnemy);
        readNumber(*this, push, "distanceFriend", Quantity::Distance, distanceFriend);
        readNumber(*this, push, "delayEnemy", Quantity::Seconds, delayEnemy);
        readNumber(*this, push, "delayFriend", Quantity::Seconds, delayFriend);
        readNumber(*this, push, "distToMid", Quantity::Distance, distToMid);
    }
    return read;
}

bool EffectGust::appliesTo(const Elemental* unit) const {
    return Effect::appliesTo(unit) && !unit->special && !inMotion(*unit) && unit->countEffectsWithKey(skill_keys::kFlagCarrier) == 0;
}

void EffectGust::onStart() {
    if (kind == EffectSlotKind::Enchant)
        showOwnerIcon(*this);
}

// A push changes no lane's list; the gust hook may, so the list is copied.
void EffectGust::onTick() {
    if (!lane || !lane->owner || !owner)
        return;
    const float sign = towardsOpponent(*owner);
    const float middle = (lane->xStart + lane->xEnd) / 2;
    const std::vector<Elemental*> standing = lane->units;
    for (Elemental* unit : standing) {
        if (!appliesTo(unit))
            continue;
        const float speed = currentSpeed(*unit);
        const bool friendly = unit->owner == owner;
        if (friendly && std::fabs(distanceFriend) > 0)
            unit->push(distanceFriend * speed * sign, delayFriend);
        else if (!friendly && std::fabs(unit->transform.position.x - middle) < distToMid)
            unit->push(distanceEnemy * speed * sign, delayEnemy);
        else
            continue;
        if (visual)
            visual->action();
    }
}

void EffectGust::onEnd() { hideOwnerIcon(*this); }

bool EffectGust::onUnitEnterLane(Elemental* /*unit*/) { return true; }

// ---------------------------------------------------------------------------------------------
// Gravity

void EffectGravity::onStart() {
    GamePlayer* opponent = opponentOfOwner(*this);
    if (!opponent)
        return;
    for (const std::unique_ptr<Elemental>& unit : opponent->units()) {
        if (Effect::appliesTo(unit.get()))
            unit->fallToGround(kFallSeconds);
    }
}

void EffectGravity::onEnd() { hideOwnerIcon(*this); }
