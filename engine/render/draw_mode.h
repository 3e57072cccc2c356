#pragma once

#include <cstdint>
#include <string_view>

namespace tq {

// The OpenGL primitive mode a data file names in a "draw" attribute: "points", "lines",
// "line_loop", "line_strip", "triangles", "triangle_strip", "triangle_fan" (the three
// underscored names also without the underscore), "lines_adjacency", "line_strip_adjacency",
// "triangles_adjacency", "triangle_strip_adjacency" and "patches". Names are case-sensitive;
// any other text is GL_TRIANGLES.
uint32_t drawModeFromName(std::string_view name);

} // namespace tq
