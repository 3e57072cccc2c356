#pragma once

#include "engine/core/resource.h"
#include "game/rules/elemental_state.h"

#include <cstdint>

namespace tq {
class EntityInterface;
class HierarchyTransform;
} // namespace tq

class Elemental;

// A unit's look: the animated model, sounds and particles that turn the unit's states into
// something seen and heard, and the visual modifiers effects put on a unit. The presentation makes
// it for each unit from the unit's definition ("gfx"), and the unit drives it for its whole life.
// The rules time every state: the look plays each to the end it is given and
// never holds the unit, so a windowed match and a headless one play alike. StubElementalFX stands
// in headless. Game thread only.
class ElementalFX : public tq::Resource {
public:
    static constexpr tq::TypeId kTypeId = tq::makeTag("EFXI");

    bool isKindOf(tq::TypeId id) const override { return id == kTypeId; }

    // Every entity, the emitter and the sound source follow the transform.
    virtual void attachToTransform(tq::HierarchyTransform* parent) = 0;
    // Binds the look to the unit and puts it into the world; again when the unit turns round.
    virtual void spawn(Elemental& unit) = 0;
    // Plays the unit's new state so that it ends at `until` (a match time; now for an untimed
    // state). After a final state the look leaves the world by then.
    virtual void setState(ElementalState state, double until) = 0;
    virtual void update() = 0;
    // What attachment visuals hang on; null without entities.
    virtual tq::EntityInterface* mainEntity() = 0;
    // Animation speeds of walking and capturing, as ratios to the definition's.
    virtual void setMoveSpeed(float ratio) = 0;
    virtual void setCaptureSpeed(float ratio) = 0;
    // The see-through look of a ghost, which neither fights nor is hit.
    virtual void setGhost(bool ghost) = 0;
    // Grows the unit into a giant; false does nothing.
    virtual void setGiant(bool giant) = 0;
    // The faded look of a unit that cannot capture.
    virtual void setFade(bool faded) = 0;
    virtual void setSoundOn(bool on) = 0;
    virtual void setSkin(int32_t skin) = 0;
    // The burst of particles at the end of a match.
    virtual void burst() {}
    // The Tempest's strike-ready look.
    virtual void setNukeReady(bool /*ready*/) {}
};
