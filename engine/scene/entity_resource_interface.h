#pragma once

#include "engine/core/name_id.h"
#include "engine/core/resource.h"
#include "engine/render/render_flags.h"
#include "engine/scene/entity_interface.h"

namespace tq {

// An entity that is also a resource: what world areas hold as their entity items. Every class
// of it answers the family "ERI_", by which areas accept an item as an entity, and reads as
// ready only once loaded (state 1). Its render flags are its draw part's, 0xC1 when made.
class EntityResourceInterface : public EntityInterface, public Resource {
public:
    static constexpr TypeId kTypeId = makeTag("ERI_");

    TypeId typeId() const override { return kTypeId; }
    bool isKindOf(TypeId id) const override { return id == kTypeId; }
    bool isReady() const override { return state() == ResourceState::Loaded; }

    // Name id given by the world area that holds the entity; 0 until then.
    NameId id = 0;
    EventFlags eventFlags = 0;
};

} // namespace tq
