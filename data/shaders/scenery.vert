#version 450 core
// A scenery mesh placed by its entity; its picture read at the mesh's coordinates.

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

layout(location = 0) in vec3 position;
layout(location = 2) in vec2 uv;

out vec2 spot;

void main() {
    spot = uv;
    gl_Position = projectionViewModel * vec4(position, 1.0);
}
