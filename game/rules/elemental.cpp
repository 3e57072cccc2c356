/*
 * Runs one unit of a match from its definition to its death or its strike on a tower. Loading
 * fills its numbers, body and look; after that, state changes go through setState, which may hold
 * the unit for a time, and tick ends holds and captures and marks the unit finished. Hits and
 * damage lower the hit points and then tell the attached effects, which may give points back
 * before the death is settled. Clones, replacements and split parts are created unplaced, receive
 * what they inherit and are then placed in the world. Lists of effects are copied before their
 * hooks run, because a hook may attach or detach effects.
 */
#include "game/rules/elemental.h"

#include "engine/animation/easing_curve.h"
#include "engine/core/log.h"
#include "engine/core/read_transform.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/read_collider.h"
#include "game/rules/attachment_fx.h"
#include "game/rules/board.h"
#include "game/rules/board_checkpoint.h"
#include "game/rules/board_lane.h"
#include "game/rules/combat.h"
#include "game/rules/effect.h"
#include "game/rules/elemental_fx.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"
#include "game/rules/stub_elemental_fx.h"
#include "game/rules/tower.h"

#include <tinyxml2.h>

#include <algorithm>
#include <filesystem>
#include <numbers>
#include <utility>


namespace {

using tinyxml2::XMLElement;

// The keys of the effects the computer opponent reads as a mark on a unit.
constexpr SkillKey kMarkedEffects[] = {611, 505, 511, 401, 403, 404, 902};
// A fighter that dies is dead half a second sooner.
constexpr double kFightDeathShortening = 0.5;
// Below this capture-strength factor a unit shows faded.
constexpr float kFadedStrength = 2e-5f;
// The hit points of a higher-tier unit that died to be split.
constexpr int32_t kSplitHitPoints = -10;
// Split parts stand this far either side of where the unit fell.
constexpr float kSplitOffset = 0.2f;
// A tower hit shakes the screen this long after the hit.
constexpr double kTowerShakeDelay = 0.25;
// The tower-hit picture of a strike that took no hit points (and of one that took three).
constexpr int32_t kNoLossPicture = 3;

void readInt(const XMLElement* parent, const char* name, int32_t& out) {
    if (const XMLElement* element = parent->FirstChildElement(name))
        element->QueryIntText(&out);
}

// The element's text as the stat's base, the value recomputed.
void readBase(const XMLElement* parent, const char* name, ElementalStat& stat) {
    // The stat changes only when the element exists, its text parses and the number is finite;
    // otherwise the earlier base and value stay.
    const XMLElement* element = parent->FirstChildElement(name);
    float base = stat.base;
    if (element && element->QueryFloatText(&base) == tinyxml2::XML_SUCCESS && std::isfinite(base))
        stat.setBase(base);
}

void readFlag(const XMLElement* flags, const char* name, bool& out) { flags->QueryBoolAttribute(name, &out); }

void resetStat(ElementalStat& stat) { stat = ElementalStat{}; }

// A ratio of two speeds; 1 when the divisor is 0 (a definition without the number).
float ratio(float numerator, float divisor) { return divisor != 0 ? numerator / divisor : 1.0f; }

const tq::Quaternion& halfTurn() {
    static const tq::Quaternion turn = tq::Quaternion::fromAxisAngle(std::numbers::pi_v<float>, {0, 1, 0}, true);
    return turn;
}

} // namespace

Elemental::Elemental(MatchContext& context, int32_t category, int32_t index, Variant variant)
    : context(context), look_(std::make_unique<StubElementalFX>()), category(category), index(index),
      upgraded(variant == Variant::Upgraded) {
    // showEffectFX reads entry 1 without a check, so there are two entries from the start;
    // readParts keeps the same minimum.
    attachmentTransforms.resize(2);
}

Elemental::~Elemental() {
    // The list is emptied before any effect is told, so a hook that looks at the unit finds no
    // effects and cannot change the vector being walked. Effects let go in reverse order of
    // attachment, and EffectOnly keeps them from calling back to make the unit drop them.
    const std::vector<Effect*> listed = std::exchange(effects_, {});
    for (auto effect = listed.rbegin(); effect != listed.rend(); ++effect)
        (*effect)->detachUnit(this, UnitDetach::EffectOnly);
    attachedFX.clear();
    // The body points at this unit's transform and may be held outside the unit's own members, so
    // the pointer is cleared before the transform is destroyed.
    if (body)
        body->setTransform(nullptr);
    // The look follows the unit's transform and parts: it goes before any of them.
    look_.reset();
}

