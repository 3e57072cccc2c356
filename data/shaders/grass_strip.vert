#version 450 core
// A strip's vertex: (x, y) placed by its entity; (u, v, u2, layer) of the tile it belongs to. The
// upper edge (v 1) sways a little with the clock.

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

uniform float sway;

layout(location = 0) in vec2 position;
layout(location = 2) in vec4 uv;

out vec3 spot;

void main() {
    spot = vec3(uv.x, uv.y, uv.w);
    float lean = uv.y * sway * sin(clockTime * 1.3 + position.x * 0.7);
    gl_Position = projectionViewModel * vec4(position.x + lean, position.y, 0.0, 1.0);
}
