#version 450 core
// A grass tile's picture (a layer of the array; the first coordinate repeats, so a negative one
// mirrors), shifted by "HueSatLight".

layout(binding = 0) uniform sampler2DArray tiles;
uniform float transparency;
uniform vec3 HueSatLight;

in vec3 spot;

out vec4 fragColour;

#pragma tq append("text_glyph.glsl")

void main() {
    vec4 colour = texture(tiles, spot);
    if (colour.a < 0.02)
        discard;
    fragColour = finishColour(colour.rgb, colour.a);
}
