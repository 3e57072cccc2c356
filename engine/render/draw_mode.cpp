/*
 * Maps a primitive's name to its OpenGL mode by comparing it with each row of a constant table
 * until one matches.
 */
#include "engine/render/draw_mode.h"

#include <epoxy/gl.h>

#include <utility>

namespace tq {
namespace {

// Alternative spellings are separate rows with the same mode, so accepting another name takes just
// one more row.
constexpr std::pair<std::string_view, uint32_t> kDrawModes[] = {
    {"points", GL_POINTS},
    {"lines", GL_LINES},
    {"line_loop", GL_LINE_LOOP},
    {"lineloop", GL_LINE_LOOP},
    {"line_strip", GL_LINE_STRIP},
    {"linestrip", GL_LINE_STRIP},
    {"triangles", GL_TRIANGLES},
    {"triangle_strip", GL_TRIANGLE_STRIP},
    {"trianglestrip", GL_TRIANGLE_STRIP},
    {"triangle_fan", GL_TRIANGLE_FAN},
    {"trianglefan", GL_TRIANGLE_FAN},
    {"lines_adjacency", GL_LINES_ADJACENCY},
    {"line_strip_adjacency", GL_LINE_STRIP_ADJACENCY},
    {"triangles_adjacency", GL_TRIANGLES_ADJACENCY},
    {"triangle_strip_adjacency", GL_TRIANGLE_STRIP_ADJACENCY},
    {"patches", GL_PATCHES},
};

} // namespace

uint32_t drawModeFromName(std::string_view name) {
    for (const auto& [text, mode] : kDrawModes)
        if (text == name)
            return mode;
    // Empty text matches no row and ends here too, as does "Lines" with its capital.
    return GL_TRIANGLES;
}

} // namespace tq
