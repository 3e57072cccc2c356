/*
 * Runs a flag that units carry and the goal where they score with it. bindMatch comes first: it
 * sets the context and the looks that taking, dropping and showing rely on. The carrier id and
 * stateEnd then decide whether the flag can be taken: take sets them, and drop frees the carrier
 * and, through show, starts the entry wait. The goal reaches the flag through the EffectFlagHold
 * on the unit, marks it dead and spends the unit on the enemy tower.
 */
#include "game/rules/neutral_object.h"

#include "engine/core/assert.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_type_registry.h"
#include "engine/render/render_flags.h"
#include "game/rules/combat.h"
#include "game/rules/elemental.h"
#include "game/rules/flag_looks.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"
#include "game/rules/skill_keys.h"
#include "game/rules/tower.h"
#include "game/rules/unit_stat_effects.h"
#include "game/rules/visual_fx.h"

#include <tinyxml2.h>

#include <array>
#include <cmath>
#include <cstring>

TQ_REGISTER_RESOURCE(CaptureModeFlag);
TQ_REGISTER_RESOURCE(CaptureModeGoal);

namespace {

constexpr const char* kEnterStage = "enterstage";
constexpr const char* kExitPath = "to_exitstage";
constexpr const char* kTowerHitVisual = "data/gfx/combat/towerhit.xml";
// The tower-hit kick comes this long after the delivery, as after a strike.
constexpr double kShakeDelay = 0.25;

// Null entries are skipped, and an effect that has the key but another class does not end the
// search.
EffectFlagHold* firstHold(const Elemental& unit) {
    for (Effect* effect : unit.effects()) {
        if (effect && effect->key() == skill_keys::kFlagCarrier) {
            if (auto* hold = dynamic_cast<EffectFlagHold*>(effect))
                return hold;
        }
    }
    return nullptr;
}

} // namespace

void NeutralObject::bindMatch(MatchContext& match) {
    context = &match;
    id = static_cast<int32_t>(match.ids.takeNeutralId());
}

// ---------------------------------------------------------------------------------------------
// CaptureModeFlag

void CaptureModeFlag::bindMatch(MatchContext& match) {
    // The base goes first, so the flag already has its context and id when the looks are made from
    // it.
    NeutralObject::bindMatch(match);
    looks_ = match.presentation().makeFlagLooks(*this);
}

tq::ResourceState CaptureModeFlag::readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) {
    const tq::ResourceState read = Entity::readXml(element, manager);
    for (const tinyxml2::XMLElement* kind = element->FirstChildElement("elemental"); kind;
         kind = kind->NextSiblingElement("elemental"))
        allowedKeys.insert(kind->IntAttribute("id", 0));
    for (const tinyxml2::XMLElement* hold = element->FirstChildElement("hold"); hold;
         hold = hold->NextSiblingElement("hold")) {
        const char* state = hold->Attribute("state");
        // A missing or unreadable "seconds" becomes -1 and is skipped below with the negative
        // ones; 0 is accepted. When a state is listed twice, the later entry wins.
        const double seconds = hold->DoubleAttribute("seconds", -1);
        if (!state || !std::isfinite(seconds) || seconds < 0) {
            tq::logLine("CaptureModeFlag %s: hold skipped (state %s, %g s)", getPath().c_str(), state ? state : "none",
                        seconds);
            continue;
        }
        holds[state] = seconds;
    }
    return read;
}

double CaptureModeFlag::now() const { return context ? context->matchTime() : 0.0; }

// A state without an entry holds for 0 seconds, so it sets stateEnd to now and blocks nobody.
double CaptureModeFlag::holdOf(const std::string& state) const {
    const auto found = holds.find(state);
    return found == holds.end() ? 0.0 : found->second;
}

bool CaptureModeFlag::isVisible() const { return (renderFlags & tq::RenderFlag::kVisible) != 0; }

void CaptureModeFlag::setVisible(bool visible) {
    if (visible)
        renderFlags |= tq::RenderFlag::kVisible;
    else
        renderFlags &= ~tq::RenderFlag::kVisible;
}

// An empty allowedKeys refuses every unit. The effect count keeps a unit that already carries a
// flag from taking a second one.
bool CaptureModeFlag::passesCommonTest(const Elemental& unit) const {
    return carrier == 0 && unit.hitPoints >= 1 && allowedKeys.contains(unit.key()) &&
           unit.countEffectsWithKey(skill_keys::kFlagCarrier) == 0;
}

// The end time itself counts as over: a hold of 1.5 s begun at match time 10 refuses units until
// 11.5 and accepts them at 11.5.
bool CaptureModeFlag::canInteract(Elemental& unit) { return passesCommonTest(unit) && stateEnd <= now(); }

void CaptureModeFlag::interact(Elemental& unit) {
    if (canInteract(unit))
        take(unit);
}

// Skips the stateEnd wait that interact respects, so the flag can change hands during its entry or
// exit.
void CaptureModeFlag::handTo(Elemental& unit) {
    if (passesCommonTest(unit))
        take(unit);
}

