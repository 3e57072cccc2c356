#pragma once

#include "engine/physics/collider.h"
#include "engine/physics/frustum.h"
#include "engine/render/mesh_surface.h"
#include "engine/scene/partition_culling.h"

#include <vector>

namespace tq {

using SurfaceNodeList = std::vector<const MeshSurfaceNode*>;

// Collects the nodes of a mesh surface that a shape (a sphere, box, aligned box, frustum or ray;
// any other kind collects nothing) reaches or misses, in tree order. The node boxes lie in the
// surface's frame, so a copy of the shape is moved into that frame (through the full inverse
// of the surface's linked transform, so that scaled entities cull right) instead of moving the
// boxes; a scale is folded into the copy's size, by its largest factor when it is not uniform.
//   inside:  the reached leaves, with or without sections;
//   outside: the leaves with sections below every missed node;
//   both:    every reached node with sections, inner or leaf, inside; the outside as above.
// The list the mode does not use may be null.
void cullSurface(Collider& shape, MeshSurface& surface, CullingMode mode, SurfaceNodeList* inside,
                 SurfaceNodeList* outside);

// The inside walk for a frustum that classifies node boxes: a node wholly inside with sections
// of its own is collected alone, in place of its subtree.
void cullSurfaceClassified(Frustum& frustum, MeshSurface& surface, SurfaceNodeList& inside);

// The leaves with sections of the node's subtree; inner nodes are never collected.
void collectSurfaceLeaves(const MeshSurfaceNode& node, SurfaceNodeList& out);

// Brings up to date on the calling thread what the walks read: the world matrix and inverse of
// the surface's linked transform and the world placement of every node box.
void refreshForCulling(MeshSurface& surface);

} // namespace tq
