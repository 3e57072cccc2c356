#pragma once

#include "engine/physics/overlap_tests.h"

namespace tq {

// Each culling shape against the aligned box of a tree node: non-zero when it reaches the box.
inline int shapeReachesBox(Sphere& shape, AlignedBox& box) { return overlapSphereAlignedBox(shape, box); }
inline int shapeReachesBox(Box& shape, AlignedBox& box) { return overlapBoxes(shape, box); }
inline int shapeReachesBox(AlignedBox& shape, AlignedBox& box) { return overlapAlignedBoxes(shape, box); }
inline int shapeReachesBox(Frustum& shape, AlignedBox& box) { return overlapFrustumAlignedBox(shape, box); }
inline int shapeReachesBox(Ray& shape, AlignedBox& box) { return intersectRayAlignedBox(shape, box); }

// Calls visit with the shape as its own class when it is one of the five culling shapes (a
// sphere, box, aligned box, frustum or ray); false, calling nothing, for any other kind.
template <class Visit>
bool visitCullingShape(Collider& shape, Visit&& visit) {
    switch (shape.kind()) {
    case kSphereKind:
        visit(static_cast<Sphere&>(shape));
        return true;
    case kBoxKind:
        visit(static_cast<Box&>(shape));
        return true;
    case kAlignedBoxKind:
        visit(static_cast<AlignedBox&>(shape));
        return true;
    case kFrustumKind:
        visit(static_cast<Frustum&>(shape));
        return true;
    case kRayKind:
        visit(static_cast<Ray&>(shape));
        return true;
    default:
        return false;
    }
}

} // namespace tq