void Elemental::clear() {
    strength = hitPoints = 1;
    stateTimer = 0;
    for (ElementalStat* stat : {&movement, &captureStrength, &captureTime, &staggerTime})
        resetStat(*stat);
    air = water = fire = earth = 0;
    kill = mayDie = capture = true;
    visitedCheckpoints.clear();
    foughtIds.clear();
    captureTarget = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Definition

std::string Elemental::definitionPath() const {
    return keyFolder(category, index) + (upgraded ? "effect+.xml" : "effect.xml");
}

// Reads the definition file and makes sure the unit ends up with a body. A body prototype kept for
// the same path and document is copied instead of resolving the "physics" element again; the first
// unit that builds its own body from the definition supplies that prototype. Without a manager the
// unit is refused, and a file that cannot be read or has no root gives FileMissing.
tq::ResourceState Elemental::loadDefinition() {
    tq::ResourceManager* manager = context.resources;
    if (!manager) {
        Resource::setState(tq::ResourceState::Refused);
        return tq::ResourceState::Refused;
    }
    const std::string path = definitionPath();
    const std::string& key = manager->xmlKey();
    const tinyxml2::XMLDocument* doc = manager->getXmlDocument(path, key.data(), key.size(), false, false);
    if (!doc || !doc->RootElement()) {
        tq::logLine("Unit definition not read: %s", path.c_str());
        Resource::setState(tq::ResourceState::FileMissing);
        return tq::ResourceState::FileMissing;
    }
    setPath(path);
    // Set only for the duration of loadFromXml, where readParts picks it up. The exchange below
    // clears it and remembers whether there was one.
    bodyPrototype_ = context.unitDefinitions.body(*manager, path, doc);
    // References inside the definition can then be resolved from its own folder. The push must be
    // matched by the pop right after the read, whatever the read returns.
    tq::ResourceManager::pushDirectory(std::filesystem::path(path).parent_path().string());
    tq::ResourceState read = loadFromXml(doc->RootElement(), manager);
    tq::ResourceManager::popDirectory();
    const bool copied = std::exchange(bodyPrototype_, nullptr) != nullptr;
    // takeBody leaves body null when the "physics" reference gives no PhysicsBody, and the read
    // itself still reports Loaded, so the refusal is decided here.
    if (read == tq::ResourceState::Loaded && !body) {
        tq::logLine("Unit definition refused, no physics body: %s", path.c_str());
        read = tq::ResourceState::Refused;
        Resource::setState(read);
    }
    // Only a body made for this unit from the definition is kept: a shared one is copied from
    // the manager's, which may change under the same definition.
    if (read == tq::ResourceState::Loaded && !copied && !copiedBody_)
        context.unitDefinitions.keep(*manager, path, doc, *body);
    return read;
}

tq::ResourceState Elemental::readXml(const XMLElement* element, tq::ResourceManager* manager) {
    if (!manager)
        return tq::ResourceState::Refused;
    if (const XMLElement* properties = element->FirstChildElement("properties"))
        readProperties(properties);
    // The parts come before the ghost flags because readParts replaces the look; calls made on the
    // earlier look would be lost.
    readHolds(element);
    readParts(element, *manager);
    ghost = false;
    ghostLook = false;
    look_->setGhost(false);
    look_->setFade(false);
    return tq::ResourceState::Loaded;
}

// Every number and flag that is absent or does not parse keeps its present value, so a definition
// needs to list only what differs.
void Elemental::readProperties(const XMLElement* properties) {
    readInt(properties, "hitpoints", hitPoints);
    readInt(properties, "strength", strength);
    readInt(properties, "giantkills", giantKills);
    readBase(properties, "stagger", staggerTime);
    readBase(properties, "movement", movement);
    readBase(properties, "captureStrength", captureStrength);
    readBase(properties, "captureTime", captureTime);
    if (const XMLElement* elements = properties->FirstChildElement("elements")) {
        const std::pair<const char*, int32_t*> counts[] = {{"air", &air},   {"water", &water}, {"fire", &fire},
                                                           {"earth", &earth}, {"weak", &weak},  {"strong", &strong}};
        for (const auto& [name, count] : counts)
            elements->QueryIntAttribute(name, count);
    }
    if (const XMLElement* flags = properties->FirstChildElement("flags")) {
        readFlag(flags, "kill", kill);
        readFlag(flags, "die", mayDie);
        readFlag(flags, "capture", capture);
        readFlag(flags, "skillinmune", skillinmune);
        readFlag(flags, "buffinmune", buffinmune);
        readFlag(flags, "fightInmune", fightInmune);
        readFlag(flags, "special", special);
    }
}

// "hold" elements: a state by name and the seconds it holds the unit; a bad entry is skipped.
void Elemental::readHolds(const XMLElement* element) {
    for (const XMLElement* hold = element->FirstChildElement("hold"); hold; hold = hold->NextSiblingElement("hold")) {
        const char* name = hold->Attribute("state");
        const std::optional<ElementalState> held = stateNamed(name ? name : "");
        // An absent "seconds" reads as -1 and is caught by the negative test below, so it is
        // skipped and logged like any other bad entry.
        const double seconds = hold->DoubleAttribute("seconds", -1);
        if (!held || !std::isfinite(seconds) || seconds < 0) {
            tq::logLine("Unit %s: hold skipped (state %s, %g s)", getPath().c_str(), name ? name : "none", seconds);
            continue;
        }
        holds[static_cast<size_t>(*held)] = seconds;
    }
}

void Elemental::readParts(const XMLElement* element, tq::ResourceManager& manager) {
    const std::string path = getPath();
    if (bodyPrototype_)
        copyBody(*bodyPrototype_);
    else
        takeBody(manager.resolveReference(element->FirstChildElement("physics"), path, this, false));
    cullingCollider = tq::readCollider(element->FirstChildElement("culling"), &manager, this);
    if (cullingCollider)
        cullingCollider->attachTo(&transform);
    takeLook(element->FirstChildElement("gfx"));
    // Entry 0 is an identity transform, used for attachments beyond the listed places; the
    // definition's entries start at 1. A definition with none gets a second identity entry, since
    // entry 1 must exist.
    attachmentTransforms.assign(1, tq::Transform{});
    for (const XMLElement* entry = element->FirstChildElement("attachmentTransform"); entry;
         entry = entry->NextSiblingElement("attachmentTransform"))
        attachmentTransforms.push_back(tq::readTransform(entry));
    if (attachmentTransforms.size() == 1)
        attachmentTransforms.emplace_back();
}

// The unit drives its body: one of its own, never one shared through the manager.
void Elemental::takeBody(tq::Resource* resolved) {
    auto* found = tq::resourceCast<tq::PhysicsBody>(resolved);
    // Cleared first, so that a reference that does not resolve leaves no body and no pointer to
    // the copy about to be deleted.
    body = nullptr;
    copiedBody_.reset();
    if (!found)
        return;
    const auto& own = dependents();
    // A body among the unit's own dependents was made for it and is used in place. One found
    // elsewhere belongs to the manager and may serve other units, so a copy is driven instead and
    // owned through copiedBody_.
    if (std::find(own.begin(), own.end(), found) != own.end()) {
        body = found;
    } else {
        copiedBody_.reset(static_cast<tq::PhysicsBody*>(found->clone()));
        body = copiedBody_.get();
    }
    body->setTransform(&transform);
}

void Elemental::copyBody(const tq::PhysicsBody& prototype) {
    copiedBody_.reset(static_cast<tq::PhysicsBody*>(prototype.clone()));
    body = copiedBody_.get();
    body->setTransform(&transform);
}

// The presentation makes the look; one that gives none leaves the unit the stub's.
void Elemental::takeLook(const XMLElement* gfx) {
    // look_ is never left null, so the rest of the code calls it without a test. The transform,
    // fade and skin are given again here because each new look starts without them.
    look_ = context.presentation().makeUnitLook(*this, gfx);
    if (!look_)
        look_ = std::make_unique<StubElementalFX>();
    look_->attachToTransform(&transform);
    look_->setFade(false);
    look_->setSkin(skin);
}

// ---------------------------------------------------------------------------------------------
// Body and colliders

// Every pass over the units asks for these. The body is a plain PhysicsBody (takeBody's), so they
// call its own functions by name: the actor is then found with no read of the body, the collider
// with one, where a dispatched call would first read the body's type from its header elsewhere.
tq::PhysicsActor* Elemental::physicsActor() { return body ? body->tq::PhysicsBody::physicsActor() : nullptr; }

tq::Collider* Elemental::collider() { return body ? body->tq::PhysicsBody::collider() : nullptr; }

// The culling box is brought up to date when asked for (cullingBounds), not at every move.
void Elemental::updateColliders() {
    if (body)
        body->tq::PhysicsBody::updateColliders();
}

void Elemental::moveTo(const tq::Vector3& at) {
    transform.moveTo(at);
    updateColliders();
}

tq::Collider* Elemental::cullingBounds() {
    if (!cullingCollider)
        return collider();
    cullingCollider->update();
    return cullingCollider.get();
}

double Elemental::now() const { return context.matchTime(); }

// Judged by height alone, whatever the unit's elements or state. A unit exactly on the aerial rail
// is not grounded.
bool Elemental::isGrounded() const { return context.settings.aerialRail > transform.position.y; }

void Elemental::hold(bool held) {
    if (tq::PhysicsActor* actor = physicsActor())
        actor->frozen = held;
}

// A time that is not in the future is ignored, so a zero hold neither freezes the body nor clears
// a running timer. A future time replaces the timer even when it is earlier: at 10 with the timer
// at 12, holdUntil(11) gives 11.
void Elemental::holdUntil(double time) {
    if (time > now()) {
        stateTimer = time;
        hold(true);
    }
}

// Side 2 travels toward negative x; side 1, and a unit without an owner, toward positive x.
float Elemental::sideSign() const { return owner && owner->side == 2 ? -1.0f : 1.0f; }

void Elemental::setVelocityX(float velocity) {
    if (tq::PhysicsActor* actor = physicsActor())
        actor->linearVelocity.x = velocity;
}

// ---------------------------------------------------------------------------------------------
// Life

void Elemental::enterBoard() {
    const float direction = reversed ? -1.0f : 1.0f;
    setVelocityX(sideSign() * direction * movement.value);
    if (owner && owner->side == 2) {
        transform.rotation = transform.rotation * halfTurn();
        // The rotation is written directly, so the version is raised by hand to show that the
        // transform changed.
        ++transform.version;
    }
    // Only units with the air element are lifted to the rail; the others keep the height they were
    // placed at.
    if (air > 0) {
        tq::Vector3 at = transform.position;
        at.y = context.settings.aerialRail;
        moveTo(at);
    }
    look_->spawn(*this);
    setState(ElementalState::Spawning);
}

void Elemental::attackTower() {
    hitPoints = 0;
    setState(ElementalState::AttackingTower);
}

// Settles a death that the hit points already call for. The effects hear of it first, and if one
// of them raises the hit points above 0 the unit lives on, its state is untouched and the answer
// is false.
bool Elemental::die(Elemental* killer, DeathCause cause) {
    if (hitPoints > 0)
        return false;
    deathCause = cause;
    const std::vector<Effect*> listed = effects_;
    for (Effect* effect : listed)
        effect->notifyUnitDamaged(this, killer);
    if (hitPoints > 0)
        return false;
    setState(ElementalState::Dead);
    return true;
}

// Entering the current state again does nothing, so a hold is not renewed that way. Otherwise the
// hold of the new state starts, the look and the attached visuals are told, and a final state also
// fixes the time at which tick marks the unit finished.
void Elemental::setState(ElementalState next) {
    if (next == state)
        return;
    previousState = state;
    state = next;
    const double until = now() + holds[static_cast<size_t>(next)];
    holdUntil(until);
    if (isFinalState(next)) {
        exiting_ = true;
        exitTime_ = until;
    }
    look_->setState(next, until);
    // Only the hold timer moves. A fighter that dies at 10 with a 2 second hold gets a stateTimer
    // of 11.5, while exitTime_ stays 12.
    if (previousState == ElementalState::Fighting && next == ElementalState::Dead)
        stateTimer -= kFightDeathShortening;
    for (const auto& [effect, fx] : attachedFX) {
        if (fx)
            fx->setUnitState(static_cast<int32_t>(next), this);
    }
}

void Elemental::stagger() { holdUntil(now() + staggerTime.value); }

void Elemental::freeze(double seconds) {
    // The old weak and kill values are saved only on the way into Frozen. Freezing a frozen unit
    // again must just set a new end time, as saving a second time would store the frozen values
    // and onStateTimer would then restore those for good.
    if (state != ElementalState::Frozen) {
        setState(ElementalState::Frozen);
        savedWeak = weak;
        savedKill = kill;
        weak = 1;
        kill = false;
    }
    holdUntil(now() + seconds);
}

// Runs when a hold is over: the body is released, then the state decides what follows. Landing
// leads to Grounded, Dead stays Dead, Frozen gets its saved weak and kill values back, and the
// remaining states return to Moving.
void Elemental::onStateTimer() {
    hold(false);
    stateTimer = 0;
    // Resumes a capture that was broken off, for instance by push, which leaves Capturing without
    // recording the checkpoint as visited. After a completed capture the same test can pass, but
    // startCapture then finds the checkpoint visited and does nothing.
    if (previousState == ElementalState::Capturing && captureTarget && state == ElementalState::Moving) {
        startCapture(captureTarget);
        return;
    }
    switch (state) {
    case ElementalState::Dead:
        return;
    case ElementalState::Frozen:
        weak = savedWeak;
        kill = savedKill;
        setState(ElementalState::Moving);
        return;
    case ElementalState::Landing:
        setState(ElementalState::Grounded);
        return;
    default:
        setState(ElementalState::Moving);
    }
}

void Elemental::tick() {
    const double time = now();
    // A stateTimer of 0 means that no hold is running, hence the first test.
    if (stateTimer > 0 && stateTimer <= time)
        onStateTimer();
    // Read after the hold timer, so a capture that onStateTimer has just started is seen with its
    // new captureEnd.
    if (state == ElementalState::Capturing && time >= captureEnd)
        finishCapture();
    if (exiting_ && time >= exitTime_)
        finished_ = true;
    look_->update();
    for (const auto& [effect, fx] : attachedFX) {
        if (fx)
            fx->update();
    }
    // A detached effect's visual stays in the list until it has finished playing, and is dropped
    // here rather than in detachEffect.
    std::erase_if(attachedFX, [](const auto& entry) { return entry.second && entry.second->isFinished(); });
}

void Elemental::notifyVisualMatchEnd() {
    look_->burst();
}

// ---------------------------------------------------------------------------------------------
// Captures

// A unit stays in contact with a checkpoint for many frames, most of them held or walking past
// one it took: the state is tested before the set of visited checkpoints is searched.
bool Elemental::startCapture(BoardCheckpoint* checkpoint) {
    // True means that the checkpoint became the target, not that a capture is running: when the
    // lane does not accept the owner, the unit keeps moving and the answer is still true.
    if (state != ElementalState::Moving || !capture || !checkpoint || visitedCheckpoints.contains(checkpoint))
        return false;
    captureTarget = checkpoint;
    captureEnd = 0;
    BoardLane* lane = checkpoint->lane;
    // An amount of 0 adds nothing and only asks the lane whether this owner may capture;
    // finishCapture adds the real strength.
    if (!lane || !lane->addCapture(owner, 0))
        return true;
    setState(ElementalState::Capturing);
    captureEnd = now() + captureTime.value;
    // Held directly, not through holdUntil: the end of a capture is captureEnd, which tick checks
    // apart from stateTimer.
    hold(true);
    if (lane->laneEnchant)
        lane->laneEnchant->notifyCaptureStart(this);
    return true;
}

// Credits the lane only if the unit is still Capturing. push relies on this: it sets Moving first
// and then calls here, which releases the body without credit and without marking the checkpoint
// as visited.
void Elemental::finishCapture() {
    BoardLane* credited = nullptr;
    if (captureTarget && state == ElementalState::Capturing) {
        credited = captureTarget->lane;
        if (credited)
            credited->addCapture(owner, captureStrength.value);
        visitedCheckpoints.insert(captureTarget);
    }
    hold(false);
    setState(ElementalState::Moving);
    // The enchant is told last, when the strength has been added and the unit is Moving again. The
    // slot is read only now, so an enchant that went away during the capture is not called.
    if (credited && credited->laneEnchant)
        credited->laneEnchant->onCaptureEnd(this);
}

// Asks the same questions as startCapture but changes nothing on the unit, neither its target nor
// its state.
bool Elemental::tryCaptureCheckpoint(BoardCheckpoint* checkpoint) {
    if (!capture || !checkpoint || visitedCheckpoints.contains(checkpoint))
        return false;
    if (state != ElementalState::Moving || !checkpoint->lane)
        return false;
    return checkpoint->lane->addCapture(owner, 0);
}

// ---------------------------------------------------------------------------------------------
// Numbers and elements

bool Elemental::hasAnyElement(bool wantAir, bool wantWater, bool wantFire, bool wantEarth, bool wantWeak,
                              bool wantStrong) const {
    return (wantAir && air > 0) || (wantWater && water > 0) || (wantFire && fire > 0) || (wantEarth && earth > 0) ||
           (wantWeak && weak > 0) || (wantStrong && strong > 0);
}

bool Elemental::hasMarkedEffect() const {
    return std::any_of(effects_.begin(), effects_.end(), [](const Effect* effect) {
        return std::find(std::begin(kMarkedEffects), std::end(kMarkedEffects), effect->key()) !=
                             std::end(kMarkedEffects);
    });
}

int Elemental::countEffectsWithKey(SkillKey key) const {
    return static_cast<int>(
        std::count_if(effects_.begin(), effects_.end(), [key](const Effect* effect) { return effect->key() == key; }));
}

void Elemental::modifyMovement(StatSource source, float add, float mult) {
    movement.change(source, add, mult);
    followMovement();
}

void Elemental::modifyCaptureTime(StatSource source, float add, float mult) {
    captureTime.change(source, add, mult);
    followCaptureTime();
}

void Elemental::modifyCaptureStrength(StatSource source, float add, float mult) {
    captureStrength.change(source, add, mult);
    // A factor of 1 or more does not touch the fade, which may have been copied from the unit this
    // one was cloned from. Undoing a change does judge it again.
    if (mult < 1.0f)
        followCaptureStrength();
}

void Elemental::modifyStagger(StatSource source, float add, float mult) { staggerTime.change(source, add, mult); }

// Takes back whatever the source changed on the four stats. Each undo has its own variable, so
// that a success on one stat does not skip the others; the answer is true when at least one
// changed.
bool Elemental::undoStatChanges(StatSource source) {
    const bool moved = movement.undo(source);
    if (moved)
        followMovement();
    const bool strengthened = captureStrength.undo(source);
    if (strengthened)
        followCaptureStrength();
    const bool timed = captureTime.undo(source);
    if (timed)
        followCaptureTime();
    const bool staggered = staggerTime.undo(source);
    return moved || strengthened || timed || staggered;
}

void Elemental::followMovement() {
    // The sign comes from the side and from turnAround together: for side 2 it is negative, and a
    // reversed unit of side 2 moves toward positive x again.
    setVelocityX(sideSign() * movement.value * (reversed ? -1.0f : 1.0f));
    look_->setMoveSpeed(ratio(movement.value, movement.base));
}

void Elemental::followCaptureTime() {
    // The ratio is inverted compared with movement, as a shorter time means a faster animation: a
    // base of 4 and a value of 2 give a speed of 2.
    look_->setCaptureSpeed(ratio(captureTime.base, captureTime.value));
}

void Elemental::followCaptureStrength() {
    ghostLook = captureStrength.mult < kFadedStrength;
    look_->setFade(ghostLook);
}

// ---------------------------------------------------------------------------------------------
// Effects on the unit

bool Elemental::addEffect(Effect* effect) {
    TQ_ASSERT(effect);
    if (std::find(effects_.begin(), effects_.end(), effect) != effects_.end())
        return false;
    effects_.push_back(effect);
    attachEffectFX(effect);
    return true;
}

void Elemental::showEffectFX(Effect* effect, std::unique_ptr<AttachmentFX> fx) {
    AttachmentFX& shown = *fx;
    // Listed before it is attached. The reference above stays valid, since moving the unique_ptr
    // does not move the visual itself.
    attachedFX.emplace_back(effect, std::move(fx));
    const uint64_t n = shown.attach(look_->mainEntity());
    shown.setEmitOffset(attachmentTransforms[1].position);
    // Maps the number from attach to a listed transform, and to the identity entry 0 when there
    // are too few. With three entries, 0 gives 1, 1 gives 2, and 2 or more gives 0.
    const size_t entry = n < attachmentTransforms.size() - 1 ? static_cast<size_t>(n) + 1 : 0;
    shown.applyTransform(attachmentTransforms[entry]);
    shown.enter(this, owner ? owner->side : 0, ForceMirror::No);
}

void Elemental::detachEffect(Effect* effect, EffectDetach detach) {
    // Erased before the effect is told, so that a call back from the effect finds nothing left to
    // remove and the two sides do not call each other endlessly.
    const auto removed = std::erase(effects_, effect);
    for (auto& [listed, fx] : attachedFX) {
        if (listed != effect)
            continue;
        // The visual still has to play its exit, possibly after the effect is deleted, so its
        // entry forgets the effect and waits for tick to remove it.
        listed = nullptr;
        if (fx)
            fx->exit();
    }
    if (removed > 0 && detach == EffectDetach::TellEffect)
        effect->detachUnit(this, UnitDetach::EffectOnly);
}

void Elemental::removeEffectsWithKey(SkillKey key) {
    // Collected first, because detachEffect erases from effects_ and would upset a loop over it.
    std::vector<Effect*> matching;
    for (Effect* effect : effects_) {
        if (effect->key() == key)
            matching.push_back(effect);
    }
    for (Effect* effect : matching)
        detachEffect(effect, EffectDetach::TellEffect);
}

void Elemental::inheritEffects(Elemental& source) {
    // Only effects held before the call are skipped. One that a hook adds to the unit during the
    // loop must still pass through notifyUnitCloned and get its visual, so the search stops at the
    // first own entries.
    const size_t own = effects_.size();
    const std::vector<Effect*> inherited = source.effects_;
    for (Effect* effect : inherited) {
        if (std::find(effects_.begin(), effects_.begin() + static_cast<std::ptrdiff_t>(own), effect) !=
                           effects_.begin() + static_cast<std::ptrdiff_t>(own))
            continue;
        if (effect->notifyUnitCloned(this))
            attachEffectFX(effect);
    }
    previousState = source.state;
}

// ---------------------------------------------------------------------------------------------
// Copies and moves

Elemental* Elemental::clone(GamePlayer* player, CloneKind kind, CloneMark mark) {
    GamePlayer* side = player ? player : owner;
    Elemental* copy = context.world.createElemental({.category = category,
                                                       .index = index,
                                                       .variant = upgraded ? Variant::Upgraded : Variant::Basic,
                                                       .skin = skin,
                                                       .player = side,
                                                       .placement = UnitPlacement::Deferred});
    if (!copy)
        return nullptr;
    // Placed at the same spot before effects are offered, so that their hooks see the right
    // position. The world may move the unit when it places it, hence the second moveTo after
    // placeElemental.
    copy->moveTo(transform.position);
    if (kind == CloneKind::Replace)
        copy->runningId = runningId;
    copy->isClone = mark == CloneMark::Marked;
    copy->giantProgress = giantProgress;
    copy->holdUntil(now() + copy->staggerTime.value);
    copy->inheritEffects(*this);
    copy->ghostLook = ghostLook;
    copy->look().setFade(ghostLook);
    // Past opponents and checkpoints carry over only within a side. A copy made for the other
    // player starts with neither.
    if (copy->owner == owner) {
        copy->foughtIds = foughtIds;
        copy->visitedCheckpoints = visitedCheckpoints;
    }
    // A toughened unit passes on at most one extra point: an original with 3 hit points and a copy
    // defined with 1 give a copy with 2.
    if (hitPoints > 1 && copy->hitPoints == 1)
        copy->hitPoints = 2;
    copyGiantTo(*copy);
    if (mark == CloneMark::Marked) {
        copy->netId = netId;
        copy->peerNetId = peerNetId;
    }
    context.world.placeElemental(*copy, nullptr);
    copy->moveTo(transform.position);
    if (landingTween.getManager() && !landingTween.finished)
        copy->fallToGround(0.5);
    if (kind == CloneKind::Replace) {
        if (state == ElementalState::Landing || state == ElementalState::Grounded)
            copy->bringDown(0.5);
        // Comes last, because the copy takes its position, height, effects and giant state from
        // this unit while it is still alive.
        takeDamage({.noKillCredit = true, .killer = this});
    }
    return copy;
}

void Elemental::copyGiantTo(Elemental& part) const {
    if (!part.kill)
        return;
    part.giant = giant;
    // The same bonus that onKill gives. A part is newly built from its definition, so its strength
    // does not include the bonus yet.
    if (giant) {
        part.strength += 1;
        part.look().setGiant(true);
    }
}

// Brings a flier down over the given seconds: Landing while it falls, then Grounded through
// onStateTimer. A unit already below the rail becomes Grounded at once.
void Elemental::bringDown(double seconds) {
    if (isGrounded()) {
        setState(ElementalState::Grounded);
        return;
    }
    fallToGround(seconds);
    holdUntil(now() + seconds);
    setState(ElementalState::Landing);
    const double end = static_cast<double>(static_cast<float>(now() + seconds));
    // Repeated after setState, which may have put the Landing state's own hold into the timer. The
    // fall's length must win: bringDown(1.0) at 10 ends the landing at 11.
    holdUntil(end);
}

void Elemental::fallToGround(double seconds) {
    if (transform.position.y <= 0)
        return;
    tq::launchTween<float>(
        context.tweens, landingTween,
        {.onUpdate =
             [this](const float& y, float) {
                 // The position is read afresh at each step and only y is replaced, so any other
                 // movement during the fall is kept.
                 tq::Vector3 at = transform.position;
                 at.y = y;
                 moveTo(at);
             },
         .from = transform.position.y,
         .to = 0.0f,
         .duration = static_cast<float>(seconds),
         .easing = tq::getEasingCurve("cubicIn"),
         .onFinish = [this](float, bool) { placeInLaneHoldingX(); },
         .channel = MatchContext::kMatchChannel});
}

void Elemental::placeInLaneHoldingX() {
    // A unit that died on its way down has left the lanes for good.
    if (state == ElementalState::Dead)
        return;
    // The unit is taken out and placed anew because its height has changed since it was last
    // placed.
    context.board.removeElemental(*this);
    context.board.placeElemental(*this, 0);
}

void Elemental::push(float distance, float seconds) {
    if (state == ElementalState::Capturing) {
        // The state changes before finishCapture so that a pushed unit earns no credit and may
        // capture the same checkpoint later.
        setState(ElementalState::Moving);
        finishCapture();
    }
    // A falling or landed unit is not pushed, as the push uses the same landingTween as the fall.
    if (state == ElementalState::Landing || state == ElementalState::Grounded)
        return;
    pushed_ = 0;
    tq::launchTween<float>(context.tweens, landingTween,
                           {.onUpdate =
                                [this](const float& covered, float) {
                                    tq::Vector3 at = transform.position;
                                    // Adds only what is new since the last step, so the unit's own
                                    // movement is kept. Covered distances of 0.2 and then 0.5 move
                                    // it by 0.2 and then 0.3.
                                    at.x += covered - pushed_;
                                    pushed_ = covered;
                                    moveTo(at);
                                },
                            .from = 0.0f,
                            .to = distance,
                            .duration = seconds,
                            .easing = tq::getEasingCurve("cubicOut"),
                            .channel = MatchContext::kMatchChannel});
}

void Elemental::turnAround() {
    reversed = !reversed;
    // The current velocity is negated instead of recomputed, so whatever speed the body has is
    // kept; followMovement later agrees through the reversed flag.
    if (tq::PhysicsActor* actor = physicsActor())
        actor->linearVelocity.x = -actor->linearVelocity.x;
    transform.rotation = transform.rotation * halfTurn();
    ++transform.version;
    setState(ElementalState::Spawning);
    look_->spawn(*this);
    for (const auto& [effect, fx] : attachedFX) {
        if (fx)
            fx->enter(this, 0, ForceMirror::Yes);
    }
}

// ---------------------------------------------------------------------------------------------
// Combat

namespace {

bool outOfFightStates(const Elemental& unit) {
    return unit.state == ElementalState::Spawning || unit.state == ElementalState::Landing ||
           unit.state == ElementalState::Grounded;
}

} // namespace

// Symmetric in its two units. One side remembering the other is enough to refuse, so a pair that
// has fought does not fight again even if only one of them recorded it.
bool Elemental::canFight(const Elemental& first, const Elemental& second) {
    if (first.foughtIds.contains(second.runningId) || second.foughtIds.contains(first.runningId))
        return false;
    if (outOfFightStates(first) || outOfFightStates(second))
        return false;
    if (first.hitPoints <= 0 || second.hitPoints <= 0 || first.isFinished() || second.isFinished())
        return false;
    return first.canFightWith(second) && second.canFightWith(first);
}

bool Elemental::fightStart(Elemental& other, int32_t /*stage*/) {
    if (fightInmune || ghost || other.fightInmune || other.ghost)
        return false;
    // A frozen unit fights without changing state. Leaving Frozen here would skip onStateTimer's
    // Frozen case, and its saved weak and kill values would not come back.
    if (state == ElementalState::Frozen)
        return true;
    // A flier brought down also keeps its state, unless its opponent is frozen.
    if (air > 0 && isGrounded() && other.state != ElementalState::Frozen)
        return true;
    setState(ElementalState::Fighting);
    return true;
}

// Applies one combat hit and answers false when immunity or a ghost on either side prevents it.
// Death is not settled here: the hit points may reach 0, and effects hear of the hit after the
// loss.
bool Elemental::takeHit(Elemental* attacker, int32_t score) {
    if (fightInmune || ghost || (attacker && (attacker->fightInmune || attacker->ghost)))
        return false;
    const bool groundedFlier = air > 0 && isGrounded();
    // A stagger would overwrite the end time of a freeze, so a frozen unit is not staggered. A
    // grounded flier is spared only when the hit costs it nothing.
    if (state != ElementalState::Frozen && !(groundedFlier && score <= 0))
        stagger();
    // One hit takes one point at most: a score of 3 costs 1, a score of 0 costs none.
    hitPoints -= std::min(score, 1);
    tellEffectsOfHit(attacker);
    return true;
}

void Elemental::tellEffectsOfHit(Elemental* attacker) {
    const std::vector<Effect*> listed = effects_;
    for (Effect* effect : listed)
        effect->notifyUnitHit(this, attacker);
}

// Counts kills toward becoming a giant, for units of category 0 and 1 only. Killing its prey
// counts in whatever state the killer is; killing its own kind counts only while it is alive and
// neither spawning, landing nor grounded.
void Elemental::onKill(Elemental& victim) {
    if (category > 1)
        return;
    const SkillKey victimKey = victim.key();
    const bool eligible = hitPoints > 0 && state != ElementalState::Spawning && state != ElementalState::Landing &&
                          state != ElementalState::Grounded;
    if (victimKey != preyOf(key()) && !(victimKey == key() && eligible))
        return;
    ++giantProgress;
    // The bonus comes once. With giantKills at 3, the third counted kill makes the giant, and
    // later kills only raise the counter.
    if (!giant && giantProgress >= giantKills) {
        strength += 1;
        giant = true;
        look_->setGiant(true);
    }
}

void Elemental::takeDamage(const DamageDesc& damage) {
    // A unit without hit points is not killed twice. This also lets the split functions end with
    // takeDamage: after a split death the call stops here, while for a living unit it does the
    // killing.
    if (hitPoints <= 0)
        return;
    hitPoints = damage.oneOnly ? hitPoints - 1 : 0;
    if (hitPoints > 0) {
        const std::vector<Effect*> listed = effects_;
        for (Effect* effect : listed)
            effect->notifyUnitDamaged(this, nullptr);
        return;
    }
    // Set before the kill, so that the code run by it can tell a split death from a plain one by
    // the hit points.
    hitPoints = damage.split ? kSplitHitPoints : 0;
    noKillCredit = damage.noKillCredit;
    context.world.kill(*this, {.killer = damage.killer,
                               .cause = damage.killer ? DeathCause::ByKiller : DeathCause::WithoutKiller});
    if (!damage.split)
        return;
    stateTimer -= 0.5;
    if (category <= 1)
        return;
    if (splitsAsOne)
        splitAsOne();
    else
        splitInTwo();
}

// Gives the category 1 index of the part, or 0 when the unit does not split. Fire is tested before
// water and water before earth, so a unit with fire and earth gives 3. Air alone gives 0.
int32_t Elemental::splitElement() const {
    if (special || category <= 1)
        return 0;
    if (fire != 0)
        return 3;
    if (water != 0)
        return 2;
    return earth != 0 ? 4 : 0;
}

Elemental* Elemental::splitAsOne() {
    const int32_t element = splitElement();
    Elemental* part = element != 0 ? replaceWith(1, element) : nullptr;
    // replaceWith has already set the part at this unit's height, so the fall starts from there.
    if (part && air != 0)
        part->bringDown(1.0);
    return part;
}

// Shared by replacements and split parts. The part must have its owner and position by now,
// because inheritEffects runs the effects' hooks on it.
void Elemental::passOnTo(Elemental& part) {
    part.isClone = isClone;
    part.giantProgress = giantProgress;
    part.holdUntil(now() + part.staggerTime.value);
    part.inheritEffects(*this);
    part.ghostLook = ghostLook;
    part.look().setFade(ghostLook);
}

Elemental* Elemental::replaceWith(int32_t newCategory, int32_t newIndex) {
    Elemental* part = context.world.createElemental({.category = newCategory,
                                                       .index = newIndex,
                                                       .variant = upgraded ? Variant::Upgraded : Variant::Basic,
                                                       .skin = skin,
                                                       .player = owner,
                                                       .placement = UnitPlacement::Deferred});
    if (!part)
        return nullptr;
    part->parentRunningId = runningId;
    // The replacement takes over the identity as well as the parent link, so lists of fought ids
    // kept by other units go on referring to it.
    part->runningId = runningId;
    static_cast<tq::Transform&>(part->transform) = transform;
    passOnTo(*part);
    part->foughtIds = foughtIds;
    part->visitedCheckpoints = visitedCheckpoints;
    part->previousState = state;
    part->netId = netId;
    part->peerNetId = peerNetId;
    context.world.placeElemental(*part, owner);
    if (hitPoints > 1 && part->hitPoints == 1)
        part->hitPoints = 2;
    copyGiantTo(*part);
    if (landingTween.getManager() && !landingTween.finished)
        part->fallToGround(0.5);
    // Copied a second time because placing the part may have moved it.
    static_cast<tq::Transform&>(part->transform) = transform;
    takeDamage({.noKillCredit = true, .killer = this});
    return part;
}

bool Elemental::splitInTwo() {
    const int32_t element = splitElement();
    if (element == 0)
        return false;
    // A flier splits into its other element and an air unit; without air both parts are the same.
    // An air and fire unit at x = 5 leaves a fire part at 4.8, which falls, and an air part at
    // 5.2, which keeps its height.
    const int32_t second = air != 0 ? 1 : element;
    const bool madeFirst = makeSplitPart(element, -kSplitOffset, SplitFall::BringDown);
    const bool madeSecond = makeSplitPart(second, kSplitOffset, SplitFall::KeepHeight);
    takeDamage({.noKillCredit = true, .killer = this});
    return madeFirst || madeSecond;
}

bool Elemental::makeSplitPart(int32_t element, float offset, SplitFall fall) {
    Elemental* part = context.world.createElemental({.category = 1,
                                                       .index = element,
                                                       .variant = upgraded ? Variant::Upgraded : Variant::Basic,
                                                       .skin = skin,
                                                       .player = owner,
                                                       .placement = UnitPlacement::Deferred});
    if (!part)
        return false;
    // Opponents this unit has fought also record the part, matching the foughtIds the part
    // receives below. Opponents that are no longer found are passed over.
    foughtIds.forEach([&](uint64_t foughtId) {
        if (Elemental* opponent = context.world.findElementalById(foughtId))
            opponent->foughtIds.insert(part->runningId);
    });
    part->parentRunningId = runningId;
    ++transform.version;
    tq::Vector3 at = transform.position;
    at.x += offset;
    part->moveTo(at);
    if (state != ElementalState::Capturing)
        part->visitedCheckpoints = visitedCheckpoints;
    part->foughtIds = foughtIds;
    passOnTo(*part);
    copyGiantTo(*part);
    const bool brought = fall == SplitFall::BringDown && air != 0;
    if (brought)
        part->bringDown(1.0);
    context.world.placeElemental(*part, owner);
    // Placement may change the height, so the part that stays up is put back at this unit's y,
    // with the x and z it was given.
    if (fall == SplitFall::KeepHeight) {
        tq::Vector3 placed = part->transform.position;
        placed.y = transform.position.y;
        part->moveTo(placed);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Tower strikes

void Elemental::hitTower(Tower& tower) {
    if (outOfFightStates(*this) || hitPoints <= 0 || isFinished())
        return;
    const int32_t before = tower.hitpoints;
    bool marked = false;
    if (strength > 0)
        tower.applyDamage(-strength, HitpointBounds::Clamped, HitLayer::Played);
    attackTower();
    GamePlayer* defender = nullptr;
    for (int side = 1; side <= 2 && !defender; ++side) {
        if (context.player(side)->tower.get() == &tower)
            defender = context.player(side);
    }
    if (defender)
        defender->notifyTowerHit(this);
    if (defender && strength > 0) {
        // Measured on the tower, not taken from strength, because the damage is clamped: strength
        // 3 against a tower with 2 points left gives 2, and that picture is shown.
        const int32_t lost = before - tower.hitpoints;
        tower.playHitSound(lost);
        context.match().shakeOnTowerHit(kTowerShakeDelay);
        const int32_t shown = lost != 0 ? lost : kNoLossPicture;
        showTowerHit(context, transform.position, defender->side, static_cast<uint32_t>(shown));
        marked = shown != kNoLossPicture;
    }
    // Tested again because attackTower set the hit points to 0 and an effect told of the strike
    // may have raised them, in which case the unit is not killed.
    if (hitPoints <= 0)
        context.world.kill(*this, {.cause = DeathCause::TowerStrike});
    if (marked && owner && owner->opponentNotLocal && !owner->ai && !owner->remote)
        context.match().recordTowerStrike(*this);
}
