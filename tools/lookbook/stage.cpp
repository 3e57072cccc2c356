/*
 * Places a scene's camera and paints flat world rectangles by clearing a scissored part of the
 * picture, which needs no shader or geometry.
 */
#include "tools/lookbook/scene.h"

#include "engine/core/matrix.h"
#include "engine/render/transform_state.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

namespace tq::lookbook {
namespace {

// How far the camera sees in front of and behind the plane z = 0.
constexpr double kDepth = 10;

// Clamping comes before rounding, so a rectangle reaching far outside the view, such as x = -1000,
// ends at the picture's edge. Rectangles that share an edge round it to the same pixel and leave
// no gap.
GLint toPixel(float value, float from, float span, uint32_t side) {
    const float scaled = (value - from) / span * static_cast<float>(side);
    return static_cast<GLint>(std::lround(std::clamp(scaled, 0.0f, static_cast<float>(side))));
}

} // namespace

// Must run before fillWorldRect, which reads the left, bottom and unitsHigh kept here. With y =
// 5.125 and high = 11.25 the view runs from -0.5 to 10.75.
void Stage::lookAt(float x, float y, float high) {
    unitsHigh = high;
    left = x - wide(high) / 2;
    bottom = y - high / 2;
    transforms.setProjection(Matrix4x4::orthographic(left, left + wide(high), bottom, bottom + high, -kDepth, kDepth),
                             true);
}

void Stage::fillWorldRect(float x0, float y0, float x1, float y1, Colour colour) const {
    const GLint px0 = toPixel(x0, left, wide(unitsHigh), width);
    const GLint px1 = toPixel(x1, left, wide(unitsHigh), width);
    const GLint py0 = toPixel(y0, bottom, unitsHigh, height);
    const GLint py1 = toPixel(y1, bottom, unitsHigh, height);
    if (px1 <= px0 || py1 <= py0)
        return;
    glEnable(GL_SCISSOR_TEST);
    // Scissor rows count from the bottom, as world y does, so nothing is flipped.
    glScissor(px0, py0, px1 - px0, py1 - py0);
    glClearColor(colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

} // namespace tq::lookbook
