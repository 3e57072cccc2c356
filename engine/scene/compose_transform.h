#pragma once

#include "engine/core/transform.h"

#include <tinyxml2.h>

namespace tq {

// target = base's matrix, then the transform the element describes (none: the identity),
// decomposed into position, scale and rotation; target's version moves on. target may be base.
void composeTransform(Transform& target, const Transform& base, const tinyxml2::XMLElement* element);

} // namespace tq
