#pragma once

#include "engine/physics/collider.h"

#include <tinyxml2.h>

#include <memory>

namespace tq {

class Resource;
class ResourceManager;

// A new collider from a collider element: its "rid" attribute names the
// shape ("sphere", "box", "alignedbox" or "abox", "construct" or "struct", "plane"), its child
// elements the shape's sizes, "mass", "invertedMass", "transform" and the "physics" material
// reference. Null for no element, no or an empty rid, or a shape it does not know. Numbers
// that do not read keep their defaults; a material reference to anything but a physics
// material gives no material. owner is the resource whose file holds the element: an inline
// material becomes its dependent.
std::unique_ptr<Collider> readCollider(const tinyxml2::XMLElement* element, ResourceManager* manager,
                                       Resource* owner);

} // namespace tq
