#pragma once

#include "game/presentation/look_sound.h"
#include "game/presentation/particle_emission.h"
#include "game/rules/attachment_fx.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tq {
class Entity;
}

class GamePresentation;
class MatchContext;
class VisualEntityBody;

// The visual an effect shows on a unit or a tower: entities entering with their "enterstage" and
// leaving by their "to_exitstage" path, hung on the holder or on one of its joints, particles
// streaming from the holder while its unit is neither frozen, landing nor dead, a burst on the
// exit, and "Entry" and "Exit" sounds.
//
//   <attachment rid="GenericAttachmentFX">
//     <entity rid="Entity">...</entity>                (any number, in order)
//     <attachTo bone="head" offsetid="0"/>             (no bone: the holder itself)
//     <particles .../>                                 (see ParticleEmission; "id" is one picture)
//     <soundsource rid="SoundSource">...</soundsource>
//     <soundtable rid="file://data/audio/sfx/attach/boon.xml"/>
//   </attachment>
// A "particles" "system" other than 0 or 1 refuses the file (one log line). The presentation makes
// an instance per holder, binds it to its match and reads it; its entities join the shown units
// and the match's "Effects" group while it shows. Draws come from the presentation's generator.
// Finished once the exit stages are over and the sound has stopped. Game thread only.
class GenericAttachmentFX : public AttachmentFX {
    TQ_RESOURCE_CLASS(GenericAttachmentFX)

    GenericAttachmentFX();
    // Stops the sound and takes the entities out of the world.
    ~GenericAttachmentFX() override;

    bool isKindOf(tq::TypeId id) const override { return id == kTypeId || AttachmentFX::isKindOf(id); }
    // Empties the entity list; the entities themselves go with the resource base.
    void clear() override;
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;

    // The presentation and match the visual shows in, before it reads.
    void bind(GamePresentation& presentation, MatchContext& match);

    void attachToTransform(tq::HierarchyTransform* parent) override;
    void enter(Elemental* unit, int64_t side, ForceMirror mirror) override;
    void exit() override;
    void setUnitState(int32_t state, Elemental* unit) override;
    void update() override;
    bool isFinished() const override { return finished; }
    void setEmitOffset(const tq::Vector3& offset) override;
    void applyTransform(tq::Transform& transform) override;
    uint64_t attachToEntity(tq::EntityInterface* entity, std::string_view bone) override;
    uint64_t attach(tq::EntityInterface* entity) override { return attachToEntity(entity, bone); }
    void setMuted(bool muted) override;
    void emitParticles(uint32_t particleId) override;

    // Owned by the resource base, in file order.
    std::vector<tq::Entity*> entities;
    LookSound sound;
    std::string bone;
    uint64_t offsetId = 0;
    // The match time the exit stages end; meaningful once the exit has begun.
    double exitTime = 0;
    bool exitBegun = false;
    bool finished = false;
    ParticleEmitter emitter;
    ParticleEmission emission;
    int32_t unitState = 0;

private:
    double now() const;
    void emitted(tq::Particle& particle, ParticleEmitter& from);
    void burst(uint64_t count, const ParticleEmitter::Initialiser& fill);
    void playSound(const char* list);
    // Out of the world: the bodies go before the entities they show.
    void dropBodies();

    GamePresentation* presentation_ = nullptr;
    MatchContext* match_ = nullptr;
    std::vector<std::unique_ptr<VisualEntityBody>> bodies_;
};
