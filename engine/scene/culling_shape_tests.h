#pragma once

#include "engine/physics/overlap_tests.h"

namespace tq {

// Each culling shape against the aligned box of a tree node: non-zero when it reaches the box.
inline int shapeReachesBox(Sphere& shape, AlignedBox& box) { return overlapSphereAlignedBox(shape, box); }
inline int shapeReachesBox(Box& shape, AlignedBox& box) { return overlapBoxes(shape, box); }
inline int shapeReachesBox(AlignedBox& shape, AlignedBox& box) { return overlapAlignedBoxes(shape, box); }
inline int shapeReachesBox(Frustum& shape, AlignedBox& box) { return overlapFrustumAlignedBox(shape, box); }
inline int shapeReachesBox(Ray& shape, AlignedBox& box) { return intersectRayAlignedBox(shape, box); }

} // namespace tq
