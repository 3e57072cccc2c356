/*
 * Runs one effect visual on its holder, from entry to the end of its exit. It is bound first, then
 * read, then hung on a holder; enter places the entities in the match and starts their animation,
 * update streams particles, and exit starts the leaving paths, a burst and a sound. The holder's
 * state, kept in unitState, pauses the stream or begins the exit. Once the exit time has passed
 * and the sound has ended, update takes the bodies out and sets finished.
 */
#include "game/presentation/generic_attachment_fx.h"

#include "engine/animation/animation_state_machine.h"
#include "engine/core/assert.h"
#include "engine/core/game_clock.h"
#include "engine/core/name_id.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/physics/physics_actor.h"
#include "engine/scene/entity.h"
#include "game/presentation/game_presentation.h"
#include "game/presentation/look_entities.h"
#include "game/presentation/visual_entity_body.h"
#include "game/rules/elemental.h"
#include "game/rules/game_player.h"
#include "game/rules/match_context.h"

#include <tinyxml2.h>

#include <algorithm>

TQ_REGISTER_RESOURCE(GenericAttachmentFX);

namespace {

const tq::NameId kEnterStage = tq::hashString("enterstage");
const tq::NameId kToExitStage = tq::hashString("to_exitstage");

// States in which the holder's visuals emit nothing: frozen, landing, dead.
bool stopsEmission(int32_t state) { return state == 9 || state == 10 || state == 12; }


// A unit without a physics actor counts as standing still, so its particles are not mirrored in
// enter.
float velocityX(Elemental& unit) {
    const tq::PhysicsActor* actor = unit.physicsActor();
    return actor ? actor->linearVelocity.x : 0.0f;
}

} // namespace

// The functions read emission when the emitter asks, so values read from the file later still take
// effect. They hold this, so a copied or moved emitter would go on reading the object it came
// from.
GenericAttachmentFX::GenericAttachmentFX() {
    emitter.rateFunction = [this](ParticleEmitter&, float) { return emission.rate; };
    emitter.countFunction = [this](ParticleEmitter&, float) { return emission.count; };
}

GenericAttachmentFX::~GenericAttachmentFX() {
    sound.stop();
    dropBodies();
}

void GenericAttachmentFX::clear() {
    // Bodies pair with entities by index, so both lists are emptied together, bodies first.
    dropBodies();
    entities.clear();
    sound = {};
}

void GenericAttachmentFX::dropBodies() { bodies_.clear(); }

void GenericAttachmentFX::bind(GamePresentation& presentation, MatchContext& match) {
    presentation_ = &presentation;
    match_ = &match;
}

tq::ResourceState GenericAttachmentFX::readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) {
    if (!manager)
        return tq::ResourceState::Refused;
    // The particles are read before the entities, so a refused file has added no entities or
    // bodies.
    if (!readParticleEmission(element->FirstChildElement("particles"), ParticleIds::One, emission, getPath()))
        return tq::ResourceState::Refused;
    if (const tinyxml2::XMLElement* attachTo = element->FirstChildElement("attachTo")) {
        // An attachTo without a bone clears the name, which means the holder itself. An offsetid
        // that is missing or no number leaves offsetId as it was.
        const char* named = attachTo->Attribute("bone");
        bone = named ? named : "";
        uint32_t index = 0;
        if (attachTo->QueryUnsignedAttribute("offsetid", &index) == tinyxml2::XML_SUCCESS)
            offsetId = index;
    }
    entities = readLookEntities(*element, *manager, *this);
    // Without a presentation the entities are read but get no bodies, which is why enter checks
    // the index against bodies_.
    if (presentation_)
        bodies_ = makeLookBodies(entities, *presentation_);
    sound.read(*element, *manager, *this);
    return tq::ResourceState::Loaded;
}

double GenericAttachmentFX::now() const { return match_ ? match_->matchTime() : 0.0; }

void GenericAttachmentFX::attachToTransform(tq::HierarchyTransform* parent) {
    for (tq::Entity* entity : entities)
        entity->transform().setParent(parent);
    emitter.setParent(parent);
    sound.follow(parent);
}

