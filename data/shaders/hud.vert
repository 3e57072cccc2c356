#version 450 core
// The HUD's unit quad, placed by the component's model matrix. The values that change from one
// picture to the next (mirroring, layer, sweep, charge, tint) are read here and handed on flat:
// pictures in a row that differ only in them then share one fragment state, which a software
// rasterizer would otherwise store again for each picture.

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

uniform vec2 uvScale = vec2(1.0, 1.0);
uniform float xmirror = 0.0;
uniform float texID = 0.0;
uniform float radial = 0.0;
uniform float progress = 1.0;
uniform vec4 tint = vec4(1.0);

layout(location = 0) in vec2 corner;

// The image's coordinates, repeated uvScale times and mirrored across on "xmirror".
out vec2 imageCoord;
flat out float layer;
flat out float sweep;
flat out float charge;
flat out vec4 tintColour;

void main() {
    vec2 uv = vec2(corner.x + 0.5, corner.y + 0.5);
    if (xmirror > 0.5)
        uv.x = 1.0 - uv.x;
    imageCoord = uv * uvScale;
    layer = texID;
    sweep = radial;
    charge = progress;
    tintColour = tint;
    gl_Position = projectionViewModel * vec4(corner, 0.0, 1.0);
}
