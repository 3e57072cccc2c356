#pragma once

#include "engine/physics/mesh_collider.h"
#include "engine/render/mesh_data.h"
#include "engine/render/mesh_surface.h"

namespace tq {

// Fills the mesh collider with the triangles of a surface built over the mesh (surface_builder.h):
// the same box tree, each leaf holding the triangles of its sections, read from the mesh's
// positions through its (reordered) face indices.
void buildCollider(MeshData& mesh, MeshSurfaceNode& surface, MeshCollider& collider);

} // namespace tq
