#version 450 core
// Glyph quads of a text, placed by the text's transform state.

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
layout(location = 1) in vec3 texCoord;     // u, v and the glyph's page
layout(location = 2) in uint channel;      // the page channels that hold the glyph
layout(location = 3) in vec4 colour;
layout(location = 4) in vec4 borderColour;

out vec3 glyphCoord;
flat out uint glyphChannel;
out vec4 fillColour;
out vec4 edgeColour;

void main() {
    glyphCoord = texCoord;
    glyphChannel = channel;
    fillColour = colour;
    edgeColour = borderColour;
    gl_Position = projectionViewModel * vec4(position, 1.0);
}
