#version 450 core
// A unit's figure: each vertex moved by the skinning matrix of its one joint, placed by the entity.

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

// The skinning matrices of the figure's joints.
layout(std140) uniform Palette {
    mat4 joints[8];
};

layout(location = 0) in vec3 position;
layout(location = 2) in vec2 uv;
layout(location = 7) in uint joint;

out vec2 swatch;
out float pulse;

void main() {
    // The figures give v from the palette's top row down; the texture's rows start at its bottom.
    swatch = vec2(uv.x, 1.0 - uv.y);
    pulse = 0.5 + 0.5 * sin(clockTime * 8.0);
    gl_Position = projectionViewModel * joints[min(joint, 7u)] * vec4(position, 1.0);
}
