#version 450 core
// The target marker's one point at the model's origin, in world space; the geometry stage grows
// it into a frame.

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

layout(location = 0) in vec3 point;

out vec4 centre;

void main() { centre = model * vec4(point, 1.0); }
