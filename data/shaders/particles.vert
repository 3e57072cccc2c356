#version 450 core
// One particle as a point in world space, sized in world units: its eighteen floats are the
// vertex, of which attributes 0 to 2 are read. A particle whose age has reached its lifetime is
// dead: it is placed outside the clip volume and never drawn.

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

layout(location = 0) in vec4 positionAge;       // x, y, z, age
layout(location = 1) in vec4 velocityLifetime;  // velocity x, y, gravity, lifetime
layout(location = 2) in vec4 looks;             // id, size, bounce, damping

// The sprite's layer and how opaque the particle is now.
flat out float layer;
out float opacity;

// The last part of a particle's life over which it fades out.
const float kFadeStart = 0.5;

void main() {
    float age = positionAge.w;
    float lifetime = velocityLifetime.w;
    if (!(age < lifetime)) {
        gl_Position = vec4(2.0, 2.0, 0.0, 1.0);
        gl_PointSize = 1.0;
        layer = 0.0;
        opacity = 0.0;
        return;
    }
    gl_Position = projectionView * vec4(positionAge.xyz, 1.0);
    // World units to pixels along the viewport's height, through the projection's vertical scale.
    gl_PointSize = max(looks.y * abs(projection[1][1]) * 0.5 * float(viewport.w) / gl_Position.w, 0.0);
    layer = looks.x;
    opacity = 1.0 - smoothstep(kFadeStart, 1.0, age / lifetime);
}
