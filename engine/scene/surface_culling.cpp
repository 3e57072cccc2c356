/*
 * Culls the node tree of a mesh surface against a shape. The shape is copied and moved into the
 * surface's own frame once, so the node boxes can be tested where they stand; the walk then fills
 * an inside list, an outside list or both, depending on the mode. Frustums also have a classified
 * walk that takes some subtrees without testing every node. refreshForCulling brings the surface's
 * inverse matrix and node boxes up to date and belongs before the walks.
 */
#include "engine/scene/surface_culling.h"

#include "engine/scene/culling_shape_tests.h"

#include <algorithm>
#include <cmath>

namespace tq {
namespace {

// The world placement of the surface's frame: the linked transform's world, else the origin.
Transform* surfaceWorld(MeshSurface& surface) {
    Transform* linked = surface.LinkedTransform::transform();
    return linked ? &linked->world() : nullptr;
}

// The shape's placement in the surface's frame, split into a rigid part and the largest scale
// factor, which the moved copy takes into its size since colliders place themselves rigidly.
struct MovedFrame {
    Transform rigid;
    float scale = 1;
};

MovedFrame frameOf(Collider& shape, MeshSurface& surface) {
    Matrix4x4 placement = shape.worldTransform().currentMatrix();
    if (Transform* world = surfaceWorld(surface))
        placement = placement * world->inverseMatrix();
    MovedFrame frame{Transform(placement)};
    // Factors of 1, 2 and 4 give a scale of 4, while the rigid part goes back to 1 on each axis.
    frame.scale = std::max({frame.rigid.scale.x, frame.rigid.scale.y, frame.rigid.scale.z});
    frame.rigid.scale = {1, 1, 1};
    return frame;
}

void scaleShape(Sphere& sphere, float s) { sphere.radius *= s; }
void scaleShape(Box& box, float s) { box.setHalfLengths(box.halfLengths * s); }
void scaleShape(AlignedBox& box, float s) { box.setHalfLengths(box.givenHalfLengths * s); }
void scaleShape(Ray& ray, float s) {
    if (ray.length >= 0)
        ray.length *= s;
}
void scaleShape(Frustum& frustum, float s) {
    // The plane distances are stored negated. Angle and aspect are ratios that size does not
    // change, so only the distances are scaled: near 1 with half height 1 gives an angle of pi /
    // 2, and scale 2 moves near to 2 with half height 2.
    const float near = -frustum.minusNear;
    const float far = -frustum.minusFar;
    frustum.setPerspective(2 * std::atan(frustum.nearHalfHeight / near), frustum.nearHalfWidth / frustum.nearHalfHeight,
                           near * s, far * s);
}

// A private copy of the shape, placed in the surface's frame; false when the frame has no size.
template <class Shape>
bool moveInto(Shape& copy, MeshSurface& surface) {
    MovedFrame frame = frameOf(copy, surface);
    // The negated comparison rejects NaN as well as zero.
    if (!(frame.scale > 0) || !std::isfinite(frame.scale))
        return false;
    // frameOf has already read the world placement, which needs the old parent. From here the copy
    // must stand alone, or its new transform would count from that parent.
    copy.attachTo(nullptr);
    if (frame.scale != 1)
        scaleShape(copy, frame.scale);
    copy.setTransform(frame.rigid);
    return true;
}

template <class Shape>
class SurfaceWalk {
public:
    SurfaceWalk(Shape& shape, SurfaceNodeList* inside, SurfaceNodeList* outside)
        : shape_(shape), inside_(inside), outside_(outside) {}

    void cullInside(MeshSurfaceNode& node) {
        if (!shapeReachesBox(shape_, node.bounds))
            return;
        if (node.children.empty()) {
            inside_->push_back(&node);
            return;
        }
        for (auto& child : node.children)
            cullInside(*child);
    }

    // A reached leaf adds nothing. A missed node adds the leaves below it untested, which relies
    // on its box enclosing theirs.
    void cullOutside(MeshSurfaceNode& node) {
        if (!shapeReachesBox(shape_, node.bounds)) {
            collectSurfaceLeaves(node, *outside_);
            return;
        }
        for (auto& child : node.children)
            cullOutside(*child);
    }

    void cullBoth(MeshSurfaceNode& node) {
        if (!shapeReachesBox(shape_, node.bounds)) {
            collectSurfaceLeaves(node, *outside_);
            return;
        }
        if (!node.sections.empty())
            inside_->push_back(&node);
        for (auto& child : node.children)
            cullBoth(*child);
    }

private:
    Shape& shape_;
    SurfaceNodeList* inside_;
    SurfaceNodeList* outside_;
};

template <class Shape>
void cullMoved(const Shape& shape, MeshSurface& surface, CullingMode mode, SurfaceNodeList* inside,
               SurfaceNodeList* outside) {
    Shape moved(shape);
    if (!moveInto(moved, surface))
        return;
    SurfaceWalk<Shape> walk(moved, inside, outside);
    // Only the list that the mode fills is dereferenced, so the other may be null; mode 0 needs
    // both.
    if (mode > 0)
        walk.cullInside(surface);
    else if (mode < 0)
        walk.cullOutside(surface);
    else
        walk.cullBoth(surface);
}

void cullClassified(Frustum& frustum, MeshSurfaceNode& node, SurfaceNodeList& inside) {
    const int place = frustum.classifyAlignedBox(node.bounds);
    if (place == 0)
        return;
    // Only class 1 is split further, and a leaf of that class is taken whole. For other nonzero
    // classes the node's own sections stand for its subtree, and the leaves are gathered only when
    // it has none.
    if (place == 1 && !node.children.empty()) {
        for (auto& child : node.children)
            cullClassified(frustum, *child, inside);
        return;
    }
    if (!node.sections.empty())
        inside.push_back(&node);
    else
        collectSurfaceLeaves(node, inside);
}

void refreshNodeBoxes(MeshSurfaceNode& node) {
    refreshForCulling(node.bounds);
    for (auto& child : node.children)
        refreshNodeBoxes(*child);
}

} // namespace

void cullSurface(Collider& shape, MeshSurface& surface, CullingMode mode, SurfaceNodeList* inside,
                 SurfaceNodeList* outside) {
    // The visitor passes on the shape's concrete type, which selects the matching scaleShape at
    // compile time.
    visitCullingShape(shape, [&](auto& exact) { cullMoved(exact, surface, mode, inside, outside); });
}

void cullSurfaceClassified(Frustum& frustum, MeshSurface& surface, SurfaceNodeList& inside) {
    Frustum moved(frustum);
    if (moveInto(moved, surface))
        cullClassified(moved, surface, inside);
}

void collectSurfaceLeaves(const MeshSurfaceNode& node, SurfaceNodeList& out) {
    if (node.children.empty()) {
        if (!node.sections.empty())
            out.push_back(&node);
        return;
    }
    for (const auto& child : node.children)
        collectSurfaceLeaves(*child, out);
}

void refreshForCulling(MeshSurface& surface) {
    // The result is dropped: the call is made so that the inverse frameOf asks for is already
    // worked out.
    if (Transform* world = surfaceWorld(surface))
        world->inverseMatrix();
    refreshNodeBoxes(surface);
}

} // namespace tq
