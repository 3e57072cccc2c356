#version 450 core
// A stone's corner: x, y along the path (the stone's pose and wobble already applied), then the
// atlas u, the v of the row the stone turns from, the v of the row it turns to, and how far it
// has turned.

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

layout(location = 0) in vec2 corner;
layout(location = 1) in vec4 rows;

out vec2 fromSpot;
out vec2 toSpot;
out float blend;

void main() {
    fromSpot = vec2(rows.x, rows.y);
    toSpot = vec2(rows.x, rows.z);
    blend = rows.w;
    gl_Position = projectionViewModel * vec4(corner, 0.0, 1.0);
}
