#pragma once

#include "engine/render/mesh_data.h"
#include "engine/render/mesh_surface.h"

#include <cstdint>
#include <string>

namespace tq {

// Builds a surface's box tree over a mesh and makes the mesh's index list fit it. Triangles are
// split among up to eight children by which side of the box centre their centroid lies on, until
// a node holds at most leafTriangles (or no split separates them, or the tree is 16 deep). Each
// box bounds the triangles below it; a child's centre is stored relative to its parent's.
//
// Only leaves hold sections: per leaf, one section per material slot (in the order the slots
// first appear there), each triangle taking the slot of the first mesh section that holds it, 0
// when none does. The mesh's face indices are reordered so that each section's triangles lie
// together, and its sections become the leaves' sections in tree order, labelled 0, 1, ...
// False with a message, nothing changed, when the mesh has no triangles over x, y, z positions.
bool buildSurface(MeshData& mesh, MeshSurface& surface, uint32_t leafTriangles, std::string& error);

} // namespace tq
