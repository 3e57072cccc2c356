#version 450 core
// A board effect's quad: as a visual's (scaled by "size", moved by its joint, whose z scale is the
// opacity), its upper edge lifted by the grass's wave: "amplitude" high, "freq" along the world's
// x, shifted by "phase" and moving with the clock.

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

layout(std140) uniform Palette {
    mat4 joints[1];
};

uniform vec2 size;
uniform float amplitude;
uniform float freq;
uniform float phase;

layout(location = 0) in vec3 position;
layout(location = 2) in vec2 uv;

out vec2 spot;
out float opacity;

void main() {
    mat4 joint = joints[0];
    opacity = clamp(length(joint[2].xyz), 0.0, 1.0);
    spot = uv;
    vec4 placed = joint * vec4(position.xy * size, position.z, 1.0);
    float worldX = (model * placed).x;
    placed.y += sin(worldX * freq + phase + clockTime) * amplitude * uv.y;
    gl_Position = projectionViewModel * placed;
}
