#pragma once

#include "engine/core/hierarchy_transform.h"
#include "engine/core/name_id.h"
#include "engine/core/resource.h"
#include "engine/physics/collisionable_interface.h"

namespace tq {

class Collider;

// A volume placed in a world area that reacts to what enters it. The engine has no trigger
// class of its own: trigger groups and trigger items work with any resource class that answers
// the family "TRI_" and implements this.
class TriggerInterface : public EventInterface, public Resource {
public:
    static constexpr TypeId kTypeId = makeTag("TRI_");

    bool isKindOf(TypeId id) const override { return id == kTypeId; }

    virtual HierarchyTransform& transform() = 0;
    // What partitions place the trigger by.
    virtual Collider& volumeCollider() = 0;

    // Name id given by the world area that holds the trigger; 0 until then.
    NameId id = 0;
};

} // namespace tq