void GenericAttachmentFX::enter(Elemental* unit, int64_t side, ForceMirror mirror) {
    TQ_ASSERT(match_);
    finished = false;
    // A unit decides by the way it faces, whatever its side; the side counts just when there is no
    // unit, as on a tower. ForceMirror::Yes mirrors in either case.
    const bool left = (unit && facesLeft(*unit)) || mirror == ForceMirror::Yes || (!unit && side == 2);
    const auto at = static_cast<float>(now());
    for (size_t i = 0; i < entities.size(); ++i) {
        tq::HierarchyTransform& placed = entities[i]->transform();
        if (left) {
            // The mirrored axis depends on what the entity hangs on: z on the holder itself, x on
            // a joint. Without a bone, a z of 0.3 becomes -0.3 and x stays.
            float& mirrored = bone.empty() ? placed.position.z : placed.position.x;
            mirrored = -mirrored;
            ++placed.version;
        }
        if (i < bodies_.size()) {
            // Leaving first lets an enter on a visual already shown start from outside the world.
            bodies_[i]->leaveWorld();
            bodies_[i]->enterWorld(*match_);
        }
        if (tq::AnimationStateMachine* machine = entities[i]->stateMachine())
            machine->goToState(kEnterStage, at);
    }
    // Particles mirror by the unit's motion, not by its facing: a start velocity of 2 along x
    // becomes -2 when the unit moves left. This changes emission itself, which the exit burst uses
    // too.
    if (unit && velocityX(*unit) < 0) {
        emission.particle.position.x = -emission.particle.position.x;
        emission.particle.velocity.x = -emission.particle.velocity.x;
    }
    emitter.setInitialiser([this](tq::Particle& particle, ParticleEmitter& from) { emitted(particle, from); });
    // The state is handed on after the entities are placed, because state 12 begins the exit at
    // once and that sends them along their exit paths.
    if (unit)
        setUnitState(static_cast<int32_t>(unit->state), unit);
    playSound("Entry");
}

// An exit stage that never ends adds nothing to the exit's time.
void GenericAttachmentFX::exit() {
    // Both the owner and a unit's death can begin the exit; a second call would push exitTime back
    // and repeat the burst and the sound.
    if (exitBegun)
        return;
    exitBegun = true;
    const double begun = now();
    exitTime = begun;
    for (tq::Entity* entity : entities) {
        tq::AnimationStateMachine* machine = entity->stateMachine();
        if (!machine || !machine->followPath(kToExitStage, static_cast<float>(begun)))
            continue;
        // The longest stage decides: begun at 10 with stages ending at 10.5 and 11.2, the exit
        // ends at 11.2. Entities without a machine or without the path add nothing.
        exitTime = std::max(exitTime, stageEnd(*machine, begun));
    }
    burst(emission.burstCount, [this](tq::Particle& particle, ParticleEmitter& from) {
        startBurst(particle, from, emission, presentation_->random());
    });
    playSound("Exit");
}

void GenericAttachmentFX::setUnitState(int32_t state, Elemental*) {
    unitState = state;
    if (state == 12)
        exit();
}

void GenericAttachmentFX::update() {
    TQ_ASSERT(match_);
    // The bodies stay until both the stages and the sound are over: with exitTime 11.2 and a sound
    // lasting to 12, they go at the first update from 12 on.
    if (exitBegun && now() >= exitTime && !sound.playing() && !finished) {
        dropBodies();
        finished = true;
    }
    if (stopsEmission(unitState))
        return;
    if (tq::ParticleSystem* system = emissionSystem(presentation_->particles(), emission))
        emitter.step(match_->matchChannel().deltaF, *system);
}

// Replaces the start position read from the file. An enter that comes later, with a unit moving
// left, still mirrors its x.
void GenericAttachmentFX::setEmitOffset(const tq::Vector3& offset) { emission.particle.position = offset; }

void GenericAttachmentFX::applyTransform(tq::Transform& transform) {
    for (tq::Entity* entity : entities)
        composeLocal(entity->transform(), transform);
}

uint64_t GenericAttachmentFX::attachToEntity(tq::EntityInterface* entity, std::string_view boneName) {
    if (!entity)
        return offsetId;
    const tq::NameId joint = tq::hashString(boneName);
    for (tq::Entity* own : entities) {
        if (boneName.empty())
            own->transform().setParent(&entity->transform());
        else
            entity->attachToJoint(own, joint);
    }
    // The emitter hangs on the holder's transform even when the entities hang on a joint, so
    // particles do not follow the bone.
    emitter.setParent(&entity->transform());
    return offsetId;
}

void GenericAttachmentFX::setMuted(bool value) { sound.setMuted(value); }

void GenericAttachmentFX::emitParticles(uint32_t particleId) {
    const auto id = static_cast<float>(particleId);
    burst(emission.burstCount, [this, id](tq::Particle& particle, ParticleEmitter& from) {
        startBurst(particle, from, emission, presentation_->random());
        // Set after startBurst, so that the caller's picture holds whatever startBurst wrote.
        particle.id = id;
    });
}

void GenericAttachmentFX::emitted(tq::Particle& particle, ParticleEmitter& from) {
    startEmitted(particle, from, emission, presentation_->random(), presentation_->attachmentJitter());
}

void GenericAttachmentFX::burst(uint64_t count, const ParticleEmitter::Initialiser& fill) {
    TQ_ASSERT(presentation_);
    tq::ParticleSystem* system = emissionSystem(presentation_->particles(), emission);
    if (!system || count == 0)
        return;
    emitter.world();
    emitter.burst(count, *system, fill);
}

void GenericAttachmentFX::playSound(const char* list) {
    TQ_ASSERT(presentation_);
    sound.play(sound.pick(list, presentation_->random()), presentation_->effectsGain());
}
