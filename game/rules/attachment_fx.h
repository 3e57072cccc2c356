#pragma once

#include "engine/core/resource.h"
#include "engine/core/vector.h"

#include <cstdint>

namespace tq {
class EntityInterface;
class Transform;
} // namespace tq

class Elemental;

// Where an effect's attachment visual is shown: on a unit, or on a side's tower.
enum class AttachmentSite : bool { Unit, Tower };

// An effect's visual shown on a unit or on a tower: a fresh instance per unit or tower, made by the
// presentation and owned by what it is shown on, which deletes it once it has finished. The match
// presentation implements it; headless, effects make none. Game thread only.
class AttachmentFX : public tq::Resource {
public:
    static constexpr tq::TypeId kTypeId = tq::makeTag("AFXI");

    bool isKindOf(tq::TypeId id) const override { return id == kTypeId; }

    // Shows on the unit (or tower, for a null unit) of the side; again: re-entering after a turn.
    virtual void enter(Elemental* unit, int side, bool again) = 0;
    virtual void exit(Elemental* unit) = 0;
    virtual void unitStateChanged(int32_t state, Elemental* unit) = 0;
    virtual void update() = 0;
    virtual bool isFinished() const = 0;
    // Which of the unit's attachment transforms (counted from 1) it hangs on, given the look's
    // attachment target.
    virtual int chooseAttachment(tq::EntityInterface* target) = 0;
    virtual void setOffset(const tq::Vector3& offset) = 0;
    virtual void setAttachTransform(const tq::Transform& transform) = 0;
    // A tower's visual follows the tower's transform.
    virtual void setParentTransform(tq::Transform* parent) = 0;
};
