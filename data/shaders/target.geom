#version 450 core
// Grows the marker's point into a rectangular frame "width" by "height" (world units) in the
// world's x-y plane around it, a tenth of the smaller side thick; on a pad its corners stand
// out as brackets.

layout(points) in;
layout(triangle_strip, max_vertices = 10) out;

layout(std140) uniform TransformBlock {
    mat4 projection;
    mat4 view;
    mat4 model;
    mat4 projectionView;
    mat4 projectionViewModel;
    mat4 viewModel;
    vec4 cameraPosition;
    vec4 reserved0;
    ivec4 viewport;
    vec2 reserved1;
    uint frameCount;
    float frameTime;
    float clockTime;
};

uniform float width = 1.0;
uniform float height = 1.0;

in vec4 centre[];

// 0 on the frame's outer edge, 1 on its inner one.
out float inner;
// The corner's direction, for the pad's brackets.
out vec2 corner;

void emitAt(vec2 offset, float side) {
    inner = side;
    corner = sign(offset);
    gl_Position = projectionView * (centre[0] + vec4(offset, 0.0, 0.0));
    EmitVertex();
}

void main() {
    vec2 halfSize = vec2(width, height) * 0.5;
    float thickness = 0.1 * min(width, height);
    vec2 in_ = max(halfSize - vec2(thickness), vec2(0.0));
    const vec2 corners[5] = vec2[](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, 1), vec2(-1, -1));
    for (int i = 0; i < 5; ++i) {
        emitAt(corners[i] * halfSize, 0.0);
        emitAt(corners[i] * in_, 1.0);
    }
    EndPrimitive();
}
