/*
 * Plays a unit's states as animation, sound and particles, on match time throughout. Reading
 * builds the entities and, if the look is already bound, the bodies that spawn puts into the
 * world, so bind comes first. Each state change starts the entities' paths at once, but mostly
 * just notes sounds and bursts with a delay. The per-frame update then fires what has come due,
 * steps the particle stream and, after a final state, takes the bodies out of the world. Ghost,
 * giant, fade and skin act on the entities directly, whatever the state.
 */
#include "game/presentation/generic_elemental_fx.h"

#include "engine/animation/animation_state_machine.h"
#include "engine/core/assert.h"
#include "engine/core/game_clock.h"
#include "engine/core/log.h"
#include "engine/core/name_id.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/render/gl_material.h"
#include "engine/render/renderable.h"
#include "engine/scene/entity.h"
#include "game/presentation/game_presentation.h"
#include "game/presentation/look_entities.h"
#include "game/presentation/visual_entity_body.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>

TQ_REGISTER_RESOURCE(GenericElementalFX);
TQ_REGISTER_RESOURCE(TempestElementalFX);

namespace {

// Hashed once here. The first five name material properties, the last two the machine states whose
// rate setMoveSpeed and setCaptureSpeed change.
const tq::NameId kGhostAlpha = tq::hashString("ghostAlpha");
const tq::NameId kFade = tq::hashString("fade");
const tq::NameId kSkinId = tq::hashString("skinID");
const tq::NameId kNukeReady = tq::hashString("nukeReady");
const tq::NameId kSide = tq::hashString("side");
const tq::NameId kMoveState = tq::hashString("move");
const tq::NameId kCaptureState = tq::hashString("capture");

constexpr float kGhostSeen = 0.5f;
constexpr float kGhostTime = 0.5f;
// Delay of the "Spawn", "Capture", "Attack" and "Exit" sounds after their state begins.
constexpr double kSoundDelay = 0.1;
// Shared by the death's burst, the "Die" sound and the "Giant" sound, so a change here moves all
// three.
constexpr double kDeathDelay = 0.5;
constexpr double kSpawnBurstDelay = 0.25;

// The path each state takes, or none.
const char* pathOf(ElementalState state) {
    switch (state) {
    case ElementalState::Spawning: return "to_spawn";
    case ElementalState::Moving: return "to_move";
    case ElementalState::Capturing: return "to_capture";
    case ElementalState::Fighting: return "to_fight";
    case ElementalState::AttackingTower: return "to_attack";
    case ElementalState::Frozen: return "to_frozen";
    case ElementalState::Landing: return "to_seedfall";
    case ElementalState::Grounded: return "to_seedspawn";
    case ElementalState::Dead: return "to_die";
    default: return nullptr;
    }
}

// Frozen, landing and dead units stream no particles.
bool stopsEmission(ElementalState state) {
    return state == ElementalState::Frozen || state == ElementalState::Landing || state == ElementalState::Dead;
}


// An attribute's number read as "%f" would read it; none leaves the value.
void readFloat(const tinyxml2::XMLElement& element, const char* name, float& value) {
    float read = 0;
    // Text such as "nan" or "inf" parses as a number too, so the finite check keeps it out of the
    // scale and time.
    if (element.QueryFloatAttribute(name, &read) == tinyxml2::XML_SUCCESS && std::isfinite(read))
        value = read;
}

} // namespace

GenericElementalFX::GenericElementalFX() {
    // Both functions read the emission at each call, so values read from the file later still
    // apply. They hold this object's address, so the look must not be moved.
    emitter.rateFunction = [this](ParticleEmitter&, float) { return emission.rate; };
    emitter.countFunction = [this](ParticleEmitter&, float) { return emission.count; };
}

// The bodies go here, while the entities they were made from still exist; the resource base that
// owns those is destroyed afterwards.
GenericElementalFX::~GenericElementalFX() {
    sound.stop();
    dropBodies();
}

void GenericElementalFX::clear() {
    // Bodies before entities, as they were made from them. The entity list holds bare pointers, so
    // emptying it frees nothing.
    dropBodies();
    entities.clear();
    sound = {};
}

void GenericElementalFX::dropBodies() { bodies_.clear(); }

void GenericElementalFX::bind(GamePresentation& presentation, MatchContext& match) {
    presentation_ = &presentation;
    match_ = &match;
}

