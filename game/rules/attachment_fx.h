#pragma once

#include "engine/core/resource.h"
#include "engine/core/vector.h"

#include <cstdint>
#include <string_view>

namespace tq {
class EntityInterface;
class HierarchyTransform;
class Transform;
} // namespace tq

class Elemental;

// Where an effect's attachment visual is shown: on a unit, or on a side's tower.
enum class AttachmentSite : bool { Unit, Tower };
// Whether entering mirrors the visual whatever way its unit faces: a unit that turned round enters
// its visuals again mirrored.
enum class ForceMirror : bool { No, Yes };

// An effect's visual shown on a unit or on a tower: entities hung on it (or on one of its joints),
// a stream of particles and a sound. A fresh instance per unit or tower, made by the presentation
// and owned by what it is shown on, which updates it every frame and deletes it once it has
// finished. Headless, effects make none. Game thread only.
class AttachmentFX : public tq::Resource {
public:
    static constexpr tq::TypeId kTypeId = tq::makeTag("AFXI");

    bool isKindOf(tq::TypeId id) const override { return id == kTypeId; }

    // The entities, the emitter and the sound source follow the transform.
    virtual void attachToTransform(tq::HierarchyTransform* parent) = 0;
    // Shows the visual on the unit (or, for a null unit, on the tower of the side); a unit that
    // turned round enters it again with a forced mirror.
    virtual void enter(Elemental* unit, int64_t side, ForceMirror mirror) = 0;
    // Plays the exit and its burst; nothing once the exit has begun.
    virtual void exit() = 0;
    // The unit's new state; its death (12) exits the visual.
    virtual void setUnitState(int32_t state, Elemental* unit) = 0;
    virtual void update() = 0;
    virtual bool isFinished() const = 0;
    // Where the particles start, from the emission point.
    virtual void setEmitOffset(const tq::Vector3& offset) = 0;
    // Places every entity by the transform after its own placement.
    virtual void applyTransform(tq::Transform& transform) = 0;
    // Hangs the entities on the entity, or on its joint of that name (an entity whose joint is
    // missing stays as it was); the particles start from the entity. The attachment transform it
    // asks for, by index.
    virtual uint64_t attachToEntity(tq::EntityInterface* entity, std::string_view bone) = 0;
    // attachToEntity with the visual's own bone.
    virtual uint64_t attach(tq::EntityInterface* entity) = 0;
    virtual void setMuted(bool muted) = 0;
    // A burst of the visual's exit count of particles, each showing the particle picture.
    virtual void emitParticles(uint32_t particleId) = 0;
};
