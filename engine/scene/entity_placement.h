#pragma once

#include "engine/core/transform.h"

#include <tinyxml2.h>

#include <cstdint>

namespace tq {

class EntityResourceInterface;

// How every entity resource reads where it stands and how it is flagged. The element's
// "transform" child composes with the placement the last read started from, so reading the same
// element again (as the manager does for an entity that is not ready) lands in the same place,
// unless the entity was moved in between. A deferred load (state 7) reads none of it, so an
// entity streamed out and in keeps its place.
class EntityPlacement {
public:
    // The render and event flags from the element's attributes, then the transform.
    void read(EntityResourceInterface& entity, Transform& transform, const tinyxml2::XMLElement* element);

private:
    // The placement the last read composed with, and the transform's version right after.
    Transform placement_;
    uint64_t composedVersion_ = 0;
};

} // namespace tq
