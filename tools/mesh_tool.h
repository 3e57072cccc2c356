#pragma once

#include <ostream>

namespace tq {

// The mesh tool, given its command-line words (the first being the program's name):
//   tq-meshtool mesh <text mesh> <output.lmva> [options]
//   tq-meshtool primitive <type> <output.lmva> [<attribute>=<value> ...] [options]
// Writes the LMVA file of a text mesh (mesh_text.h) or of a built-in shape ("quad", "cube",
// "sphere", "plane", "pyramid", with the attributes a "primitive" element takes, such as
// samplesx=4), header included, so that the engine loads it. Options:
//   --surface <output.srfm>   also writes the surface's box tree (surface_builder.h); the mesh
//                             file then holds the index order and the sections that fit it
//   --collider <output.scvp>  also writes a mesh collider of the mesh's triangles over the same
//                             box tree (collider_builder.h); the mesh file is reordered as above
//   --leaf <triangles>        the most triangles a leaf of the tree holds (default 64)
// Mistakes go to the error stream. Returns the exit status: 0 when written, 1 when the input or
// a file fails, 2 for wrong usage.
int runMeshTool(int argc, const char* const* argv, std::ostream& errors);

} // namespace tq
