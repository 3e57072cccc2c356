/*
 * Reads an entity's flags and placement from XML so that repeated reads do not add up.
 */
#include "engine/scene/entity_placement.h"

#include "engine/render/render_flags.h"
#include "engine/scene/compose_transform.h"
#include "engine/scene/entity_resource_interface.h"

namespace tq {

void EntityPlacement::read(EntityResourceInterface& entity, Transform& transform, const tinyxml2::XMLElement* element) {
    if (entity.state() == ResourceState::LoadDeferred)
        return;
    entity.renderFlags = readRenderFlags(element);
    entity.eventFlags = readEventFlags(element);
    // A changed version means the entity moved since the last read, so where it stands becomes the
    // new base. Otherwise the old base serves again: an offset of 5 read twice stays 5, not 10.
    if (transform.version != composedVersion_)
        placement_ = transform;
    composeTransform(transform, placement_, element->FirstChildElement("transform"));
    composedVersion_ = transform.version;
}

} // namespace tq