tq::ResourceState GenericElementalFX::readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) {
    if (!manager)
        return tq::ResourceState::Refused;
    // Checked before any entity is made, so a refused file leaves no entities behind.
    if (!readParticleEmission(element->FirstChildElement("particles"), ParticleIds::List, emission, getPath()))
        return tq::ResourceState::Refused;
    if (const tinyxml2::XMLElement* giant = element->FirstChildElement("giant")) {
        // The defaults of 1.25 and 1 hold only without the element. With scale="1.5" alone the
        // time becomes 0, and setGiant then jumps to 1.5 without a tween.
        giantScale = 0;
        giantTime = 0;
        readFloat(*giant, "scale", giantScale);
        readFloat(*giant, "time", giantTime);
        if (const char* easing = giant->Attribute("easing"))
            giantEasing = tq::getEasingCurve(easing);
    }
    entities = readLookEntities(*element, *manager, *this);
    // A look read unbound keeps its entities but has no bodies, so spawn brings nothing into the
    // world.
    if (presentation_)
        bodies_ = makeLookBodies(entities, *presentation_);
    sound.read(*element, *manager, *this);
    return tq::ResourceState::Loaded;
}

double GenericElementalFX::now() const { return match_ ? match_->matchTime() : 0.0; }

// The step of the same match channel the tweens run on, so the stream and the delayed sounds keep
// pace with them.
float GenericElementalFX::frameStep() const { return match_ ? match_->matchChannel().deltaF : 0.0f; }

void GenericElementalFX::attachToTransform(tq::HierarchyTransform* parent) {
    for (tq::Entity* entity : entities)
        entity->transform().setParent(parent);
    emitter.setParent(parent);
    sound.follow(parent);
}

void GenericElementalFX::spawn(Elemental& unit) {
    TQ_ASSERT(match_);
    finished = false;
    elemental = &unit;
    for (const std::unique_ptr<VisualEntityBody>& body : bodies_) {
        // Out before in, so that a look spawned again enters afresh.
        body->leaveWorld();
        body->enterWorld(*match_);
    }
    // The stream trails behind the unit.
    const float sign = facesLeft(unit) ? 1.0f : -1.0f;
    // Only the size of the file's value counts: 0.4 or -0.4 becomes 0.4 for a unit facing left and
    // -0.4 for one facing right. Spawning again therefore cannot flip the stream.
    emission.particle.position.x = sign * std::fabs(emission.particle.position.x);
    emission.particle.velocity.x = sign * std::fabs(emission.particle.velocity.x);
    setProperty(kSide, unit.owner ? static_cast<float>(unit.owner->side) : 1.0f);
    emitter.setInitialiser([this](tq::Particle& particle, ParticleEmitter& from) { emitted(particle, from); });
}

// The rules' end time goes unused; the exit is timed by the stages the entities' machines reach.
void GenericElementalFX::setState(ElementalState next, double /*until*/) {
    // Tests the state being left, so it must stay above the assignment. The capture sound loops
    // and would otherwise run on into the next state.
    if (state == ElementalState::Capturing)
        sound.stop();
    state = next;
    startSideActions(next);
    const double end = followPaths(next);
    if (isFinalState(next)) {
        exitBegun = true;
        // A later final state overwrites this, so a unit that dies after its strike stays until
        // the death's stages are over.
        exitTime = end;
        startFinalState(next);
    }
}

double GenericElementalFX::followPaths(ElementalState next) {
    const double at = now();
    // Starting from now covers a look without entities or machines. With stages ending at 12.5 and
    // 13.0 the result is 13.0, so the slowest entity decides.
    double end = at;
    const char* path = pathOf(next);
    if (!path)
        return end;
    const tq::NameId id = tq::hashString(path);
    for (tq::Entity* entity : entities) {
        tq::AnimationStateMachine* machine = entity->stateMachine();
        if (machine && machine->followPath(id, static_cast<float>(at)))
            end = std::max(end, stageEnd(*machine, at));
    }
    return end;
}

void GenericElementalFX::startSideActions(ElementalState next) {
    switch (next) {
    case ElementalState::Spawning:
        // A unit spawning at 10.0 bursts in the first update at or after 10.25. There is one burst
        // slot, so a final state that begins sooner replaces this burst.
        burstTime = now() + kSpawnBurstDelay;
        burstRepeats = 1;
        queueSound("Spawn", kSoundDelay);
        return;
    case ElementalState::Capturing:
        queueSound("Capture", kSoundDelay);
        return;
    case ElementalState::Fighting:
        // Both fighters hear one fight: side 1's sounds it.
        if (elemental && elemental->owner && elemental->owner->side == 1)
            sound.play(sound.pick("Fight", presentation_->random()), presentation_->effectsGain());
        return;
    case ElementalState::AttackingTower:
        // Sets the count alone; startFinalState sets the time, or leaves the bursts out for a unit
        // without strength.
        burstRepeats = 3;
        return;
    default:
        return;
    }
}

