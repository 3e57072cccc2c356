#pragma once

#include "engine/render/mesh_data.h"

#include <istream>
#include <string>

// A mesh written as plain text, one statement a line; "#" starts a comment.
//   v <x> <y> <z> [<u> <v>]   a vertex, numbered from 0 in the order given; either every vertex
//                             has texture coordinates or none has
//   material <slot>           the material slot of the triangles that follow (at first 0)
//   joint <index>             the skeleton joint that moves the vertices that follow (at first 0);
//                             a mesh with a joint statement is skinned rigidly, one joint a vertex
//   f <a> <b> <c>             a triangle of three vertex numbers, counter-clockwise seen from
//                             its front
// The mesh gets positions, texture coordinates when given, generated normals, tangents and
// bitangents, the joint indices when a joint was named, the face indices, and one section per material slot (labelled 0, 1, ... in the
// order the slots are first used) whose triangles keep their order.
namespace tq {

// Reads the text into the (empty) mesh; false with a message naming the line at the first error.
bool readMeshText(std::istream& in, MeshData& mesh, std::string& error);

} // namespace tq