// Without the carrier's effect the flag still leaves the board for the exit path's length, and can
// be taken again after it.
void CaptureModeFlag::take(Elemental& unit) {
    TQ_ASSERT(context);
    auto* hold = dynamic_cast<EffectFlagHold*>(context->world.spawnEffect(skill_keys::kFlagCarrier, Variant::Basic));
    if (hold) {
        // Carrier and flag are set before the cast, so whatever the cast sets off finds them
        // filled in, and a second attempt to take the flag is refused.
        carrier = unit.runningId;
        hold->flag = this;
        hold->cast(unit.owner, nullptr, nullptr, &unit);
    }
    setVisible(false);
    dead = false;
    stateEnd = now() + holdOf(kExitPath);
    looks_->followPath(kExitPath);
    looks_->playSound("Exit");
}

// Only x follows the carrier; the flag keeps its own height until drop settles it.
void CaptureModeFlag::followCarrier(float x) {
    tq::Vector3 at = transform().position;
    at.x = x;
    transform().moveTo(at);
}

void CaptureModeFlag::drop(uint64_t carrierId, Elemental* unit, FlagLanding landing) {
    TQ_ASSERT(context);
    // An id that is not the current carrier's is ignored, so a late drop cannot take the flag from
    // its next carrier. Id 0 skips this test.
    if (carrierId != 0 && carrierId != carrier)
        return;
    const bool onGround = landing == FlagLanding::OnGround;
    // The lookup covers dead units too, so a carrier that has just died still gives the place.
    // When no unit is found, the flag is neither moved nor shown, but its carrier is still
    // cleared.
    Elemental* from = unit ? unit : context->world.findElementalById(carrierId);
    if (from) {
        const float rail = context->settings.aerialRail;
        tq::Vector3 at = transform().position;
        at.x = from->transform.position.x;
        // Brings a flag at rail height down for a unit below the rail: with a rail of 3, a flag at
        // y 4 lands at 1. A flag already under the rail keeps its height.
        if (from->transform.position.y < rail && at.y >= rail)
            at.y -= rail;
        transform().moveTo(at);
        // Only the authoritative side changes visibility here, and online it also sends the flag's
        // id; elsewhere the visible bit stays as it was.
        if (context->role.authoritative) {
            setVisible(onGround);
            if (context->role.online) {
                tq::Message message("HostFlagInteract");
                const std::array<int32_t, 3> fields{0, 0, id};
                std::memcpy(message.payload, fields.data(), sizeof fields);
                message.size = sizeof fields;
                context->bus.send(message);
            }
        }
        show(EntrySound::Played);
    }
    carrier = 0;
    dead = !onGround;
}

void CaptureModeFlag::show(EntrySound sound) {
    stateEnd = now() + holdOf(kEnterStage);
    looks_->enterState(kEnterStage);
    if (sound == EntrySound::Played)
        looks_->playSound("Entry");
}

// ---------------------------------------------------------------------------------------------
// CaptureModeGoal

void CaptureModeGoal::bindMatch(MatchContext& match) {
    NeutralObject::bindMatch(match);
    looks_ = match.presentation().makeGoalLooks(*this);
}

void CaptureModeGoal::show() { looks_->enterState(kEnterStage); }

void CaptureModeGoal::interact(Elemental& unit) {
    TQ_ASSERT(context);
    EffectFlagHold* hold = firstHold(unit);
    if (!hold)
        return;
    ++goals;
    // The hold is used only before the removal below, which takes it off the unit.
    if (hold->flag)
        hold->flag->dead = true;
    unit.removeEffectsWithKey(skill_keys::kFlagCarrier);
    unit.attackTower();
    // The killed unit moves to the world's dead list and is deleted only at a later clean-up, so
    // its owner can still be read below.
    context->world.kill(unit, {.cause = DeathCause::TowerStrike});
    // 3 - side turns 1 into 2 and 2 into 1. Without an enemy tower the goal still counts and the
    // unit is still spent; only the hit's sound, shake and visual are left out.
    const GamePlayer* enemy = unit.owner ? context->player(3 - unit.owner->side) : nullptr;
    Tower* tower = enemy ? enemy->tower.get() : nullptr;
    if (!tower)
        return;
    tower->playHitSound(1);
    context->match().shakeOnTowerHit(kShakeDelay);
    showHitAt(tower->transform().position);
}

void CaptureModeGoal::showHitAt(const tq::Vector3& at) {
    VisualFX* fx = createVisualFX(*context, kTowerHitVisual);
    if (!fx)
        return;
    // x goes into the visual's own field and y into its transform, whose other coordinates are
    // kept; both are set before enter starts it.
    fx->x = at.x;
    tq::Vector3 place = fx->transform.position;
    place.y = at.y;
    fx->transform.moveTo(place);
    fx->enter(0);
    fx->setTextureIndex(1);
}