// The first final state bursts and sounds its own: a strike's "Attack", a death's "Die" (unless the
// unit dies unheard, as one replaced or split does); a later one only its "Exit".
void GenericElementalFX::startFinalState(ElementalState next) {
    // A unit striking with strength 0 or less gets neither the strike's bursts nor "Attack", just
    // "Exit".
    const bool spent = next == ElementalState::AttackingTower && elemental && elemental->strength <= 0;
    if (finalSoundDone || spent) {
        queueSound("Exit", kSoundDelay);
    } else if (next == ElementalState::Dead) {
        burstTime = now() + kDeathDelay;
        burstRepeats = 1;
        // Withholds the sound alone; the burst set above still fires.
        if (elemental && !elemental->noKillCredit)
            queueSound("Die", kDeathDelay);
    } else {
        burstTime = now();
        queueSound("Attack", kSoundDelay);
    }
    finalSoundDone = true;
}

// Holds one sound at a time: a new pick replaces one still waiting, while a list that yields
// nothing leaves it in place. Without a sound source nothing is drawn from the generator.
void GenericElementalFX::queueSound(const char* list, float delay) {
    TQ_ASSERT(presentation_);
    if (!sound.source)
        return;
    if (tq::SoundBuffer* picked = sound.pick(list, presentation_->random())) {
        pendingSound = picked;
        pendingDelay = delay;
    }
}

void GenericElementalFX::update() {
    TQ_ASSERT(match_);
    const double at = now();
    // Both conditions are polled each frame, so a sound outlasting the stages keeps the entities
    // in the world until it falls silent.
    if (exitBegun && !finished && at >= exitTime && !sound.playing()) {
        for (const std::unique_ptr<VisualEntityBody>& body : bodies_)
            body->leaveWorld();
        finished = true;
    }
    if (burstTime >= 0 && at >= burstTime) {
        for (int32_t i = 0; i < burstRepeats; ++i)
            burst();
        // Back below 0, so that the bursts fire once and not in every later frame.
        burstTime = -1;
    }
    if (!stopsEmission(state)) {
        if (tq::ParticleSystem* system = emissionSystem(presentation_->particles(), emission))
            emitter.step(frameStep(), *system);
    }
    playPending();
}

void GenericElementalFX::playPending() {
    if (!pendingSound)
        return;
    // Counts down by frames: a delay of 0.1 with steps of 0.04 leaves 0.06, 0.02, then -0.02, and
    // the sound starts in the third update.
    pendingDelay -= frameStep();
    if (pendingDelay > 0)
        return;
    // Whether the sound loops is decided by the state now, not by the one that queued it.
    sound.play(pendingSound, presentation_->effectsGain(), state == ElementalState::Capturing);
    pendingSound = nullptr;
}

tq::EntityInterface* GenericElementalFX::mainEntity() { return entities.empty() ? nullptr : entities.front(); }

// Sets the rate on the "move" state itself, whether or not it is the one playing; machines without
// that state are passed over.
void GenericElementalFX::setMoveSpeed(float ratio) {
    for (tq::Entity* entity : entities) {
        tq::AnimationStateMachine* machine = entity->stateMachine();
        if (tq::AnimationState* moving = machine ? machine->findState(kMoveState) : nullptr)
            moving->rate = ratio;
    }
}

void GenericElementalFX::setCaptureSpeed(float ratio) {
    for (tq::Entity* entity : entities) {
        tq::AnimationStateMachine* machine = entity->stateMachine();
        // Capturing never plays slower than its normal rate: a ratio of 0.5 gives 1, a ratio of 2
        // gives 2.
        if (tq::AnimationState* capturing = machine ? machine->findState(kCaptureState) : nullptr)
            capturing->rate = std::max(ratio, 1.0f);
    }
}

// A second tween starts where the first one stood.
void GenericElementalFX::setGhost(bool ghost) {
    const float target = ghost ? kGhostSeen : 0.0f;
    if (!match_ || !match_->tweens) {
        ghostAlpha = target;
        setProperty(kGhostAlpha, ghostAlpha);
        return;
    }
    // Each step stores the value it shows, which is what makes the next start right: a ghost
    // ending at 0.3 fades from 0.3 to 0, over the full half second.
    tq::launchTween<float>(match_->tweens, ghostTween,
                           {.onUpdate =
                                [this](const float& value, float) {
                                    ghostAlpha = value;
                                    setProperty(kGhostAlpha, value);
                                },
                            .from = ghostAlpha,
                            .to = target,
                            .duration = kGhostTime,
                            .channel = MatchContext::kMatchChannel});
}

