#version 450 core
// A banner's cloth or pole: the visuals' quad (scaled by the material's size, moved by its joint's
// pose, whose z scale is the opacity), waving the more the farther from the pole it hangs: a sine
// along the cloth, moving with the clock, shifted by the "phase" every banner of a match shares.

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

// The skinning matrix of the entity's joint.
layout(std140) uniform Palette {
    mat4 joints[1];
};

uniform vec2 size;
uniform float phase;
uniform float wave;

layout(location = 0) in vec3 position;
layout(location = 2) in vec2 uv;

out vec2 spot;
out float opacity;

void main() {
    mat4 joint = joints[0];
    opacity = clamp(length(joint[2].xyz), 0.0, 1.0);
    spot = uv;
    float away = position.x + 0.5;
    float lift = sin(away * 6.0 + clockTime * 3.0 + phase * 6.2831853) * wave * away;
    gl_Position = projectionViewModel * joint * vec4(position.xy * size + vec2(0.0, lift), position.z, 1.0);
}
