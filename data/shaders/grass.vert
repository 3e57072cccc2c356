#version 450 core
// A tiled strip's vertex: x, y of the band, then u (running backwards on a mirrored tile), v (1 on
// the upper edge), the second coordinate and the tile's picture. The upper edge sways with the
// clock, "sway" high, in a wave "swayFreq" along x.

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

uniform float sway;
uniform float swayFreq;

layout(location = 0) in vec2 position;
layout(location = 2) in vec4 uvs;

out vec2 spot;
flat out float picture;

void main() {
    spot = uvs.xy;
    picture = uvs.w;
    float swing = sin(position.x * swayFreq * 6.2831853 + clockTime * 1.7) * sway * uvs.y;
    gl_Position = projectionViewModel * vec4(position.x + swing, position.y, 0.0, 1.0);
}