// Growth is one way: false changes nothing and does not shrink a giant back.
void GenericElementalFX::setGiant(bool giant) {
    if (!giant)
        return;
    if (!match_ || !match_->tweens || giantTime <= 0) {
        growStep(giantScale);
    } else {
        tq::launchTween<float>(match_->tweens, giantTween,
                               {.onUpdate = [this](const float& value, float) { growStep(value); },
                                .from = 1.0f,
                                .to = giantScale,
                                .duration = giantTime,
                                .easing = giantEasing,
                                .channel = MatchContext::kMatchChannel});
    }
    if (presentation_)
        queueSound("Giant", kDeathDelay);
}

// The unit grows about its middle and rises by half the growth, so that it stays on the ground.
void GenericElementalFX::growStep(float scale) {
    for (tq::Entity* entity : entities) {
        tq::HierarchyTransform& placed = entity->transform();
        placed.scale = {scale, scale, 1};
        // Moves by the change since the last step, which keeps the height the file gave. Going
        // from 1 to 1.1 to 1.25 adds 0.05 and then 0.075, 0.125 in all.
        placed.position.y += (scale - grownScale_) / 2;
        // The fields are written directly, so the version has to be raised by hand.
        ++placed.version;
    }
    // Stored after the loop, since every entity must rise by the same difference.
    grownScale_ = scale;
}

void GenericElementalFX::setFade(bool faded) { setProperty(kFade, faded ? 1.0f : 0.0f); }

void GenericElementalFX::setSoundOn(bool on) { sound.setMuted(!on); }

void GenericElementalFX::setSkin(int32_t skin) { setProperty(kSkinId, static_cast<float>(skin)); }

void GenericElementalFX::setNukeReady(bool ready) { setProperty(kNukeReady, ready ? 1.0f : 0.0f); }

void GenericElementalFX::burst() {
    if (!presentation_ || emission.burstCount == 0)
        return;
    tq::ParticleSystem* system = emissionSystem(presentation_->particles(), emission);
    if (!system)
        return;
    emitter.world();
    emitter.burst(emission.burstCount, *system,
                  [this](tq::Particle& particle, ParticleEmitter& from) { bursted(particle, from); });
}

void GenericElementalFX::emitted(tq::Particle& particle, ParticleEmitter& from) {
    // The common start comes first, as the angle and id below overwrite what it may have set. All
    // of them draw from one generator, so reordering changes the sequence of draws.
    startEmitted(particle, from, emission, presentation_->random(), presentation_->unitJitter());
    particle.sinXAngle = presentation_->random().gaussian();
    if (!emission.ids.empty()) {
        particle.id = pickId(true);
        lastParticleId = particle.id;
    }
}

void GenericElementalFX::bursted(tq::Particle& particle, ParticleEmitter& from) {
    startBurst(particle, from, emission, presentation_->random());
    // Leaves lastParticleId alone, so a burst does not affect which id the stream picks next.
    if (!emission.ids.empty())
        particle.id = pickId(false);
}

// Needs a list that is not empty, which both callers check.
float GenericElementalFX::pickId(bool redraw) {
    const std::vector<float>& ids = emission.ids;
    // Lets the loop end: with ids 2, 2, 5 and 2 emitted last it draws until 5 comes up, but with 2
    // alone it accepts the repeat.
    const bool another = redraw && std::any_of(ids.begin(), ids.end(), [this](float id) { return id != lastParticleId; });
    const auto n = static_cast<float>(ids.size());
    float id = 0;
    do {
        const auto index = static_cast<size_t>(std::floor(std::fabs(n * presentation_->random().unit())));
        // With three ids a draw of 0.5 gives index 1. A draw of exactly 1 would give 3, which the
        // remainder wraps to 0.
        id = ids[index % ids.size()];
    } while (another && id == lastParticleId);
    return id;
}

// Entities without a renderable or a default material are skipped, so a look may mix drawn and
// undrawn ones.
void GenericElementalFX::setProperty(tq::NameId name, float value) {
    for (tq::Entity* entity : entities) {
        tq::Renderable* renderable = entity->renderable();
        if (tq::GLMaterial* material = renderable ? renderable->defaultMaterial() : nullptr)
            material->updateProperty(name, value);
    }
}
