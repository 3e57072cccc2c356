#pragma once

#include "engine/core/transform.h"

#include <tinyxml2.h>

namespace tq {

// A transform from an XML element whose "type" attribute names the layout of its text:
//   "matrix": up to 16 numbers, row-major; entries not given keep the identity's values.
//   "euler":  position x y z, rotation angles about x, y and z in radians, scale x y z; entries
//             not given default to 0, 0 and 1.
// Commas count as spaces; reading stops at the first text that is not a number. No element, or
// any other type, gives the identity. The result's caches are not current.
Transform readTransform(const tinyxml2::XMLElement* element);

} // namespace tq
