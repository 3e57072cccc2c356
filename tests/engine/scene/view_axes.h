#pragma once

#include "engine/core/transform.h"
#include "engine/core/vector.h"

namespace tq::test {

// Row r of the world rotation of a camera or light: 0 its right, 1 its up, 2 its back axis.
inline Vector3 worldAxis(Transform& placed, int r) {
    Transform& world = placed.world();
    world.currentMatrix();
    return world.rotationMatrix.row(r);
}

// The world direction a camera looks along, or a light shines along: its -z axis.
inline Vector3 lookDirection(Transform& placed) { return worldAxis(placed, 2) * -1.0f; }

inline Vector3 upDirection(Transform& placed) { return worldAxis(placed, 1); }

} // namespace tq::test
