#version 450 core
// The interface's unit quad, placed by the component's model matrix.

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

layout(location = 0) in vec2 corner;

// 0 to 1 across the quad, for the fill; the image's coordinates, repeated uvScale times.
out float across;
out vec2 imageCoord;

void main() {
    across = corner.x + 0.5;
    imageCoord = vec2(corner.x + 0.5, corner.y + 0.5) * uvScale;
    gl_Position = projectionViewModel * vec4(corner, 0.0, 1.0);
}
