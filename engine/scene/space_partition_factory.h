#pragma once

#include "engine/scene/space_partition.h"

#include <tinyxml2.h>

#include <memory>
#include <string_view>

namespace tq {

// A new default partition of the kind named "bsp", "bsph", "bvh", "linear" or "quadtree", in
// any mix of cases; null for any other name. Made for the four element types.
template <class T>
std::unique_ptr<SpacePartition<T>> createSpacePartition(std::string_view typeName);

// The partition a "group" element describes: of the kind its "type" attribute names,
// configured by the element (a kind whose configuration is missing keeps its defaults). Null
// without an element, without "type", or for a type that names no kind.
template <class T>
std::unique_ptr<SpacePartition<T>> readSpacePartition(const tinyxml2::XMLElement* element);

} // namespace tq
