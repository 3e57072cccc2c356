#version 450 core
// A visual's quad: the mesh scaled by the material's size, moved by the pose of its one joint
// (the entry and exit clips), placed by the entity. The joint's z scale is the quad's opacity:
// the quad is flat, so that scale changes no geometry.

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

layout(location = 0) in vec3 position;
layout(location = 2) in vec2 uv;

out vec2 spot;
out float opacity;

void main() {
    mat4 joint = joints[0];
    opacity = clamp(length(joint[2].xyz), 0.0, 1.0);
    spot = uv;
    gl_Position = projectionViewModel * joint * vec4(position.xy * size, position.z, 1.0);
}
